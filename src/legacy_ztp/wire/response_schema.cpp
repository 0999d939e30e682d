#include "legacy_ztp/wire/response_schema.h"

#include <initializer_list>

namespace {

struct schema_param {
    uint32_t id;
    ztp_value_type type;
};

constexpr ztp_schema row(ztp_opcode opcode, std::initializer_list<schema_param> params) {
    ztp_schema result{opcode, 0, {}, {}};
    for (const schema_param& param : params) {
        result.ids[result.count] = param.id;
        result.types[result.count] = param.type;
        ++result.count;
    }
    return result;
}

constexpr schema_param point3(uint32_t id) {
    return {id, ZTP_VALUE_POINT3};
}

constexpr ztp_schema rows[] = {
    row(ZTP_OPCODE_HELLO, {{0, ZTP_VALUE_U32}}),
    row(ZTP_OPCODE_CALIBRATION_ADD_POINT_PER_EYE, {{52, ZTP_VALUE_U32}}),
    row(ZTP_OPCODE_CALIBRATION_COMPUTE_AND_APPLY_PER_EYE, {{52, ZTP_VALUE_U32}}),
    row(ZTP_OPCODE_1090, {{1, ZTP_VALUE_POINT2_ARRAY}}),
    row(ZTP_OPCODE_CALIBRATION_RETRIEVE, {{2, ZTP_VALUE_BLOB}}),
    row(ZTP_OPCODE_ENUMERATE_STREAM_TYPES, {{3, ZTP_VALUE_STREAM_TYPE_LIST}}),
    row(ZTP_OPCODE_ENUMERATE_STREAM_TYPE_COLUMNS, {{4, ZTP_VALUE_STREAM_COLUMN_LIST}}),
    row(ZTP_OPCODE_GET_CONFIGURATION_KEY, {{32, ZTP_VALUE_CONFIGURATION}}),
    row(ZTP_OPCODE_GET_PROPERTIES, {{45, ZTP_VALUE_KEY_VALUE_LIST}}),
    row(ZTP_OPCODE_GET_CAPABILITIES, {{51, ZTP_VALUE_COUNTED_KEY_VALUE_LIST}}),
    row(ZTP_OPCODE_GET_TRACK_BOX,
        {point3(6), point3(6), point3(6), point3(6), point3(6), point3(6), point3(6), point3(6)}),
    row(ZTP_OPCODE_GET_DEVICE_INFO,
        {{7, ZTP_VALUE_STRING}, {8, ZTP_VALUE_STRING}, {9, ZTP_VALUE_STRING}, {10, ZTP_VALUE_STRING}}),
    row(ZTP_OPCODE_GET_DISPLAY_AREA, {point3(14), point3(15), point3(16)}),
    row(ZTP_OPCODE_NOTIFY_DISPLAY_AREA, {point3(14), point3(15), point3(16)}),
    row(ZTP_OPCODE_DISPLAY_AREA_WRITABLE, {{17, ZTP_VALUE_U32}}),
    row(ZTP_OPCODE_GET_LENS_CONFIGURATION, {point3(19), point3(20)}),
    row(ZTP_OPCODE_1485, {{21, ZTP_VALUE_U32}}),
    row(ZTP_OPCODE_GET_STATUS, {{46, ZTP_VALUE_KEY_VALUE_LIST}}),
    row(ZTP_OPCODE_DIAGNOSTICS_GET_DATA, {{41, ZTP_VALUE_BLOB}}),
    row(ZTP_OPCODE_GET_REALM_STATE, {{11, ZTP_VALUE_U32}, {12, ZTP_VALUE_U32}, {13, ZTP_VALUE_U32}}),
    row(ZTP_OPCODE_GET_OUTPUT_FREQUENCY, {{23, ZTP_VALUE_FLOAT}}),
    row(ZTP_OPCODE_ENUMERATE_OUTPUT_FREQUENCIES, {{24, ZTP_VALUE_FLOAT_ARRAY}}),
    row(ZTP_OPCODE_NOTIFY_OUTPUT_FREQUENCY, {{23, ZTP_VALUE_FLOAT}}),
    row(ZTP_OPCODE_GET_FREQUENCIES, {{47, ZTP_VALUE_U32_PAIR}}),
    row(ZTP_OPCODE_ENUMERATE_FREQUENCIES, {{48, ZTP_VALUE_U32_PAIR_LIST}}),
    row(ZTP_OPCODE_NOTIFY_FREQUENCIES, {{47, ZTP_VALUE_U32_PAIR}}),
    row(ZTP_OPCODE_GET_DEVICE_NAME, {{25, ZTP_VALUE_STRING}}),
    row(ZTP_OPCODE_ENUMERATE_EXTENSIONS, {{26, ZTP_VALUE_EXTENSION_LIST}}),
    row(ZTP_OPCODE_ENUMERATE_ENABLED_EXTENSIONS, {{27, ZTP_VALUE_EXTENSION_LIST}}),
    row(ZTP_OPCODE_OPEN_REALM, {{28, ZTP_VALUE_U32}, {29, ZTP_VALUE_U32}, {30, ZTP_VALUE_BLOB}}),
    row(ZTP_OPCODE_GET_LOWBLINKMODE, {{40, ZTP_VALUE_U32}}),
    row(ZTP_OPCODE_GET_ILLUMINATION_MODE, {{34, ZTP_VALUE_STRING}}),
    row(ZTP_OPCODE_ENUMERATE_ILLUMINATION_MODES, {{33, ZTP_VALUE_STRING_ARRAY}}),
    row(ZTP_OPCODE_GET_GEOMETRY_MOUNTING,
        {{35, ZTP_VALUE_U32}, {36, ZTP_VALUE_FLOAT}, {37, ZTP_VALUE_FLOAT}, point3(38), point3(39)}),
    row(ZTP_OPCODE_NOTIFY_DEVICE_PAUSED, {{31, ZTP_VALUE_U32}}),
    row(ZTP_OPCODE_GET_ENABLED_EYE, {{50, ZTP_VALUE_U32}}),
    row(ZTP_OPCODE_NOTIFY_ENABLED_EYE, {{50, ZTP_VALUE_U32}}),
    row(ZTP_OPCODE_NOTIFY_FAULT, {{53, ZTP_VALUE_STRING}}),
    row(ZTP_OPCODE_NOTIFY_WARNING, {{54, ZTP_VALUE_STRING}}),
    row(ZTP_OPCODE_NOTIFY_CALIBRATION_ID, {{49, ZTP_VALUE_U32}}),
    row(ZTP_OPCODE_GET_FACE_TYPE, {{55, ZTP_VALUE_STRING}}),
    row(ZTP_OPCODE_ENUMERATE_FACE_TYPES, {{56, ZTP_VALUE_STRING_ARRAY}}),
    row(ZTP_OPCODE_NOTIFY_FACE_TYPE, {{55, ZTP_VALUE_STRING}}),
    row(ZTP_OPCODE_CUSTOM_COMMAND, {{22, ZTP_VALUE_BLOB}}),
};

constexpr ztp_schema no_row{};

} // namespace

const ztp_schema& ztp_response_schema(uint32_t opcode) {
    for (const ztp_schema& schema : rows) {
        if (schema.opcode == opcode) return schema;
    }
    return no_row;
}
