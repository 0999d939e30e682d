#pragma once
// The client of one legacy tracker: its connection, the codec state that turns received bytes into messages,
// one lock and two events, and the caller's callbacks for stream records and notifications. It has no thread:
// every function runs on its caller's thread. Requests are synchronous and serialised by the client's lock;
// whatever arrives while a request waits (stream data, notifications) is delivered on the requesting thread.
//
// Records handed to callbacks live on the client's stack and byte blocks point into the received message: both
// are valid only during the call, so receivers copy what they keep. Every time stamp is in microseconds on the
// tracker's clock.

#include <zorva/zorva.h>

#include <cstddef>
#include <cstdint>

#include "context/log_sink.h"
#include "legacy_ztp/wire/opcodes.h"
#include "legacy_ztp/wire/structs.h"
#include "transport/waitable.h"

enum tracker_error : uint32_t {
    TRACKER_ERROR_NO_ERROR = 0,
    TRACKER_ERROR_INTERNAL = 1, // unbuildable request, malformed answer, missing system resource, bad argument
    TRACKER_ERROR_NOT_SUPPORTED = 2,
    TRACKER_ERROR_INVALID_PARAMETER = 3,
    TRACKER_ERROR_CONNECTION_FAILED = 4,
    TRACKER_ERROR_BUFFER_TOO_SMALL = 5,
    TRACKER_ERROR_ALLOCATION_FAILED = 6,
    TRACKER_ERROR_OPERATION_FAILED = 7, // a callback refused or is missing, a clock exchange failed
    TRACKER_ERROR_FIRMWARE_NO_RESPONSE = 8,
    TRACKER_ERROR_BAD_STATE = 9,
    TRACKER_ERROR_TOO_MANY_SUBSCRIBERS = 10,
};

// The code's name; for a code outside the table "Undefined tracker error (0x%x)." in a buffer of the calling
// thread that its next such call overwrites.
[[nodiscard]] const char* tracker_error_string(uint32_t code);

// Protocol versions that gate requests; the tracker answers one of them in the hello.
enum tracker_protocol_version : uint32_t {
    TRACKER_PROTOCOL_0 = 0x10000,
    TRACKER_PROTOCOL_2 = 0x10002,
    TRACKER_PROTOCOL_3 = 0x10003,
    TRACKER_PROTOCOL_4 = 0x10004,
    TRACKER_PROTOCOL_7 = 0x10007,
    TRACKER_PROTOCOL_8 = 0x10008,
};

// --- Stream records --------------------------------------------------------------------------------------------
// Each is zeroed before the message's columns are read; a column the message lacks leaves its field zero. The
// column numbers are the tracker's; fields named after one carry its value unread.

struct tracker_gaze_eye {
    float gaze_origin[3];
    float eye_position_normalized[3];
    float gaze_point_3d[3];
    float gaze_point_2d[2];
    float pupil_diameter;
    uint32_t validity; // 0 and 1 usable
};

struct tracker_gaze_record {
    int64_t timestamp_us;
    tracker_gaze_eye left;
    tracker_gaze_eye right;
    float column_28[2];
    uint32_t column_27;
    uint32_t sync_word_present;
    uint32_t sync_word;
    // The four pairs the tracker never delivers keep their places, always zero.
    uint32_t column_15_present, column_15;
    uint32_t column_16_present, column_16;
    uint32_t column_17_present, column_17;
    uint32_t column_18_present, column_18;
    uint32_t column_19_present, column_19;
    uint32_t column_20_present, column_20;
    uint32_t column_22_present, column_22;
    uint32_t column_21_present, column_21;
    uint32_t left_eyeball_center_present;
    float left_eyeball_center[3];
    uint32_t right_eyeball_center_present;
    float right_eyeball_center[3];
};

struct tracker_presence_record {
    int64_t timestamp_us;
    int32_t state; // the tracker's: 1 away, 2 present
};

struct tracker_image_record {
    int64_t timestamp_us;
    uint32_t column_2; // bits per pixel the tracker counts
    uint32_t width;
    uint32_t height;
    uint64_t data_size;
};

struct tracker_clean_ir_record {
    int64_t timestamp_us;
    uint32_t column_2;
    uint32_t width;
    uint32_t height;
    uint64_t data_size;
    uint8_t column_6_present;
};

struct tracker_diagnostics_image_record {
    int64_t timestamp_us;
    uint32_t column_2;
    uint32_t width;
    uint32_t height;
    uint32_t column_5;
    uint32_t column_6;
    uint64_t data_size;
};

inline constexpr int32_t tracker_collection_items_max = 10;
inline constexpr int32_t tracker_collection_entries_max = 64;

struct tracker_image_collection_record {
    int64_t timestamp_us;
    uint32_t column_2_to_7[6];
    int32_t item_count; // at most tracker_collection_items_max, never negative
    ztp_image_item_record items[tracker_collection_items_max];
    uint32_t column_9_to_13[5];
    int32_t entry_count; // at most tracker_collection_entries_max, never negative
    ztp_image_entry_record entries[tracker_collection_entries_max];
    uint64_t data_size;
};

struct tracker_wearable_eye {
    float gaze_vector_1[3];
    uint32_t gaze_vector_1_validity;
    float gaze_vector_2[3];
    uint32_t gaze_vector_2_validity;
    float scalar_1;
    float scalar_2;
    float pupil_position[2];
};

struct tracker_wearable_record {
    int64_t timestamp_us;
    uint32_t column_15;
    uint32_t column_14;
    tracker_wearable_eye left;
    tracker_wearable_eye right;
    uint32_t combined_1_present; // set by its vector, not by its validity
    uint32_t combined_1_validity;
    float combined_1[3];
    uint32_t combined_2_present;
    uint32_t combined_2_validity;
    float combined_2[3];
};

struct tracker_syncport_record {
    int64_t timestamp_us;
    uint32_t value;
    uint64_t column_2;
};

struct tracker_custom_record {
    uint32_t custom_stream_id; // always 0
    uint64_t data_size;
    const void* data; // null when the message carried no block
};

// --- Notifications ---------------------------------------------------------------------------------------------

enum tracker_notification_type : uint32_t {
    TRACKER_NOTIFICATION_CALIBRATION_STARTED = 0,
    TRACKER_NOTIFICATION_CALIBRATION_STOPPED = 1,
    TRACKER_NOTIFICATION_EXCLUSIVE_MODE_ON = 3,
    TRACKER_NOTIFICATION_EXCLUSIVE_MODE_OFF = 4,
    TRACKER_NOTIFICATION_OPCODE_1410 = 5,
    TRACKER_NOTIFICATION_DISPLAY_AREA = 6,
    TRACKER_NOTIFICATION_OUTPUT_FREQUENCY = 7,
    TRACKER_NOTIFICATION_POWER_SAVE_ON = 8,
    TRACKER_NOTIFICATION_POWER_SAVE_OFF = 9,
    TRACKER_NOTIFICATION_DEVICE_RESUMED = 10,
    TRACKER_NOTIFICATION_DEVICE_PAUSED = 11,
    TRACKER_NOTIFICATION_ENABLED_EYE = 12,
    TRACKER_NOTIFICATION_CALIBRATION_ID = 13,
    TRACKER_NOTIFICATION_FAULT = 14,
    TRACKER_NOTIFICATION_WARNING = 15,
    TRACKER_NOTIFICATION_FACE_TYPE = 16,
};

enum tracker_value_kind : uint32_t {
    TRACKER_VALUE_NONE = 0,
    TRACKER_VALUE_FLOAT = 1,
    TRACKER_VALUE_FLAG = 2,         // u32 0 or 1
    TRACKER_VALUE_DISPLAY_AREA = 3, // nine floats: x, y, z of three corners
    TRACKER_VALUE_U32 = 4,
    TRACKER_VALUE_EYE = 5,  // u32 1, 2 or 3
    TRACKER_VALUE_TEXT = 6, // at most 511 characters and a NUL
};

inline constexpr std::size_t tracker_notification_value_bytes = 512;

struct tracker_notification {
    tracker_notification_type type;
    tracker_value_kind value_kind;
    union {
        float f32;
        uint32_t u32;
        float display_area[9];
        char text[tracker_notification_value_bytes];
    } value;
};

// --- Creation --------------------------------------------------------------------------------------------------

struct tracker_t;

// Each returns 1 when it took the record; anything else, or a missing callback, counts as a refusal.
struct tracker_callbacks {
    int (*gaze)(void* user, const tracker_gaze_record* record);
    int (*presence)(void* user, const tracker_presence_record* record);
    int (*image)(void* user, const tracker_image_record* record, const void* data);
    int (*clean_ir)(void* user, const tracker_clean_ir_record* record, const void* data);
    int (*wearable)(void* user, const tracker_wearable_record* record);
    int (*diagnostics_image)(void* user, const tracker_diagnostics_image_record* record, const void* data);
    int (*digital_syncport)(void* user, const tracker_syncport_record* record);
    int (*notification)(void* user, const tracker_notification* notification);
    int (*image_collection)(void* user, const tracker_image_collection_record* record, const void* data);
    int (*custom)(void* user, const tracker_custom_record* record);
};

// Runs at the end of every successful connect, on the connecting thread with the client's lock held; the
// client's own requests made inside it neither lock nor wait. 0 accepts the connection; any other value closes
// it again and becomes the connect's result.
using tracker_on_connected_fn = int (*)(tracker_t* tracker, void* user);

inline constexpr std::size_t tracker_url_bytes = 256;
// 32 lowercase hexadecimal characters; the terminating NUL is part of the key.
inline constexpr std::size_t tracker_realm_key_bytes = 33;

struct tracker_params {
    char url[tracker_url_bytes]; // "zorva-ztp://" + pipe name or "vek-tcp://" + host
    void* user;                  // first argument of every stream and notification callback
    tracker_callbacks callbacks;
    tracker_on_connected_fn on_connected;   // after the first connect, in tracker_create
    tracker_on_connected_fn on_reconnected; // after the connect of tracker_reconnect
    // The key of the realm a tracker may announce. Empty: the realm is left closed, with a warning, for the
    // application to open itself. Never logged.
    char realm_key[tracker_realm_key_bytes];
};

// The key this build was configured with (empty unless the build set one).
[[nodiscard]] const char* tracker_configured_realm_key();

// Copies at most n - 1 characters and always ends destination[n - 1] with a NUL; n 0 writes nothing.
void copy_string(char* destination, const char* source, uint64_t n);

struct tracker_timesync_result {
    uint64_t request_time_us;  // PC clock just before the first send
    uint64_t response_time_us; // PC clock when the accepted reply had been read
    uint64_t tracker_time_us;
};

// The client lives in caller memory of this size, 8-aligned; its layout is the client's own. The customary
// figure, 35,744 bytes, cannot hold the parse buffer of a full stream record, so this is what the client needs,
// the same on both platforms.
inline constexpr uint64_t tracker_memory_bytes = 69616;

// Builds the client in `memory` (8-aligned, at least tracker_memory_bytes; the caller keeps it in place until
// tracker_destroy returns), connects and runs params->on_connected with connect_user. Blocks for the connect:
// up to 3 s per step. 0 with *out set; 3 for a null out, params or memory, too little or misaligned memory, or
// an allocator without both functions; 1 when a system resource is missing; otherwise the connect's code (4
// when no tracker answers). *out is null on every failure after the argument checks, and nothing is left to
// destroy. Failures are logged through `sink` as the caller gave it.
[[nodiscard]] tracker_error tracker_create(tracker_t** out, const tracker_params* params, const custom_alloc* allocator,
                                           const log_sink* sink, void* memory, uint64_t memory_size,
                                           void* connect_user);

// Wakes an outside wait, disconnects and releases everything the client holds. 1 for null (not logged), else 0.
// No other call on the client may run or start meanwhile.
tracker_error tracker_destroy(tracker_t* tracker);

// Closes the connection and connects again, running params->on_reconnected with `user`. Waits for the lock,
// also behind an outside wait, which is then lent only the data event until the reconnect has had the lock. The
// connect's code; a failure leaves the client disconnected but usable for a later reconnect, and its requests fail with
// 4 meanwhile.
[[nodiscard]] tracker_error tracker_reconnect(tracker_t* tracker, void* user);

// Opens realm `realm_id` with the key's HMAC-MD5 answer to the tracker's challenge; both exchanges run under the
// lock as one sequence. 3 for a null key or a length of 0 or less, nothing sent; 1 when the challenge has the
// wrong shape; otherwise the request's code. Any failure after the first send disconnects the client.
[[nodiscard]] tracker_error tracker_open_realm(tracker_t* tracker, uint32_t realm_id, const void* key,
                                               int32_t key_length);

// The version the tracker answered in the hello (0 before the first connect).
[[nodiscard]] uint32_t tracker_get_protocol_version(const tracker_t* tracker);

// --- Received data ---------------------------------------------------------------------------------------------

// Reads and delivers everything available on the main connection now, without waiting. 0 also when another
// thread holds the lock (it reads the connection itself) and inside the on-connected callback; 4 when not
// connected, when the connection failed, or when a message of a read chunk failed (logged; the rest of that
// chunk was still delivered). A notification that does not read is logged and dropped, and fails nothing.
[[nodiscard]] tracker_error tracker_process_data(tracker_t* tracker);

inline constexpr int32_t tracker_wait_handle_count = 3;

// Lends the handles an outside wait watches: the connection, the wake event and the data event. When the lock
// is free this thread takes it until tracker_release_wait_handles, so nobody else reads the connection; a
// request on another thread then sets the wake event, and the waiter should release. When another thread holds
// the lock (a request is reading), only the data event is lent (handles[0] and [1] null) and no lock is taken.
// 0; 4 when the client is not connected, with nothing held or lent.
[[nodiscard]] tracker_error tracker_acquire_wait_handles(tracker_t* tracker,
                                                         transport_waitable* handles[tracker_wait_handle_count]);
// Releases the lock that this thread took in tracker_acquire_wait_handles, if any. 0.
tracker_error tracker_release_wait_handles(tracker_t* tracker);

// --- Time synchronisation --------------------------------------------------------------------------------------

// One clock exchange on the time-synchronisation connection, opened on first use. Takes no lock: it may run
// beside requests, but not on two threads at once nor beside tracker_reconnect or tracker_destroy. Blocks up to
// about 3 s (three sends 1 s apart). 0; 1 for a null result; 7 when the connection cannot be opened, a send,
// wait or read fails, or the reply is bad, foreign or of the wrong size; 4 when no reply came. Every failure
// closes the connection.
[[nodiscard]] tracker_error tracker_timesync(tracker_t* tracker, tracker_timesync_result* result);
