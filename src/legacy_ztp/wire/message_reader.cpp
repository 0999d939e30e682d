#include "legacy_ztp/wire/message_reader.h"

#include <cstring>

#include "context/codes.h"
#include "legacy_ztp/wire/parse_area.h"
#include "legacy_ztp/wire/response_schema.h"

namespace {

constexpr code_map<uint32_t, ztp_parse_result> status_results[] = {
    {0x20000402, ZTP_PARSE_STATUS_0402}, {0x20000407, ZTP_PARSE_STATUS_0502}, {0x2000040A, ZTP_PARSE_STATUS_040A},
    {0x20000500, ZTP_PARSE_STATUS_0500}, {0x20000501, ZTP_PARSE_STATUS_0501}, {0x20000502, ZTP_PARSE_STATUS_0502},
    {0x20000503, ZTP_PARSE_STATUS_0503}, {0x20000504, ZTP_PARSE_STATUS_0504}, {0x20000505, ZTP_PARSE_STATUS_0505},
    {0x20000506, ZTP_PARSE_STATUS_0506}, {0x20000507, ZTP_PARSE_STATUS_0507}, {0x20000508, ZTP_PARSE_STATUS_0508},
    {0x20000509, ZTP_PARSE_STATUS_0509}, {0x20000510, ZTP_PARSE_STATUS_0510}, {0x20000511, ZTP_PARSE_STATUS_0502},
    {0x20000512, ZTP_PARSE_STATUS_0502}, {0x20000513, ZTP_PARSE_STATUS_0502}, {0x20000514, ZTP_PARSE_STATUS_0502},
    {0x20000515, ZTP_PARSE_STATUS_0515}, {0x20000516, ZTP_PARSE_STATUS_0516},
};

constexpr code_map<uint32_t, ztp_message_kind> kinds[] = {
    {ZTP_LETTER_C, ZTP_KIND_C},
    {ZTP_LETTER_L, ZTP_KIND_L},
    {ZTP_LETTER_NOTIFICATION, ZTP_KIND_NOTIFICATION},
    {ZTP_LETTER_REQUEST, ZTP_KIND_REQUEST},
    {ZTP_LETTER_RESPONSE, ZTP_KIND_RESPONSE},
    {ZTP_LETTER_STREAM, ZTP_KIND_STREAM},
};

struct notification_row {
    ztp_opcode opcode;
    ztp_notification_id id;
    bool schema_params;
};

constexpr notification_row notifications[] = {
    {ZTP_OPCODE_NOTIFY_CALIBRATION_STARTED, ZTP_NOTIFICATION_CALIBRATION_STARTED, false},
    {ZTP_OPCODE_NOTIFY_CALIBRATION_STOPPED, ZTP_NOTIFICATION_CALIBRATION_STOPPED, false},
    {ZTP_OPCODE_NOTIFY_1240, ZTP_NOTIFICATION_OPCODE_1240, true},
    {ZTP_OPCODE_NOTIFY_1250, ZTP_NOTIFICATION_OPCODE_1250, true},
    {ZTP_OPCODE_NOTIFY_1260, ZTP_NOTIFICATION_OPCODE_1260, true},
    {ZTP_OPCODE_NOTIFY_1270, ZTP_NOTIFICATION_OPCODE_1270, true},
    {ZTP_OPCODE_NOTIFY_EXCLUSIVE_MODE_ON, ZTP_NOTIFICATION_EXCLUSIVE_MODE_ON, false},
    {ZTP_OPCODE_NOTIFY_EXCLUSIVE_MODE_OFF, ZTP_NOTIFICATION_EXCLUSIVE_MODE_OFF, false},
    {ZTP_OPCODE_NOTIFY_1410, ZTP_NOTIFICATION_OPCODE_1410, false},
    {ZTP_OPCODE_NOTIFY_DISPLAY_AREA, ZTP_NOTIFICATION_DISPLAY_AREA, true},
    {ZTP_OPCODE_NOTIFY_OUTPUT_FREQUENCY, ZTP_NOTIFICATION_OUTPUT_FREQUENCY, true},
    {ZTP_OPCODE_NOTIFY_POWER_SAVE_ON, ZTP_NOTIFICATION_POWER_SAVE_ON, false},
    {ZTP_OPCODE_NOTIFY_POWER_SAVE_OFF, ZTP_NOTIFICATION_POWER_SAVE_OFF, false},
    {ZTP_OPCODE_NOTIFY_DEVICE_PAUSED, ZTP_NOTIFICATION_DEVICE_PAUSED, true},
    {ZTP_OPCODE_NOTIFY_FREQUENCIES, ZTP_NOTIFICATION_FREQUENCIES, true},
    {ZTP_OPCODE_NOTIFY_CALIBRATION_ID, ZTP_NOTIFICATION_CALIBRATION_ID, true},
    {ZTP_OPCODE_NOTIFY_ENABLED_EYE, ZTP_NOTIFICATION_ENABLED_EYE, true},
    {ZTP_OPCODE_NOTIFY_FAULT, ZTP_NOTIFICATION_FAULT, true},
    {ZTP_OPCODE_NOTIFY_WARNING, ZTP_NOTIFICATION_WARNING, true},
    {ZTP_OPCODE_NOTIFY_FACE_TYPE, ZTP_NOTIFICATION_FACE_TYPE, true},
};

// The previous message's payload goes before the next frame is read.
void release_message(ztp_message_reader& reader) {
    if (!reader.message_held) return;
    ztp_reader_free_payload(reader.frame);
    reader.message_held = false;
}

ztp_cursor& payload(ztp_message_reader& reader) {
    return reader.frame.payload_cursor;
}

// The frame's header facts, with no parameters.
void start_message(const ztp_frame_header& header, ztp_message* message) {
    *message = {};
    message->transaction_id = header.transaction_id;
    message->kind = map_code(kinds, header.kind, ZTP_KIND_OTHER);
    message->opcode = header.opcode;
}

// A failed parse leaves nothing behind that points into a half-filled buffer.
ztp_parse_result finish(ztp_parse_result result, ztp_message* message) {
    if (result != ZTP_PARSE_OK) {
        message->param_count = 0;
        message->params = nullptr;
    }
    return result;
}

// Key/value records up to the end of the payload; the list ends quietly at the first that does not read.
ztp_parse_result read_key_values_to_end(ztp_cursor& cursor, ztp_parse_area& area,
                                        ztp_list<ztp_key_value_record>* list) {
    std::size_t available = 0;
    ztp_key_value_record* first = area.peek<ztp_key_value_record>(1, &available);
    uint32_t count = 0;
    for (;;) {
        ztp_key_value_record* slot = area.peek<ztp_key_value_record>(1, &available);
        if (available < 1) return ZTP_PARSE_NO_ROOM;
        if (cursor.readable == 0) break;
        ztp_key_value_record record{};
        if (ztp_struct_read(cursor, ztp_key_value_layout, &record) != 0) break;
        *area.take(slot, 1) = record;
        ++count;
    }
    *list = {count, first};
    return ZTP_PARSE_OK;
}

ztp_parse_result read_configuration(ztp_cursor& cursor, unsigned char (&value)[ztp_value_bytes]) {
    ztp_configuration node{};
    if (ztp_field_read_configuration(cursor, &node) != 0) return ZTP_PARSE_MALFORMED;
    std::memset(value, 0, sizeof value);
    switch (node.value_kind) {
    case ZTP_CONFIGURATION_TEXT: {
        const std::size_t length = std::strlen(node.value.text);
        std::memcpy(value, node.value.text, length < sizeof value ? length : sizeof value - 1);
        return ZTP_PARSE_OK;
    }
    case ZTP_CONFIGURATION_U32:
    case ZTP_CONFIGURATION_S32: std::memcpy(value, &node.value.u32, sizeof node.value.u32); return ZTP_PARSE_OK;
    case ZTP_CONFIGURATION_DOUBLE: std::memcpy(value, &node.value.f64, sizeof node.value.f64); return ZTP_PARSE_OK;
    default: return ZTP_PARSE_MALFORMED;
    }
}

// The record's first member arrives as a data opcode.
void opcode_to_stream_type(ztp_stream_type_record& record) {
    record.stream_type = ztp_stream_type_from_opcode(record.stream_type);
}

ztp_parse_result read_float_array(ztp_cursor& cursor, ztp_parse_area& area, ztp_list<float>* list) {
    std::size_t available = 0;
    float* first = area.peek<float>(ztp_array_values_kept, &available);
    if (available < ztp_array_values_kept) return ZTP_PARSE_NO_ROOM;
    float values[ztp_array_values_kept] = {};
    uint32_t count = 0;
    if (ztp_field_read_fixed_float_array(cursor, values, &count) != 0) return ZTP_PARSE_MALFORMED;
    float* kept = area.take(first, count);
    std::memcpy(kept, values, count * sizeof(float));
    *list = {count, kept};
    return ZTP_PARSE_OK;
}

ztp_parse_result read_string_array(ztp_cursor& cursor, ztp_parse_area& area, ztp_list<const char*>* list) {
    std::size_t available = 0;
    const char** first = area.peek<const char*>(ztp_array_values_kept, &available);
    if (available < ztp_array_values_kept) return ZTP_PARSE_NO_ROOM;
    const char* texts[ztp_array_values_kept] = {};
    uint32_t count = 0;
    if (ztp_field_read_string_array_head(cursor, texts, &count) != 0) return ZTP_PARSE_MALFORMED;
    const char** kept = area.take(first, count);
    std::memcpy(static_cast<void*>(kept), texts, count * sizeof(const char*));
    *list = {count, kept};
    return ZTP_PARSE_OK;
}

ztp_parse_result read_param(ztp_cursor& cursor, ztp_parse_area& area, ztp_param& param) {
    ztp_value& v = param.value;
    switch (param.value_type) {
    case ZTP_VALUE_U32: return ztp_parse_ok_if(ztp_field_read_u32(cursor, &v.u32));
    case ZTP_VALUE_S32: return ztp_parse_ok_if(ztp_field_read_s32(cursor, &v.s32));
    case ZTP_VALUE_U64: return ztp_parse_ok_if(ztp_field_read_u64(cursor, &v.u64));
    case ZTP_VALUE_S64: return ztp_parse_ok_if(ztp_field_read_s64(cursor, &v.s64));
    case ZTP_VALUE_FLOAT: return ztp_parse_ok_if(ztp_field_read_fixed_float(cursor, &v.f32));
    case ZTP_VALUE_FLOAT_ARRAY: return read_float_array(cursor, area, &v.float_array);
    case ZTP_VALUE_STRING: return ztp_parse_ok_if(ztp_field_read_string(cursor, &v.string));
    case ZTP_VALUE_STRING_ARRAY: return read_string_array(cursor, area, &v.string_array);
    case ZTP_VALUE_POINT3: return ztp_parse_point(cursor, ztp_point3d_layout, v.point3);
    case ZTP_VALUE_BLOB: {
        uint32_t size = 0;
        if (ztp_field_read_blob(cursor, &v.blob.data, &size) != 0) return ZTP_PARSE_MALFORMED;
        v.blob.size = size;
        return ZTP_PARSE_OK;
    }
    case ZTP_VALUE_STREAM_TYPE_LIST:
        return ztp_parse_list(cursor, area, ztp_stream_type_layout, &v.stream_types, opcode_to_stream_type);
    case ZTP_VALUE_STREAM_COLUMN_LIST: return ztp_parse_list(cursor, area, ztp_stream_column_layout, &v.stream_columns);
    case ZTP_VALUE_CONFIGURATION: return read_configuration(cursor, v.configuration);
    case ZTP_VALUE_EXTENSION_LIST: return ztp_parse_list(cursor, area, ztp_extension_layout, &v.extensions);
    case ZTP_VALUE_KEY_VALUE_LIST: return read_key_values_to_end(cursor, area, &v.key_values);
    case ZTP_VALUE_COUNTED_KEY_VALUE_LIST: return ztp_parse_list(cursor, area, ztp_key_value_layout, &v.key_values);
    case ZTP_VALUE_U32_PAIR: return ztp_parse_ok_if(ztp_struct_read(cursor, ztp_u32_pair_layout, &v.pair));
    case ZTP_VALUE_U32_PAIR_LIST: return ztp_parse_list(cursor, area, ztp_u32_pair_layout, &v.pairs);
    case ZTP_VALUE_IMAGE_ENTRY_LIST: return ztp_parse_list(cursor, area, ztp_image_entry_layout, &v.image_entries);
    default: return ZTP_PARSE_MALFORMED; // points of stream data, arrays of points, trees and unknown types
    }
}

} // namespace

ztp_parse_result ztp_status_to_parse_result(uint32_t status) {
    return map_code(status_results, status, ZTP_PARSE_MALFORMED);
}

ztp_notification_id ztp_notification_of(uint32_t opcode, bool* has_schema_params) {
    for (const notification_row& row : notifications) {
        if (row.opcode == opcode) {
            *has_schema_params = row.schema_params;
            return row.id;
        }
    }
    *has_schema_params = false;
    return ZTP_NOTIFICATION_NONE;
}

ztp_parse_result ztp_message_reader_init(ztp_message_reader& reader, const custom_alloc* allocator, ztp_log_hook log) {
    if (ztp_reader_init(reader.frame, ztp_tracker_payload_limit) != 0) return ZTP_PARSE_MALFORMED;
    if (allocator != nullptr && ztp_reader_set_allocator(reader.frame, *allocator) != 0) return ZTP_PARSE_MALFORMED;
    reader.input_attached = false;
    reader.message_held = false;
    reader.log = log;
    return ZTP_PARSE_OK;
}

ztp_parse_result ztp_message_reader_feed(ztp_message_reader& reader, std::span<const uint8_t> data) {
    if (data.empty() || reader.input_attached) return ZTP_PARSE_MALFORMED;
    ztp_reader_feed(reader.frame, data);
    reader.input_attached = true;
    return ZTP_PARSE_OK;
}

ztp_parse_result ztp_message_reader_next(ztp_message_reader& reader, ztp_message* message) {
    if (message == nullptr) return ZTP_PARSE_MALFORMED;
    *message = {};
    release_message(reader);
    const ztp_frame_result frame = ztp_reader_process(reader.frame);
    reader.message_held = true;
    switch (frame) {
    case ZTP_FRAME_NEED_INPUT:
        reader.input_attached = false;
        reader.message_held = false;
        return ZTP_PARSE_INCOMPLETE;
    case ZTP_FRAME_READY: return ztp_parse_message(reader, message);
    default: start_message(reader.frame.header, message); return ZTP_PARSE_MALFORMED;
    }
}

void ztp_message_reader_release(ztp_message_reader& reader) {
    ztp_reader_free_payload(reader.frame);
    reader.frame.state = ZTP_READER_START;
    ztp_reader_feed(reader.frame, {});
    reader.input_attached = false;
    reader.message_held = false;
}

ztp_parse_result ztp_parse_message(ztp_message_reader& reader, ztp_message* message) {
    const ztp_frame_header& header = reader.frame.header;
    start_message(header, message);
    if (header.status != 0) {
        ztp_log_error(reader.log, __FILE__, __LINE__, "ZTP protocol error", header.status, "parse_message");
        return ztp_status_to_parse_result(header.status);
    }
    switch (message->kind) {
    case ZTP_KIND_RESPONSE: return ztp_parse_response(reader, header.opcode, message);
    case ZTP_KIND_STREAM: return ztp_parse_stream_data(reader, header.opcode, message);
    case ZTP_KIND_NOTIFICATION: {
        bool schema_params = false;
        message->notification_id = ztp_notification_of(header.opcode, &schema_params);
        if (!schema_params) return ZTP_PARSE_OK;
        const ztp_parse_result result = ztp_parse_response(reader, header.opcode, message);
        // Delivering a notification whose values did not read would hand out garbage.
        if (result != ZTP_PARSE_OK) {
            ztp_log_error(reader.log, __FILE__, __LINE__, "ZTP malformed notification", header.opcode, "parse_message");
        }
        return result;
    }
    default: return ZTP_PARSE_MALFORMED;
    }
}

ztp_parse_result ztp_parse_response(ztp_message_reader& reader, uint32_t opcode, ztp_message* message) {
    const ztp_schema& schema = ztp_response_schema(opcode);
    auto* params = reinterpret_cast<ztp_param*>(reader.parse_buffer);
    message->param_count = schema.count;
    message->params = params;
    if (schema.count == 0) return ZTP_PARSE_OK;
    ztp_parse_area area{reinterpret_cast<uint8_t*>(params + schema.count),
                        reader.parse_buffer + ztp_response_layout_bytes};
    for (int32_t i = 0; i < schema.count; ++i) {
        ztp_param* param = new (params + i) ztp_param{};
        param->value_type = schema.types[i];
        const ztp_parse_result result = read_param(payload(reader), area, *param);
        if (result != ZTP_PARSE_OK) return finish(result, message);
    }
    return ZTP_PARSE_OK;
}
