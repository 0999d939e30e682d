#pragma once
// The connect, calibration and face identification commands of a service device.

#include <cstdint>

#include "corlane_ipc_service/device.h"

// Pairs the client's command and subscription connections and fills the connect response. False when the
// command client has gone (no answer is sent); *status holds the connect's clp_error_enum value otherwise. A
// subscription client already paired with another command client is refused, and only a successful connect
// finalizes the handshake.
[[nodiscard]] bool commands_device_connect(clis_device_t* device, int32_t client_id, uint64_t command_handle,
                                           uint64_t paired_handle, const clp_connect_request* request,
                                           clp_connect_response* response, uint32_t* status);
[[nodiscard]] uint32_t commands_calibration_start(clis_device_t* device, uint64_t owner);
[[nodiscard]] uint32_t commands_calibration_stop(clis_device_t* device);
// The calibration commands that only pass their request on: collect, discard, clear, compute and apply.
[[nodiscard]] uint32_t commands_calibration_step(clis_device_t* device, uint32_t command,
                                                 const clp_command_request* request);
[[nodiscard]] uint32_t commands_calibration_retrieve(clis_device_t* device, clp_packet* response);
[[nodiscard]] uint32_t commands_calibration_apply(clis_device_t* device, const clp_blob* data);
[[nodiscard]] uint32_t commands_face_id_enroll_clear(clis_device_t* device, uint32_t face_id);
[[nodiscard]] uint32_t commands_face_id_enroll(clis_device_t* device, uint32_t face_id, uint32_t* enrolment);
