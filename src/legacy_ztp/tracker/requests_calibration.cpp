// Calibration, per-eye calibration, and the requests that pass caller data through unread.
#include <cstring>

#include "legacy_ztp/tracker/requests_common.h"

namespace {

constexpr uint32_t logged = TRACKER_REQUEST_LOG_FAILURE;
constexpr uint32_t delivered = TRACKER_REQUEST_LOG_FAILURE | TRACKER_REQUEST_DELIVERS;

// A calibration coordinate travels as the wire's fixed double; the float widens exactly.
constexpr ztp_arg coordinate(float value) {
    return ztp_arg_fixed_double(static_cast<double>(value));
}

constexpr int64_t s10 = 10000000;
constexpr int64_t s15 = 15000000;
constexpr int64_t s30 = 30000000;
constexpr int64_t s45 = 45000000;

constexpr tracker_request_spec start{.name = "tracker_calibration_start", .request = &ztp_request_calibration_start};
constexpr tracker_request_spec stop{.name = "tracker_calibration_stop", .request = &ztp_request_calibration_stop};
constexpr tracker_request_spec clear{.name = "tracker_calibration_clear", .request = &ztp_request_calibration_clear};
constexpr tracker_request_spec add_point{
    .name = "tracker_calibration_add_point", .request = &ztp_request_calibration_add_point, .timeout_us = s15};
constexpr tracker_request_spec remove_point{.name = "tracker_calibration_remove_point",
                                            .request = &ztp_request_calibration_remove_point};
constexpr tracker_request_spec add_point_3d{.name = "tracker_calibration_add_point_3d",
                                            .request = &ztp_request_calibration_add_point_3d,
                                            .min_version = TRACKER_PROTOCOL_4,
                                            .timeout_us = s10};
constexpr tracker_request_spec remove_point_3d{.name = "tracker_calibration_remove_point_3d",
                                               .request = &ztp_request_calibration_remove_point_3d,
                                               .min_version = TRACKER_PROTOCOL_4};
constexpr tracker_request_spec compute{.name = "tracker_calibration_compute_and_apply",
                                       .request = &ztp_request_calibration_compute_and_apply,
                                       .timeout_us = s30};
constexpr tracker_request_spec retrieve{.name = "tracker_calibration_retrieve",
                                        .request = &ztp_request_calibration_retrieve,
                                        .timeout_us = s45,
                                        .flags = delivered,
                                        .param_count = 1,
                                        .types = {ZTP_VALUE_BLOB}};
constexpr tracker_request_spec apply{.name = "tracker_calibration_apply",
                                     .request = &ztp_request_calibration_apply,
                                     .timeout_us = s15,
                                     .flags = TRACKER_REQUEST_GROWS_FOR_BLOB};
constexpr tracker_request_spec add_point_per_eye{.name = "tracker_calibration_add_point_per_eye",
                                                 .request = &ztp_request_calibration_add_point_per_eye,
                                                 .timeout_us = s10,
                                                 .flags = logged,
                                                 .param_count = 1,
                                                 .types = {ZTP_VALUE_U32}};
constexpr tracker_request_spec remove_point_per_eye{.name = "tracker_calibration_remove_point_per_eye",
                                                    .request = &ztp_request_calibration_remove_point,
                                                    .min_version = TRACKER_PROTOCOL_8};
constexpr tracker_request_spec compute_per_eye{.name = "tracker_calibration_compute_and_apply_per_eye",
                                               .request = &ztp_request_calibration_compute_and_apply_per_eye,
                                               .timeout_us = s30,
                                               .flags = logged,
                                               .param_count = 1,
                                               .types = {ZTP_VALUE_U32}};
constexpr tracker_request_spec custom_command{.name = "tracker_send_custom_command",
                                              .request = &ztp_request_send_custom_command,
                                              .min_version = TRACKER_PROTOCOL_2,
                                              .timeout_us = s15,
                                              .flags = delivered | TRACKER_REQUEST_GROWS_FOR_BLOB,
                                              .param_count = 1,
                                              .types = {ZTP_VALUE_BLOB}};
constexpr tracker_request_spec diagnostics_data{.name = "tracker_diagnostics_get_data",
                                                .request = &ztp_request_diagnostics_get_data,
                                                .timeout_us = tracker_no_deadline,
                                                .flags = delivered,
                                                .param_count = 1,
                                                .types = {ZTP_VALUE_BLOB}};
constexpr tracker_request_spec dump_images{.name = "tracker_diagnostics_dump_images",
                                           .request = &ztp_request_diagnostics_dump_images,
                                           .timeout_us = tracker_no_deadline,
                                           .flags = logged | TRACKER_REQUEST_LETS_WAITER_FINISH};
constexpr tracker_request_spec configuration_key{.name = "tracker_get_configuration_key",
                                                 .request = &ztp_request_get_configuration_key,
                                                 .flags = logged,
                                                 .param_count = 1,
                                                 .types = {ZTP_VALUE_CONFIGURATION}};

// Requests that answer with one block, handed to a function once.
tracker_error deliver_block(tracker_t* tracker, const tracker_request_spec& descriptor, std::span<const ztp_arg> args,
                            tracker_block_fn fn, void* user) {
    auto read = [&](const ztp_message& response) {
        const ztp_blob& blob = response.params[0].value.blob;
        fn(blob.data, blob.size, user);
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, descriptor, args, tracker_read(read));
}

tracker_error read_status(tracker_t* tracker, const tracker_request_spec& descriptor, std::span<const ztp_arg> args,
                          uint32_t* status) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (status == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, descriptor.name);
    auto read = [&](const ztp_message& response) {
        *status = tracker_reduce_eye(response.params[0].value.u32);
        return TRACKER_ERROR_NO_ERROR;
    };
    return tracker_request(tracker, descriptor, args, tracker_read(read));
}

} // namespace

tracker_error tracker_calibration_start(tracker_t* tracker) {
    return tracker_request(tracker, start, {});
}
tracker_error tracker_calibration_stop(tracker_t* tracker) {
    return tracker_request(tracker, stop, {});
}
tracker_error tracker_calibration_clear(tracker_t* tracker) {
    return tracker_request(tracker, clear, {});
}
tracker_error tracker_calibration_compute_and_apply(tracker_t* tracker) {
    return tracker_request(tracker, compute, {});
}
tracker_error tracker_calibration_add_point(tracker_t* tracker, float x, float y) {
    return tracker_request(tracker, add_point, {coordinate(x), coordinate(y)});
}
tracker_error tracker_calibration_remove_point(tracker_t* tracker, float x, float y) {
    return tracker_request(tracker, remove_point, {coordinate(x), coordinate(y), ztp_arg_u32(tracker_eye_both)});
}
tracker_error tracker_calibration_add_point_3d(tracker_t* tracker, float x, float y, float z) {
    return tracker_request(tracker, add_point_3d, {coordinate(x), coordinate(y), coordinate(z)});
}
tracker_error tracker_calibration_remove_point_3d(tracker_t* tracker, float x, float y, float z) {
    return tracker_request(tracker, remove_point_3d, {coordinate(x), coordinate(y), coordinate(z)});
}

tracker_error tracker_calibration_retrieve(tracker_t* tracker, const tracker_block_receiver* receiver) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (receiver == nullptr || receiver->fn == nullptr)
        return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, retrieve.name);
    return deliver_block(tracker, retrieve, {}, receiver->fn, receiver->user);
}

tracker_error tracker_calibration_apply(tracker_t* tracker, const void* data, uint64_t size) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (data == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, apply.name);
    return tracker_request(tracker, apply, {ztp_arg_blob(data, size)});
}

tracker_error tracker_calibration_add_point_per_eye(tracker_t* tracker, float x, float y, uint32_t eye,
                                                    uint32_t* status) {
    const ztp_arg args[] = {coordinate(x), coordinate(y), ztp_arg_u32(tracker_reduce_eye(eye))};
    return read_status(tracker, add_point_per_eye, args, status);
}

tracker_error tracker_calibration_remove_point_per_eye(tracker_t* tracker, float x, float y, uint32_t eye) {
    return tracker_request(tracker, remove_point_per_eye,
                           {coordinate(x), coordinate(y), ztp_arg_u32(tracker_reduce_eye(eye))});
}

tracker_error tracker_calibration_compute_and_apply_per_eye(tracker_t* tracker, uint32_t* status) {
    return read_status(tracker, compute_per_eye, {}, status);
}

tracker_error tracker_send_custom_command(tracker_t* tracker, const void* data, uint64_t size, tracker_block_fn reply,
                                          void* user) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (!tracker_supports(tracker, custom_command.min_version)) return TRACKER_ERROR_NOT_SUPPORTED;
    if (data == nullptr || reply == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, custom_command.name);
    const ztp_arg args[] = {ztp_arg_blob(data, size)};
    return deliver_block(tracker, custom_command, args, reply, user);
}

tracker_error tracker_diagnostics_get_data(tracker_t* tracker, uint32_t selector, tracker_block_fn fn, void* user) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (fn == nullptr) return TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, diagnostics_data.name);
    const ztp_arg args[] = {ztp_arg_u32(selector)};
    return deliver_block(tracker, diagnostics_data, args, fn, user);
}

tracker_error tracker_diagnostics_dump_images(tracker_t* tracker, uint32_t first, uint32_t second) {
    return tracker_request(tracker, dump_images, {ztp_arg_u32(first), ztp_arg_u32(second)});
}

tracker_error tracker_get_configuration_key(tracker_t* tracker, char value[tracker_configuration_value_bytes],
                                            const char* key) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (value == nullptr || key == nullptr)
        return TRACKER_FAIL(tracker, TRACKER_ERROR_INVALID_PARAMETER, configuration_key.name);
    auto read = [&](const ztp_message& response) {
        std::memcpy(value, response.params[0].value.configuration, tracker_configuration_value_bytes);
        return TRACKER_ERROR_NO_ERROR;
    };
    const ztp_arg args[] = {ztp_arg_string(key)};
    return tracker_request(tracker, configuration_key, args, tracker_read(read));
}
