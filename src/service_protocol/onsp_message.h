#pragma once
// One decoded message: the request id, the kind of message, and its content as plain values. Strings are copied
// into fixed arrays, cut to fit and always terminated, except the two that point into the received payload. Every
// pointer in a message, and the message itself, is valid only during the callback that receives it.

#include <cstdint>

// Kinds, from the member number of the message union. Members this library neither sends nor interprets are
// named by their shape and number.
enum onsp_message_kind : uint32_t {
    ONSP_MESSAGE_NONE = 0,          // no payload, or a member without a decoding
    ONSP_MESSAGE_NOT_SUPPORTED = 1, // status; received on either channel it means "not supported"
    ONSP_MESSAGE_INITIALIZE = 2,
    ONSP_MESSAGE_INITIALIZE_REPLY = 3,
    ONSP_MESSAGE_HEAD_POSE_START = 4,
    ONSP_MESSAGE_HEAD_POSE_START_REPLY = 5,
    ONSP_MESSAGE_HEAD_POSE_STOP = 6,
    ONSP_MESSAGE_HEAD_POSE_STOP_REPLY = 7,
    ONSP_MESSAGE_HEAD_POSE = 8,
    ONSP_MESSAGE_GET_DISPLAY_INFO = 9,
    ONSP_MESSAGE_DISPLAY_INFO_REPLY = 10,
    ONSP_MESSAGE_EMPTY_11 = 11,
    ONSP_MESSAGE_STATUS_12 = 12,
    ONSP_MESSAGE_EMPTY_13 = 13,
    ONSP_MESSAGE_STATUS_14 = 14,
    ONSP_MESSAGE_FLAGGED_STAMP_15 = 15,
    ONSP_MESSAGE_EMPTY_16 = 16,
    ONSP_MESSAGE_DEVICE_LIST_REPLY = 17,
    ONSP_MESSAGE_VALUE_18 = 18,
    ONSP_MESSAGE_STATUS_19 = 19,
    ONSP_MESSAGE_EMPTY_20 = 20,
    ONSP_MESSAGE_NAMED_VALUE_LIST_21 = 21,
    ONSP_MESSAGE_EMPTY_22 = 22,
    ONSP_MESSAGE_NAMED_VALUE_REPLY_23 = 23,
    ONSP_MESSAGE_NAMED_VALUE_24 = 24,
    ONSP_MESSAGE_UNREAD_25 = 25,
    ONSP_MESSAGE_NOTIFY_STREAM_STATUS = 26,
    ONSP_MESSAGE_NOTIFY_STREAM_STATUS_REPLY = 27,
    ONSP_MESSAGE_EMPTY_28 = 28,
    ONSP_MESSAGE_STATUS_29 = 29,
    ONSP_MESSAGE_EMPTY_30 = 30,
    ONSP_MESSAGE_STATUS_31 = 31,
    ONSP_MESSAGE_DUAL_FLAGGED_STAMP_32 = 32,
    ONSP_MESSAGE_DEVICE_LIST_CHANGES_START = 33,
    ONSP_MESSAGE_DEVICE_LIST_CHANGES_START_REPLY = 34,
    ONSP_MESSAGE_EMPTY_35 = 35,
    ONSP_MESSAGE_STATUS_36 = 36,
    ONSP_MESSAGE_DEVICE_LIST_CHANGE = 37,
    ONSP_MESSAGE_FLAG_38 = 38,
    ONSP_MESSAGE_UNREAD_39 = 39,
    ONSP_MESSAGE_EMPTY_40 = 40,
    ONSP_MESSAGE_STATUS_41 = 41,
    ONSP_MESSAGE_EMPTY_42 = 42,
    ONSP_MESSAGE_STATUS_43 = 43,
    ONSP_MESSAGE_STAMPED_CHOICE_44 = 44,
    ONSP_MESSAGE_SEND_STATISTICS = 45,
    ONSP_MESSAGE_SEND_STATISTICS_REPLY = 46,
    ONSP_MESSAGE_STREAM_SAMPLE = 48,
    ONSP_MESSAGE_VARIANT_50 = 50,
    ONSP_MESSAGE_STATUS_CHOICE_51 = 51,
    ONSP_MESSAGE_CHOICE_52 = 52,
    ONSP_MESSAGE_STATUS_VARIANT_53 = 53,
    ONSP_MESSAGE_LEVEL_56 = 56,
    ONSP_MESSAGE_STATUS_LEVEL_57 = 57,
};

// A reply's status: 0 and 2 to 7 as sent, any other value as 1.
enum onsp_status : uint32_t {
    ONSP_STATUS_SUCCESS = 0,
    ONSP_STATUS_FAILURE = 1,
    ONSP_STATUS_NOT_SUPPORTED = 2,
    ONSP_STATUS_CONNECTION_FAILED = 3,
    ONSP_STATUS_ALREADY_STARTED = 4,
    ONSP_STATUS_NOT_STARTED = 5,
    ONSP_STATUS_NOT_SUPPORTED_6 = 6,
    ONSP_STATUS_OPERATION_FAILED = 7,
};

// A device's state: 0 to 6 as sent, anything else as 7.
inline constexpr uint32_t onsp_device_state_other = 7;

// Every kind that carries a status carries it first, so a reader that wants only the status may read this one.
struct onsp_status_reply {
    uint32_t status;
};

struct onsp_initialize {
    const char* client_name; // into the payload; "" when absent
    uint32_t client_id;
};

// Flags of the initialize reply, indexed by the reply's field number.
enum onsp_initialize_flag : uint32_t {
    ONSP_INITIALIZE_HEAD_POSE_OFFERED = 1,
    ONSP_INITIALIZE_DISPLAY_INFO_OFFERED = 2,
    ONSP_INITIALIZE_STREAM_STATUS_TAKEN = 3,
    ONSP_INITIALIZE_STATISTICS_TAKEN = 13,
};
inline constexpr uint32_t onsp_initialize_flag_slots = 16;

struct onsp_initialize_reply {
    uint32_t status;
    // flag[f] is 1 when the reply's field f is set. Fields 4, 5, 6 and 14 are not carried and read 0, as does
    // flag[0], which names the status.
    uint32_t flag[onsp_initialize_flag_slots];
};

// Handed to the head-pose callback as it stands, so its layout is fixed.
struct onsp_head_pose {
    uint64_t timestamp;
    float position[3];
    float rotation[3];
    uint32_t position_validity;    // 1 when absent
    uint32_t rotation_validity[3]; // 1 when absent
};
static_assert(sizeof(onsp_head_pose) == 48);

struct onsp_display_info {
    uint32_t status;
    // Into the payload; "" when absent. An empty id names no monitor.
    const char* monitor_id;
    uint32_t value_2;
    uint32_t value_3;
};

struct onsp_flagged_stamp {
    uint32_t flag; // 1 when the field is exactly 1
    uint64_t stamp;
    uint32_t value_3;
    uint32_t value_4;
};

struct onsp_device_detail {
    char text[64];
    uint32_t value_1;
    uint32_t value_2;
    uint32_t flag; // 1 when the field is exactly 1
    uint32_t values[4];
};

struct onsp_device_entry {
    char text_0[256];
    char text_1[128];
    char text_2[64];
    char text_3[64];
    char text_4[128];
    char text_5[120];
    uint32_t value; // 1 to 3, anything else as 0
    onsp_device_detail detail;
    uint32_t state; // onsp_device_state
};

struct onsp_device_list {
    uint32_t status;
    const onsp_device_entry* entries; // NULL when count is 0
    uint32_t count;
};

struct onsp_value {
    uint32_t value;
};

struct onsp_named_value {
    char name[64];
    uint32_t value_1;
    uint32_t value_2;
};

struct onsp_named_value_list {
    uint32_t status;
    const onsp_named_value* entries; // NULL when count is 0
    uint32_t count;
};

struct onsp_named_value_reply {
    uint32_t status;
    onsp_named_value entry; // its two values 1 or 2, anything else as 0
};

// Stream ids 1 to 14 as sent, anything else as 0.
struct onsp_stream_status {
    const uint32_t* began; // NULL when began_count is 0
    uint32_t began_count;
    const uint32_t* ended; // NULL when ended_count is 0
    uint32_t ended_count;
};

struct onsp_dual_flagged_stamp {
    uint64_t stamp;
    uint32_t flag_2; // 1 when the field is exactly 1
    uint32_t value_3;
    uint32_t value_4;
    uint32_t value_5;
    uint32_t flag_6; // 1 when the field is exactly 1
    uint32_t value_7;
    uint32_t value_8;
    uint32_t value_9;
};

struct onsp_device_change {
    uint64_t value;
    char name[256];
    uint32_t change; // 0 or 1, anything else as 2
    uint32_t state;  // onsp_device_state
};

struct onsp_flag {
    uint32_t flag; // 1 when the field is non-zero
};

struct onsp_stamped_choice {
    uint64_t stamp;
    uint32_t value; // 0 to 2, anything else as 0
};

struct onsp_statistics {
    char key[256];
    char value[256];
};

struct onsp_eye_a {
    uint32_t flag_0;
    float vector_1[3];
    uint32_t flag_2;
    float vector_3[3];
    uint32_t flag_4;
    float value_5;
    uint32_t flag_8;
    float point_9[2];
};

struct onsp_binocular_a {
    uint64_t timestamp;
    onsp_eye_a eye[2];
    uint32_t flag_6;
    float vector_7[3];
    uint32_t flag_8;
    float vector_9[3];
};

struct onsp_eye_b {
    uint32_t flag_0;
    float vector_1[3];
    float vector_2[3];
    uint32_t flag_3;
    float vector_4[3];
    float point_5[2];
    uint32_t flag_6;
    float vector_7[3];
    uint32_t flag_8;
    float value_9;
};

struct onsp_binocular_b {
    uint64_t timestamp;
    uint64_t timestamp_2;
    onsp_eye_b eye[2];
};

// The sample types a stream-data message may carry; any other arrives as ONSP_MESSAGE_NOT_SUPPORTED.
enum onsp_sample_type : uint32_t {
    ONSP_SAMPLE_BINOCULAR_A = 6,
    ONSP_SAMPLE_BINOCULAR_B = 8,
};

struct onsp_stream_sample {
    onsp_sample_type type;
    union {
        onsp_binocular_a binocular_a;
        onsp_binocular_b binocular_b;
    };
};

enum onsp_variant_type : uint32_t {
    ONSP_VARIANT_NONE = 0,
    ONSP_VARIANT_NAMED = 1,
    ONSP_VARIANT_VECTORS = 2,
};

struct onsp_variant_named {
    char name[256];
    uint32_t value_1;
    uint32_t value_2;
};

struct onsp_variant {
    onsp_variant_type type;
    union {
        onsp_variant_named named;
        float vectors[3][3];
    };
};

struct onsp_status_choice {
    uint32_t status;
    uint32_t value; // 1 for a sent 0, 2 for a sent 1, else 0
};

struct onsp_status_variant {
    uint32_t status;
    onsp_variant variant;
};

struct onsp_level {
    uint32_t variant; // 1 or 2 for the two level members, else 0
    uint32_t level;   // for variants 1 and 2: the sent value plus 1 when it is 0 to 7, else 0
};

struct onsp_status_level {
    uint32_t status;
    onsp_level level;
};

struct onsp_message {
    uint32_t request_id; // 0 when absent; notifications are not matched by it
    onsp_message_kind kind;
    // Which member holds the content follows from the kind; the decoder zeroes all of it first, so a field that
    // the kind does not fill reads 0.
    union {
        onsp_status_reply reply; // kinds 1, 5, 7, 12, 14, 19, 29, 31, 34, 36, 41, 43 and 46
        onsp_initialize initialize;
        onsp_initialize_reply initialize_reply;
        onsp_head_pose head_pose;
        onsp_display_info display_info;
        onsp_flagged_stamp flagged_stamp;
        onsp_device_list device_list;
        onsp_value value; // kinds 18 (0 to 7, anything else as 3) and 52 (1 for a sent 0, 2 for a sent 1, else 0)
        onsp_named_value_list named_value_list;
        onsp_named_value_reply named_value_reply;
        onsp_named_value named_value; // kind 24, its two values as for kind 23
        onsp_stream_status stream_status;
        onsp_dual_flagged_stamp dual_flagged_stamp;
        onsp_device_change device_change;
        onsp_flag flag;
        onsp_stamped_choice stamped_choice;
        onsp_statistics statistics;
        onsp_stream_sample sample;
        onsp_variant variant; // kind 50
        onsp_status_choice status_choice;
        onsp_status_variant status_variant;
        onsp_level level; // kind 56
        onsp_status_level status_level;
    };
};

// Receives each decoded message. It must not call into the context that is delivering it.
using onsp_message_fn = void (*)(const onsp_message* message, void* user);
