#include <array>
#include <cstring>
#include <initializer_list>

#include "legacy_ztp/wire/message_reader.h"
#include "legacy_ztp/wire/parse_area.h"

namespace {

// How a column's value field is read and what value it becomes.
enum column_form : uint8_t {
    SKIP,
    S64,
    S32,
    U32,
    FLOAT,
    POINT2D, // 2-D point of fixed doubles, narrowed to floats
    POINT3D, // 3-D point of fixed doubles, narrowed to floats
    POINT3F, // 3-D point of fixed floats
    BLOB,
    PRESENCE_FLAG, // the field is passed over; its presence reads as the signed value 1
    ITEM_LIST,     // list of 13000 structs
    ENTRY_LIST,    // list of 12000 structs
};

constexpr uint32_t column_ids = 32; // every stream's ids are below this; higher ones are skipped

// The leading bytes of a value that a stream column can hold: a point, a word, a blob or a list. A column's value
// is cleared only that far, not its whole 512 bytes, which a sample's twenty-odd columns would write again
// and again.
constexpr std::size_t column_value_bytes = 16;
static_assert(sizeof(float[3]) <= column_value_bytes && sizeof(ztp_blob) <= column_value_bytes &&
              sizeof(ztp_list<ztp_image_item_record>) <= column_value_bytes &&
              sizeof(ztp_list<ztp_image_entry_record>) <= column_value_bytes);

struct column_rule {
    uint32_t id;
    column_form form;
};

struct stream_columns {
    ztp_opcode opcode;
    tracker_stream_type type;
    std::array<column_form, column_ids> forms;
};

constexpr stream_columns stream(ztp_opcode opcode, tracker_stream_type type, std::initializer_list<column_rule> rules) {
    stream_columns result{opcode, type, {}};
    for (const column_rule& rule : rules) result.forms[rule.id] = rule.form;
    return result;
}

// The columns each decoded stream defines; a stream not listed here is refused.
constexpr stream_columns streams[] = {
    stream(
        ZTP_OPCODE_DATA_GAZE, TRACKER_STREAM_GAZE,
        {{1, S64},     {2, POINT3D},  {3, POINT3D},  {4, POINT3D},  {5, POINT2D}, {6, FLOAT},   {7, U32},  {8, POINT3D},
         {9, POINT3D}, {10, POINT3D}, {11, POINT2D}, {12, FLOAT},   {13, U32},    {14, U32},    {17, U32}, {20, U32},
         {21, U32},    {22, U32},     {23, POINT3D}, {24, POINT3D}, {27, U32},    {28, POINT2D}}),
    stream(ZTP_OPCODE_DATA_IMAGE, TRACKER_STREAM_IMAGE, {{1, S64}, {2, U32}, {3, U32}, {4, U32}, {5, BLOB}}),
    stream(ZTP_OPCODE_DATA_CLEAN_IR, TRACKER_STREAM_CLEAN_IR,
           {{1, S64}, {2, U32}, {3, U32}, {4, U32}, {5, BLOB}, {6, PRESENCE_FLAG}}),
    stream(ZTP_OPCODE_DATA_PRESENCE, TRACKER_STREAM_PRESENCE, {{1, S64}, {2, S32}}),
    stream(ZTP_OPCODE_DATA_WEARABLE, TRACKER_STREAM_WEARABLE,
           {{1, S64},     {2, POINT3F},  {3, U32},      {4, POINT3F},  {5, U32},    {6, FLOAT},    {7, FLOAT},
            {8, POINT3F}, {9, U32},      {10, POINT3F}, {11, U32},     {12, FLOAT}, {13, FLOAT},   {14, U32},
            {15, U32},    {16, POINT2D}, {17, POINT2D}, {18, POINT3F}, {19, U32},   {20, POINT3F}, {21, U32}}),
    stream(ZTP_OPCODE_DATA_DIAGNOSTICS_IMAGE, TRACKER_STREAM_DIAGNOSTICS_IMAGE,
           {{1, S64}, {2, U32}, {3, U32}, {4, U32}, {5, U32}, {6, U32}, {7, BLOB}}),
    stream(ZTP_OPCODE_DATA_DIGITAL_SYNCPORT, TRACKER_STREAM_DIGITAL_SYNCPORT, {{1, S64}, {2, U32}, {3, U32}}),
    stream(ZTP_OPCODE_DATA_IMAGE_COLLECTION, TRACKER_STREAM_IMAGE_COLLECTION,
           {{1, S64},
            {2, U32},
            {3, U32},
            {4, U32},
            {5, U32},
            {6, U32},
            {7, U32},
            {8, ITEM_LIST},
            {9, U32},
            {10, U32},
            {11, U32},
            {12, U32},
            {13, U32},
            {14, ENTRY_LIST},
            {15, BLOB}}),
    stream(ZTP_OPCODE_DATA_CUSTOM, TRACKER_STREAM_CUSTOM, {{1, BLOB}}),
};

const stream_columns* stream_of(uint32_t opcode) {
    for (const stream_columns& candidate : streams) {
        if (candidate.opcode == opcode) return &candidate;
    }
    return nullptr;
}

ztp_parse_result read_column(ztp_cursor& cursor, ztp_parse_area& area, column_form form, ztp_param& param) {
    ztp_value& v = param.value;
    switch (form) {
    case SKIP: return ztp_parse_ok_if(ztp_field_skip(cursor));
    case S64: param.value_type = ZTP_VALUE_S64; return ztp_parse_ok_if(ztp_field_read_s64(cursor, &v.s64));
    case S32: param.value_type = ZTP_VALUE_S32; return ztp_parse_ok_if(ztp_field_read_s32(cursor, &v.s32));
    case U32: param.value_type = ZTP_VALUE_U32; return ztp_parse_ok_if(ztp_field_read_u32(cursor, &v.u32));
    case FLOAT: param.value_type = ZTP_VALUE_FLOAT; return ztp_parse_ok_if(ztp_field_read_fixed_float(cursor, &v.f32));
    case POINT2D: param.value_type = ZTP_VALUE_POINT2; return ztp_parse_point(cursor, ztp_point2d_layout, v.point2);
    case POINT3D: param.value_type = ZTP_VALUE_POINT3; return ztp_parse_point(cursor, ztp_point3d_layout, v.point3);
    case POINT3F: param.value_type = ZTP_VALUE_POINT3; return ztp_parse_point(cursor, ztp_point3f_layout, v.point3);
    case BLOB: {
        param.value_type = ZTP_VALUE_BLOB;
        uint32_t size = 0;
        if (ztp_field_read_blob(cursor, &v.blob.data, &size) != 0) return ZTP_PARSE_MALFORMED;
        v.blob.size = size;
        return ZTP_PARSE_OK;
    }
    case PRESENCE_FLAG:
        param.value_type = ZTP_VALUE_S32;
        v.s32 = 1;
        return ztp_parse_ok_if(ztp_field_skip(cursor));
    case ITEM_LIST:
        param.value_type = ZTP_VALUE_IMAGE_ITEM_LIST;
        return ztp_parse_list(cursor, area, ztp_image_item_layout, &v.image_items);
    case ENTRY_LIST:
        param.value_type = ZTP_VALUE_IMAGE_ENTRY_LIST;
        return ztp_parse_list(cursor, area, ztp_image_entry_layout, &v.image_entries);
    }
    return ZTP_PARSE_MALFORMED;
}

ztp_parse_result parse_columns(ztp_message_reader& reader, const stream_columns& stream, ztp_message* message) {
    ztp_cursor& cursor = reader.frame.payload_cursor;
    message->data_id = stream.type;
    uint32_t count = 0;
    if (ztp_field_read_stream_record_header(cursor, &count) != 0) return ZTP_PARSE_MALFORMED;
    auto* tree = new (reader.parse_buffer) ztp_param{};
    auto* columns = reinterpret_cast<ztp_column*>(reader.parse_buffer + sizeof(ztp_param));
    tree->value_type = ZTP_VALUE_COLUMN_TREE;
    tree->value.columns = {static_cast<int32_t>(count), columns};
    message->param_count = 1;
    message->params = tree;
    if (count == 0) return ZTP_PARSE_OK;
    if (count > ztp_stream_columns_max) return ZTP_PARSE_NO_ROOM;
    ztp_parse_area area{reinterpret_cast<uint8_t*>(columns + count), reader.parse_buffer + sizeof reader.parse_buffer};
    for (uint32_t i = 0; i < count; ++i) {
        auto* column = new (columns + i) ztp_column;
        column->value.value_type = ZTP_VALUE_NONE;
        std::memset(&column->value.value, 0, column_value_bytes);
        if (ztp_field_read_stream_column_header(cursor, &column->column_id) != 0) return ZTP_PARSE_MALFORMED;
        const column_form form = column->column_id < column_ids ? stream.forms[column->column_id] : SKIP;
        const ztp_parse_result result = read_column(cursor, area, form, column->value);
        if (result != ZTP_PARSE_OK) return result;
    }
    return ZTP_PARSE_OK;
}

} // namespace

static_assert(sizeof(ztp_param) + ztp_stream_columns_max * sizeof(ztp_column) <= ztp_parse_buffer_bytes);

ztp_parse_result ztp_parse_stream_data(ztp_message_reader& reader, uint32_t opcode, ztp_message* message) {
    const stream_columns* stream = stream_of(opcode);
    if (stream == nullptr) return ZTP_PARSE_MALFORMED; // the undecoded streams of 1283 and 1290 among them
    const ztp_parse_result result = parse_columns(reader, *stream, message);
    if (result != ZTP_PARSE_OK) {
        message->param_count = 0;
        message->params = nullptr;
    }
    return result;
}
