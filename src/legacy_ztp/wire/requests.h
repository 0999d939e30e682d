#pragma once
// Every request is a descriptor, its opcode and payload fields in wire order, and one builder lays any of them
// out from the caller's arguments. Fields with a fixed value (the eye selection of the both-eyes calibration
// requests, the offered protocol versions, ...) are part of the descriptor.

#include <cstdint>
#include <initializer_list>
#include <span>

#include "legacy_ztp/wire/opcodes.h"

enum ztp_arg_kind : uint32_t {
    ZTP_ARG_U32,
    ZTP_ARG_FIXED_FLOAT,
    ZTP_ARG_FIXED_DOUBLE, // a float argument is widened by the caller
    ZTP_ARG_STRING,
    ZTP_ARG_BLOB,
    ZTP_ARG_U32_ARRAY,
    ZTP_ARG_POINT3,      // struct 8001 of three fixed doubles
    ZTP_ARG_U32_PAIR,    // struct 11000, members in wire order
    ZTP_ARG_LIST_HEADER, // struct 256
    ZTP_ARG_STREAM,      // a tracker_stream_type, sent as its data opcode (0 for none)
};

struct ztp_bytes_arg {
    const void* data;
    uint64_t size;
};
struct ztp_u32s_arg {
    const uint32_t* items;
    uint64_t count;
};
struct ztp_list_arg {
    uint32_t count;
    uint32_t item_type;
};

// One payload value.
struct ztp_arg {
    ztp_arg_kind kind;
    union {
        uint32_t u32;
        float f32;
        double f64;
        const char* text;
        ztp_bytes_arg bytes;
        ztp_u32s_arg u32s;
        double point[3];
        uint32_t pair[2];
        ztp_list_arg list;
        tracker_stream_type stream;
    };
};

constexpr ztp_arg ztp_arg_u32(uint32_t value) {
    ztp_arg arg{ZTP_ARG_U32, {}};
    arg.u32 = value;
    return arg;
}
constexpr ztp_arg ztp_arg_fixed_float(float value) {
    ztp_arg arg{ZTP_ARG_FIXED_FLOAT, {}};
    arg.f32 = value;
    return arg;
}
constexpr ztp_arg ztp_arg_fixed_double(double value) {
    ztp_arg arg{ZTP_ARG_FIXED_DOUBLE, {}};
    arg.f64 = value;
    return arg;
}
constexpr ztp_arg ztp_arg_string(const char* text) {
    ztp_arg arg{ZTP_ARG_STRING, {}};
    arg.text = text;
    return arg;
}
constexpr ztp_arg ztp_arg_blob(const void* data, uint64_t size) {
    ztp_arg arg{ZTP_ARG_BLOB, {}};
    arg.bytes = {data, size};
    return arg;
}
constexpr ztp_arg ztp_arg_u32_array(std::span<const uint32_t> items) {
    ztp_arg arg{ZTP_ARG_U32_ARRAY, {}};
    arg.u32s = {items.data(), items.size()};
    return arg;
}
constexpr ztp_arg ztp_arg_point3(double x, double y, double z) {
    ztp_arg arg{ZTP_ARG_POINT3, {}};
    arg.point[0] = x, arg.point[1] = y, arg.point[2] = z;
    return arg;
}
constexpr ztp_arg ztp_arg_u32_pair(uint32_t first, uint32_t second) {
    ztp_arg arg{ZTP_ARG_U32_PAIR, {}};
    arg.pair[0] = first, arg.pair[1] = second;
    return arg;
}
constexpr ztp_arg ztp_arg_list_header(uint32_t count, uint32_t item_type) {
    ztp_arg arg{ZTP_ARG_LIST_HEADER, {}};
    arg.list = {count, item_type};
    return arg;
}
constexpr ztp_arg ztp_arg_stream(tracker_stream_type type) {
    ztp_arg arg{ZTP_ARG_STREAM, {}};
    arg.stream = type;
    return arg;
}

// A payload field: given by the caller, or fixed by the descriptor.
struct ztp_request_field {
    ztp_arg_kind kind;
    bool fixed;
    ztp_arg value; // the fixed value
};

constexpr ztp_request_field ztp_given(ztp_arg_kind kind) {
    return {kind, false, {}};
}
constexpr ztp_request_field ztp_fixed(ztp_arg value) {
    return {value.kind, true, value};
}

inline constexpr uint32_t ztp_request_fields_max = 4;

struct ztp_request {
    ztp_opcode opcode;
    uint32_t field_count;
    ztp_request_field fields[ztp_request_fields_max];
};

constexpr ztp_request ztp_describe(ztp_opcode opcode, std::initializer_list<ztp_request_field> fields = {}) {
    ztp_request request{opcode, 0, {}};
    for (const ztp_request_field& field : fields) request.fields[request.field_count++] = field;
    return request;
}

// Lays the request out at the start of `buffer` with the given arguments, which must match the descriptor's
// given fields in number and kind. Returns its length (24 + payload size), or 0 with nothing usable in the
// buffer when it does not fit, an argument does not match, a number is NaN or beyond its fixed-point form, or
// a size or count does not fit its 32-bit word.
[[nodiscard]] uint64_t ztp_build(const ztp_request& request, uint32_t transaction_id, std::span<const ztp_arg> args,
                                 std::span<uint8_t> buffer);
[[nodiscard]] inline uint64_t ztp_build(const ztp_request& request, uint32_t transaction_id,
                                        std::initializer_list<ztp_arg> args, std::span<uint8_t> buffer) {
    return ztp_build(request, transaction_id, std::span<const ztp_arg>(args.begin(), args.size()), buffer);
}

// Selects both eyes in the calibration requests.
inline constexpr uint32_t ztp_eye_both = 3;
// The protocol versions offered in the hello, oldest first.
inline constexpr uint32_t ztp_offered_versions[] = {0x10000, 0x10001, 0x10002, 0x10003, 0x10004,
                                                    0x10005, 0x10006, 0x10007, 0x10008};
// The empty list that follows the corners of a display area, and the item type it announces.
inline constexpr uint32_t ztp_display_area_list_item_type = 12345;
inline constexpr uint32_t ztp_open_realm_elements[] = {0};

// Payload fields the caller gives.
inline constexpr ztp_request_field ztp_take_u32 = ztp_given(ZTP_ARG_U32);
inline constexpr ztp_request_field ztp_take_double = ztp_given(ZTP_ARG_FIXED_DOUBLE);
inline constexpr ztp_request_field ztp_take_string = ztp_given(ZTP_ARG_STRING);
inline constexpr ztp_request_field ztp_take_blob = ztp_given(ZTP_ARG_BLOB);
inline constexpr ztp_request_field ztp_take_point = ztp_given(ZTP_ARG_POINT3);
inline constexpr ztp_request_field ztp_take_stream = ztp_given(ZTP_ARG_STREAM);
inline constexpr ztp_request_field ztp_both_eyes = ztp_fixed(ztp_arg_u32(ztp_eye_both));

// The catalogue, in opcode order; the arguments of each are its taken fields, in order.
inline constexpr ztp_request ztp_request_hello =
    ztp_describe(ZTP_OPCODE_HELLO, {ztp_fixed(ztp_arg_u32_array(ztp_offered_versions))});
inline constexpr ztp_request ztp_request_calibration_start = ztp_describe(ZTP_OPCODE_CALIBRATION_START);
inline constexpr ztp_request ztp_request_calibration_stop = ztp_describe(ZTP_OPCODE_CALIBRATION_STOP);
inline constexpr ztp_request ztp_request_calibration_add_point =
    ztp_describe(ZTP_OPCODE_CALIBRATION_ADD_POINT, {ztp_take_double, ztp_take_double, ztp_both_eyes});
inline constexpr ztp_request ztp_request_calibration_add_point_3d = ztp_describe(
    ZTP_OPCODE_CALIBRATION_ADD_POINT_3D, {ztp_take_double, ztp_take_double, ztp_take_double, ztp_both_eyes});
// x, y, eye
inline constexpr ztp_request ztp_request_calibration_add_point_per_eye =
    ztp_describe(ZTP_OPCODE_CALIBRATION_ADD_POINT_PER_EYE, {ztp_take_double, ztp_take_double, ztp_take_u32});
inline constexpr ztp_request ztp_request_calibration_clear = ztp_describe(ZTP_OPCODE_CALIBRATION_CLEAR);
inline constexpr ztp_request ztp_request_calibration_compute_and_apply =
    ztp_describe(ZTP_OPCODE_CALIBRATION_COMPUTE_AND_APPLY);
inline constexpr ztp_request ztp_request_calibration_compute_and_apply_per_eye =
    ztp_describe(ZTP_OPCODE_CALIBRATION_COMPUTE_AND_APPLY_PER_EYE);
// x, y, eye: the both-eyes discard sends ztp_eye_both
inline constexpr ztp_request ztp_request_calibration_remove_point =
    ztp_describe(ZTP_OPCODE_CALIBRATION_REMOVE_POINT, {ztp_take_double, ztp_take_double, ztp_take_u32});
inline constexpr ztp_request ztp_request_calibration_remove_point_3d = ztp_describe(
    ZTP_OPCODE_CALIBRATION_REMOVE_POINT_3D, {ztp_take_double, ztp_take_double, ztp_take_double, ztp_both_eyes});
inline constexpr ztp_request ztp_request_calibration_retrieve = ztp_describe(ZTP_OPCODE_CALIBRATION_RETRIEVE);
inline constexpr ztp_request ztp_request_calibration_apply =
    ztp_describe(ZTP_OPCODE_CALIBRATION_APPLY, {ztp_take_blob});
inline constexpr ztp_request ztp_request_enumerate_stream_types = ztp_describe(ZTP_OPCODE_ENUMERATE_STREAM_TYPES);
inline constexpr ztp_request ztp_request_enumerate_stream_type_columns =
    ztp_describe(ZTP_OPCODE_ENUMERATE_STREAM_TYPE_COLUMNS, {ztp_take_stream});
inline constexpr ztp_request ztp_request_subscribe =
    ztp_describe(ZTP_OPCODE_SUBSCRIBE, {ztp_take_stream, ztp_fixed(ztp_arg_u32_array({}))});
inline constexpr ztp_request ztp_request_unsubscribe = ztp_describe(ZTP_OPCODE_UNSUBSCRIBE, {ztp_take_stream});
inline constexpr ztp_request ztp_request_get_configuration_key =
    ztp_describe(ZTP_OPCODE_GET_CONFIGURATION_KEY, {ztp_take_string});
inline constexpr ztp_request ztp_request_get_properties = ztp_describe(ZTP_OPCODE_GET_PROPERTIES);
inline constexpr ztp_request ztp_request_get_capabilities = ztp_describe(ZTP_OPCODE_GET_CAPABILITIES);
inline constexpr ztp_request ztp_request_get_track_box = ztp_describe(ZTP_OPCODE_GET_TRACK_BOX);
inline constexpr ztp_request ztp_request_get_device_info = ztp_describe(ZTP_OPCODE_GET_DEVICE_INFO);
inline constexpr ztp_request ztp_request_get_display_area = ztp_describe(ZTP_OPCODE_GET_DISPLAY_AREA);
// The three corners in the order of the display-area record.
inline constexpr ztp_request ztp_request_set_display_area =
    ztp_describe(ZTP_OPCODE_SET_DISPLAY_AREA, {ztp_take_point, ztp_take_point, ztp_take_point,
                                               ztp_fixed(ztp_arg_list_header(0, ztp_display_area_list_item_type))});
inline constexpr ztp_request ztp_request_display_area_writable = ztp_describe(ZTP_OPCODE_DISPLAY_AREA_WRITABLE);
inline constexpr ztp_request ztp_request_set_lens_configuration =
    ztp_describe(ZTP_OPCODE_SET_LENS_CONFIGURATION, {ztp_take_point, ztp_take_point});
inline constexpr ztp_request ztp_request_get_lens_configuration = ztp_describe(ZTP_OPCODE_GET_LENS_CONFIGURATION);
inline constexpr ztp_request ztp_request_get_status = ztp_describe(ZTP_OPCODE_GET_STATUS);
inline constexpr ztp_request ztp_request_diagnostics_dump_images =
    ztp_describe(ZTP_OPCODE_DIAGNOSTICS_DUMP_IMAGES, {ztp_take_u32, ztp_take_u32});
inline constexpr ztp_request ztp_request_diagnostics_get_data =
    ztp_describe(ZTP_OPCODE_DIAGNOSTICS_GET_DATA, {ztp_take_u32});
inline constexpr ztp_request ztp_request_get_realm_state = ztp_describe(ZTP_OPCODE_GET_REALM_STATE);
inline constexpr ztp_request ztp_request_get_output_frequency = ztp_describe(ZTP_OPCODE_GET_OUTPUT_FREQUENCY);
inline constexpr ztp_request ztp_request_set_output_frequency =
    ztp_describe(ZTP_OPCODE_SET_OUTPUT_FREQUENCY, {ztp_given(ZTP_ARG_FIXED_FLOAT)});
inline constexpr ztp_request ztp_request_enumerate_output_frequencies =
    ztp_describe(ZTP_OPCODE_ENUMERATE_OUTPUT_FREQUENCIES);
inline constexpr ztp_request ztp_request_get_frequencies = ztp_describe(ZTP_OPCODE_GET_FREQUENCIES);
// The pair in wire order: {first value, frequency}.
inline constexpr ztp_request ztp_request_set_frequencies =
    ztp_describe(ZTP_OPCODE_SET_FREQUENCIES, {ztp_given(ZTP_ARG_U32_PAIR)});
inline constexpr ztp_request ztp_request_enumerate_frequencies = ztp_describe(ZTP_OPCODE_ENUMERATE_FREQUENCIES);
inline constexpr ztp_request ztp_request_get_device_name = ztp_describe(ZTP_OPCODE_GET_DEVICE_NAME);
inline constexpr ztp_request ztp_request_set_device_name = ztp_describe(ZTP_OPCODE_SET_DEVICE_NAME, {ztp_take_string});
inline constexpr ztp_request ztp_request_enable_extension = ztp_describe(ZTP_OPCODE_ENABLE_EXTENSION, {ztp_take_u32});
inline constexpr ztp_request ztp_request_enumerate_extensions = ztp_describe(ZTP_OPCODE_ENUMERATE_EXTENSIONS);
inline constexpr ztp_request ztp_request_enumerate_enabled_extensions =
    ztp_describe(ZTP_OPCODE_ENUMERATE_ENABLED_EXTENSIONS);
// realm id
inline constexpr ztp_request ztp_request_open_realm =
    ztp_describe(ZTP_OPCODE_OPEN_REALM, {ztp_take_u32, ztp_fixed(ztp_arg_u32_array(ztp_open_realm_elements))});
// the two words of the open-realm response, in order, then the 16-byte digest
inline constexpr ztp_request ztp_request_realm_response =
    ztp_describe(ZTP_OPCODE_REALM_RESPONSE, {ztp_take_u32, ztp_take_u32, ztp_take_blob});
inline constexpr ztp_request ztp_request_get_lowblinkmode = ztp_describe(ZTP_OPCODE_GET_LOWBLINKMODE);
inline constexpr ztp_request ztp_request_set_lowblinkmode = ztp_describe(ZTP_OPCODE_SET_LOWBLINKMODE, {ztp_take_u32});
inline constexpr ztp_request ztp_request_get_illumination_mode = ztp_describe(ZTP_OPCODE_GET_ILLUMINATION_MODE);
inline constexpr ztp_request ztp_request_set_illumination_mode =
    ztp_describe(ZTP_OPCODE_SET_ILLUMINATION_MODE, {ztp_take_string});
inline constexpr ztp_request ztp_request_enumerate_illumination_modes =
    ztp_describe(ZTP_OPCODE_ENUMERATE_ILLUMINATION_MODES);
inline constexpr ztp_request ztp_request_get_geometry_mounting = ztp_describe(ZTP_OPCODE_GET_GEOMETRY_MOUNTING);
inline constexpr ztp_request ztp_request_power_save_activate = ztp_describe(ZTP_OPCODE_POWER_SAVE_ACTIVATE);
inline constexpr ztp_request ztp_request_power_save_deactivate = ztp_describe(ZTP_OPCODE_POWER_SAVE_DEACTIVATE);
inline constexpr ztp_request ztp_request_remote_wake_activate = ztp_describe(ZTP_OPCODE_REMOTE_WAKE_ACTIVATE);
inline constexpr ztp_request ztp_request_remote_wake_deactivate = ztp_describe(ZTP_OPCODE_REMOTE_WAKE_DEACTIVATE);
// 1 pauses, 0 resumes
inline constexpr ztp_request ztp_request_set_paused = ztp_describe(ZTP_OPCODE_SET_PAUSED, {ztp_take_u32});
inline constexpr ztp_request ztp_request_set_enabled_eye = ztp_describe(ZTP_OPCODE_SET_ENABLED_EYE, {ztp_take_u32});
inline constexpr ztp_request ztp_request_get_enabled_eye = ztp_describe(ZTP_OPCODE_GET_ENABLED_EYE);
inline constexpr ztp_request ztp_request_get_face_type = ztp_describe(ZTP_OPCODE_GET_FACE_TYPE);
inline constexpr ztp_request ztp_request_set_face_type = ztp_describe(ZTP_OPCODE_SET_FACE_TYPE, {ztp_take_string});
inline constexpr ztp_request ztp_request_enumerate_face_types = ztp_describe(ZTP_OPCODE_ENUMERATE_FACE_TYPES);
inline constexpr ztp_request ztp_request_send_custom_command = ztp_describe(ZTP_OPCODE_CUSTOM_COMMAND, {ztp_take_blob});

// The time-synchronisation datagram: 18 little-endian bytes, sent raw on its own connection.
inline constexpr uint32_t ztp_timesync_bytes = 18;

enum ztp_timesync_kind : uint32_t {
    ZTP_TIMESYNC_SUCCESS = 1, // also the kind of every request
    ZTP_TIMESYNC_FAILURE = 2,
};

enum ztp_timesync_result : uint32_t {
    ZTP_TIMESYNC_OK = 0,
    ZTP_TIMESYNC_REFUSED = 5, // another size, or another kind than 1 or 2
    ZTP_TIMESYNC_NULL = 6,
};

struct ztp_timesync_reply {
    ztp_timesync_kind kind;
    uint32_t sequence;
    uint32_t seconds;      // a failure reply's four bytes, as they came
    uint32_t microseconds; // within the second
};

// Fills the request and returns its length, ztp_timesync_bytes.
uint32_t ztp_build_timesync_request(uint32_t sequence, std::span<uint8_t, ztp_timesync_bytes> out);
[[nodiscard]] ztp_timesync_result ztp_parse_timesync_reply(std::span<const uint8_t> data, ztp_timesync_reply* out);
// The tracker's clock in a success reply.
[[nodiscard]] constexpr uint64_t ztp_timesync_tracker_time_us(const ztp_timesync_reply& reply) {
    return uint64_t{reply.seconds} * 1000000 + reply.microseconds;
}
