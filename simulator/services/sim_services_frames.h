#pragma once
// The frames the simulated endpoint sends, built with the schema's own builder.

#include <cstdint>
#include <vector>

#include "sim_services.h"

// The union member that answers a request of `request_kind`; the not-supported status for a kind without one.
[[nodiscard]] uint32_t sim_reply_member(onsp_message_kind request_kind);

// A whole frame holding union member `member` under `request_id`. Initialize and display-info replies take their
// content from `config`; members whose table is a bare status carry `status`; others go out without fields.
[[nodiscard]] std::vector<uint8_t> sim_frame_reply(uint32_t request_id, uint32_t member, uint32_t status,
                                                   const sim_services_config& config);

// A whole frame of a head pose, a device-list change, or any other member without fields.
[[nodiscard]] std::vector<uint8_t> sim_frame_notification(const sim_services_notification& notification);

// Bytes that the client's parser must reject as no frame.
[[nodiscard]] std::vector<uint8_t> sim_frame_garbage();
