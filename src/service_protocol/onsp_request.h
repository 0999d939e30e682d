#pragma once
// The seven requests this library sends. Each builds its payload in the context's send buffer, wraps it in the
// root message with the caller's request id (left out when 0), frames it, and hands the frame to `send` once,
// on the calling thread, before it returns. A request that cannot be built is not sent at all.
//
// Results: 0 when the frame was handed to `send` (whatever send then did); ONSP_ERROR_INVALID_PARAMETER for a
// NULL ctx (not logged), a missing argument, or a request larger than any payload may be (logged);
// ONSP_ERROR_ALLOCATION_FAILED when the send buffer cannot grow to hold the request (logged). On any failure
// `send` is not called.

#include <cstddef>
#include <cstdint>

#include "service_protocol/onsp_context.h"

// Receives one whole frame, header and payload, valid during the call; it lies in the context's send buffer, so the
// function must not start another request on the same context. The owner records how the write went.
using onsp_send_fn = void (*)(const void* frame, size_t size, void* user);

// The streams whose use is reported to the services endpoint. Ids 1 to onsp_stream_id_max are sent as given,
// anything else as 0.
enum onsp_stream_id : uint32_t {
    ONSP_STREAM_GAZE_POINT = 1,
    ONSP_STREAM_GAZE_ORIGIN = 2,
    ONSP_STREAM_EYE_POSITION_NORMALIZED = 3,
    ONSP_STREAM_ADVANCED_GAZE = 4,
    ONSP_STREAM_FOVEATED_GAZE_POINT = 5,
    ONSP_STREAM_GAZE_RAW = 6,
    ONSP_STREAM_USER_PRESENCE = 7,
    ONSP_STREAM_IMAGE = 8,
    ONSP_STREAM_CLEAN_IR = 9,
    ONSP_STREAM_WEARABLE = 10,
    ONSP_STREAM_DIAGNOSTICS_IMAGE = 11,
    ONSP_STREAM_DIGITAL_SYNCPORT = 12,
    ONSP_STREAM_HEAD_POSE = 13,
};
inline constexpr uint32_t onsp_stream_id_max = 14;

// Introduces the client; answered by ONSP_MESSAGE_INITIALIZE_REPLY. `client_id` 0 is left out. Checks, in order:
// client_name, send.
[[nodiscard]] onsp_error onsp_request_initialize(onsp_context* ctx, uint32_t request_id, const char* client_name,
                                                 uint32_t client_id, onsp_send_fn send, void* user);

// Answered by ONSP_MESSAGE_HEAD_POSE_START_REPLY.
[[nodiscard]] onsp_error onsp_request_headpose_start(onsp_context* ctx, uint32_t request_id, onsp_send_fn send,
                                                     void* user);

// Answered by ONSP_MESSAGE_HEAD_POSE_STOP_REPLY.
[[nodiscard]] onsp_error onsp_request_headpose_stop(onsp_context* ctx, uint32_t request_id, onsp_send_fn send,
                                                    void* user);

// Answered by ONSP_MESSAGE_DISPLAY_INFO_REPLY.
[[nodiscard]] onsp_error onsp_request_get_display_info(onsp_context* ctx, uint32_t request_id, onsp_send_fn send,
                                                       void* user);

// Answered by ONSP_MESSAGE_DEVICE_LIST_CHANGES_START_REPLY; changes then arrive as ONSP_MESSAGE_DEVICE_LIST_CHANGE.
[[nodiscard]] onsp_error onsp_request_device_list_changes_start(onsp_context* ctx, uint32_t request_id,
                                                                onsp_send_fn send, void* user);

// Reports streams that began and ended being used (onsp_stream_id values); answered by
// ONSP_MESSAGE_NOTIFY_STREAM_STATUS_REPLY. A count of 0 or less sends an empty list and leaves its pointer unread;
// both lists are always present.
[[nodiscard]] onsp_error onsp_request_notify_stream_status(onsp_context* ctx, uint32_t request_id,
                                                           const uint32_t* began, int32_t began_count,
                                                           const uint32_t* ended, int32_t ended_count,
                                                           onsp_send_fn send, void* user);

// Hands over one usage statistic; answered by ONSP_MESSAGE_SEND_STATISTICS_REPLY. Checks, in order: send, key,
// value.
[[nodiscard]] onsp_error onsp_request_send_statistics(onsp_context* ctx, uint32_t request_id, const char* key,
                                                      const char* value, onsp_send_fn send, void* user);
