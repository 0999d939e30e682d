#pragma once
// A parsed message: header facts and an array of typed parameters laid out in the message reader's parse
// buffer. Pointers in values point into the received payload (texts, blobs) or into the parse buffer (arrays,
// lists, columns); they stay valid until the reader's next message.

#include <cstdint>

#include "legacy_ztp/wire/opcodes.h"
#include "legacy_ztp/wire/structs.h"

enum ztp_value_type : uint32_t {
    ZTP_VALUE_NONE = 0,
    ZTP_VALUE_U32 = 1,
    ZTP_VALUE_S32 = 2,
    ZTP_VALUE_U64 = 3,
    ZTP_VALUE_S64 = 4,
    ZTP_VALUE_FLOAT = 5,
    ZTP_VALUE_FLOAT_ARRAY = 6,
    ZTP_VALUE_STRING = 7,
    ZTP_VALUE_STRING_ARRAY = 8,
    ZTP_VALUE_POINT2 = 9,
    ZTP_VALUE_POINT3 = 10,
    ZTP_VALUE_POINT2_ARRAY = 11, // refused by the response parser
    ZTP_VALUE_POINT3_ARRAY = 12, // refused by the response parser
    ZTP_VALUE_BLOB = 13,
    ZTP_VALUE_STREAM_TYPE_LIST = 14,
    ZTP_VALUE_STREAM_COLUMN_LIST = 15,
    ZTP_VALUE_COLUMN_TREE = 16,
    ZTP_VALUE_CONFIGURATION = 18,
    ZTP_VALUE_EXTENSION_LIST = 20,
    ZTP_VALUE_KEY_VALUE_LIST = 21,
    ZTP_VALUE_COUNTED_KEY_VALUE_LIST = 22,
    ZTP_VALUE_U32_PAIR = 23,
    ZTP_VALUE_U32_PAIR_LIST = 24,
    ZTP_VALUE_IMAGE_ENTRY_LIST = 25,
    ZTP_VALUE_IMAGE_ITEM_LIST = 26,
};

// How many values of a fixed float array, and how many strings of a string array, a parameter keeps.
inline constexpr uint32_t ztp_array_values_kept = 10;
inline constexpr uint32_t ztp_value_bytes = 512;

template <typename T>
struct ztp_list {
    uint32_t count;
    const T* items;
};

struct ztp_blob {
    uint64_t size;
    const uint8_t* data;
};

struct ztp_column;

struct ztp_column_tree {
    int32_t count;
    const ztp_column* columns;
};

// The value area of a parameter; which member holds is the parameter's value_type.
union ztp_value {
    uint32_t u32;
    int32_t s32;
    uint64_t u64;
    int64_t s64;
    float f32;
    ztp_list<float> float_array;
    const char* string;
    ztp_list<const char*> string_array;
    float point2[2];
    float point3[3];
    ztp_blob blob;
    ztp_list<ztp_stream_type_record> stream_types;
    ztp_list<ztp_stream_column_record> stream_columns;
    ztp_column_tree columns;
    // A configuration value: its text with the terminating NUL, or a u32 or s32 in the first four bytes, or a
    // double in the first eight; the rest is zero.
    unsigned char configuration[ztp_value_bytes];
    ztp_list<ztp_extension_record> extensions;
    ztp_list<ztp_key_value_record> key_values; // both key/value list types
    ztp_u32_pair pair;
    ztp_list<ztp_u32_pair> pairs;
    ztp_list<ztp_image_entry_record> image_entries;
    ztp_list<ztp_image_item_record> image_items;
};

struct ztp_param {
    ztp_value_type value_type;
    ztp_value value;
};

// One column of a stream-data record; value_type 0 for a column the stream does not define.
struct ztp_column {
    uint32_t column_id;
    ztp_param value;
};

static_assert(sizeof(ztp_param) == 520 && sizeof(ztp_column) == 528);

enum ztp_message_kind : uint32_t {
    ZTP_KIND_OTHER = 0,
    ZTP_KIND_REQUEST = 1,      // "Q"
    ZTP_KIND_RESPONSE = 2,     // "R"
    ZTP_KIND_STREAM = 3,       // "S"
    ZTP_KIND_L = 4,            // "L"
    ZTP_KIND_C = 5,            // "C"
    ZTP_KIND_NOTIFICATION = 6, // "N"
};

enum ztp_notification_id : uint32_t {
    ZTP_NOTIFICATION_NONE = 0,
    ZTP_NOTIFICATION_CALIBRATION_STARTED = 1,
    ZTP_NOTIFICATION_CALIBRATION_STOPPED = 2,
    ZTP_NOTIFICATION_OPCODE_1240 = 4,
    ZTP_NOTIFICATION_OPCODE_1250 = 5,
    ZTP_NOTIFICATION_OPCODE_1260 = 6,
    ZTP_NOTIFICATION_OPCODE_1270 = 7,
    ZTP_NOTIFICATION_EXCLUSIVE_MODE_ON = 8,
    ZTP_NOTIFICATION_EXCLUSIVE_MODE_OFF = 9,
    ZTP_NOTIFICATION_OPCODE_1410 = 10,
    ZTP_NOTIFICATION_DISPLAY_AREA = 11,
    ZTP_NOTIFICATION_OUTPUT_FREQUENCY = 12,
    ZTP_NOTIFICATION_POWER_SAVE_ON = 13,
    ZTP_NOTIFICATION_POWER_SAVE_OFF = 14,
    ZTP_NOTIFICATION_DEVICE_PAUSED = 15,
    ZTP_NOTIFICATION_FREQUENCIES = 16,
    ZTP_NOTIFICATION_CALIBRATION_ID = 17,
    ZTP_NOTIFICATION_ENABLED_EYE = 18,
    ZTP_NOTIFICATION_FAULT = 19,
    ZTP_NOTIFICATION_WARNING = 20,
    ZTP_NOTIFICATION_FACE_TYPE = 21,
};

struct ztp_message {
    uint32_t transaction_id;
    ztp_message_kind kind;
    tracker_stream_type data_id; // stream data only
    ztp_notification_id notification_id;
    uint32_t opcode;
    int32_t param_count; // 0 with params null whenever parsing failed
    const ztp_param* params;
};
