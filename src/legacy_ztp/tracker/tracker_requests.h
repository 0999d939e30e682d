#pragma once
// The tracker's requests. Each is one synchronous exchange on the main connection: it sets the wake event,
// takes the client's lock (not on the on-connected thread, which holds it), sends, and waits for the answer
// while delivering whatever else arrives on this thread. Unless said otherwise a request waits at most 3 s;
// outputs are written only on success; receivers run on the calling thread with the lock held, may make
// requests of their own, and get values that stay valid for their call.
//
// Common results: 0; 2 below the request's protocol version (nothing sent, not logged); 4 when not connected
// or the connection fails; 8 when no answer came in time; 1 for an unbuildable request (a NaN or out-of-range
// number, a block of 4 GiB or more, a text that does not fit) or an answer of the wrong shape; the code the
// tracker's error status maps to (3, 7, 9, 10, 2).

#include <cstdint>

#include "legacy_ztp/tracker/tracker.h"
#include "legacy_ztp/wire/structs.h"

// --- Streams and their descriptions ----------------------------------------------------------------------------

[[nodiscard]] tracker_error tracker_gaze_subscribe(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_gaze_unsubscribe(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_image_subscribe(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_image_unsubscribe(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_clean_ir_subscribe(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_clean_ir_unsubscribe(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_presence_subscribe(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_presence_unsubscribe(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_wearable_subscribe(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_wearable_unsubscribe(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_custom_stream_subscribe(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_custom_stream_unsubscribe(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_diagnostics_image_subscribe(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_diagnostics_image_unsubscribe(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_digital_syncport_subscribe(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_digital_syncport_unsubscribe(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_image_collection_subscribe(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_image_collection_unsubscribe(tracker_t* tracker);

// Texts are cut to 63 characters.
struct tracker_stream_type_record {
    tracker_enumerated_stream_type stream_type;
    uint32_t word;
    char text_1[ztp_short_text_bytes];
    char text_2[ztp_short_text_bytes];
};

struct tracker_stream_column_record {
    uint32_t column_id; // as the stream's data messages carry it
    uint32_t word_2;
    uint32_t word_3;
    char text_1[ztp_short_text_bytes];
    char text_2[ztp_short_text_bytes];
};

using tracker_stream_type_fn = void (*)(const tracker_stream_type_record* record, void* user);
using tracker_stream_column_fn = void (*)(const tracker_stream_column_record* record, void* user);

// One call per stream type the tracker offers, in its order. 1 for a null callback, nothing sent.
[[nodiscard]] tracker_error tracker_enumerate_stream_types(tracker_t* tracker, tracker_stream_type_fn callback,
                                                           void* user);
// One call per column of that stream; a type that names no stream asks for data opcode 0. 1 for a null
// callback, nothing sent.
[[nodiscard]] tracker_error tracker_enumerate_stream_type_columns(tracker_t* tracker,
                                                                  tracker_enumerated_stream_type type,
                                                                  tracker_stream_column_fn callback, void* user);

struct tracker_extension_record {
    uint32_t word_1;
    uint32_t word_2;
    char name[ztp_short_text_bytes];
    uint32_t word_3;
};

using tracker_extension_fn = void (*)(const tracker_extension_record* record, void* user);

// 1 for a null receiver, nothing sent.
[[nodiscard]] tracker_error tracker_enumerate_extensions(tracker_t* tracker, tracker_extension_fn receiver, void* user);
[[nodiscard]] tracker_error tracker_enumerate_enabled_extensions(tracker_t* tracker, tracker_extension_fn receiver,
                                                                 void* user);
[[nodiscard]] tracker_error tracker_enable_extension(tracker_t* tracker, uint32_t extension);

// --- Identity and status ---------------------------------------------------------------------------------------

struct tracker_device_info {
    char identity_1[128]; // its leading characters name the model family
    char identity_2[64];
    char generation[64];
    char identity_4[128];
};

// Each value with a presence word: 1 when the answer carried its key. Flags are 1 for "true", 0 for "false".
struct tracker_properties {
    char property_0[120];
    uint32_t property_0_present;
    uint32_t property_1, property_1_present;
    char property_3[120];
    uint32_t property_3_present;
    char property_4[120];
    uint32_t property_4_present;
    uint32_t property_5, property_5_present;
    uint32_t property_7, property_7_present;
    char property_8[65];
    uint32_t property_8_present;
    char property_9[65];
    uint32_t property_9_present;
    char property_10[145];
    uint32_t property_10_present;
    char property_11[145];
    uint32_t property_11_present;
};

inline constexpr std::size_t tracker_status_text_bytes = 512;

struct tracker_status {
    uint32_t power_save_active, power_save_active_present;
    uint32_t remote_wake_active, remote_wake_active_present;
    uint32_t device_paused, device_paused_present;
    uint32_t exclusive_mode, exclusive_mode_present;
    uint32_t calibration_active, calibration_active_present;
    uint32_t calibration_id, calibration_id_present;
    char fault[tracker_status_text_bytes];
    uint32_t fault_present;
    char warning[tracker_status_text_bytes];
    uint32_t warning_present;
};

inline constexpr int32_t tracker_capability_count = 6;
inline constexpr std::size_t tracker_name_bytes = 64;

// 1 for a null out.
[[nodiscard]] tracker_error tracker_get_device_info(tracker_t* tracker, tracker_device_info* out);
// From protocol 0x10004; 1 for a null out, and for a flag key whose text is neither "true" nor "false" (the
// records before it have been written, and the presence words cleared first).
[[nodiscard]] tracker_error tracker_get_properties(tracker_t* tracker, tracker_properties* out);
// Presence words end as 1 exactly for the keys the answer carried. 1 for a null out and for a bad flag text.
[[nodiscard]] tracker_error tracker_get_status(tracker_t* tracker, tracker_status* out);
// From protocol 0x10007; flags indexed by capability key, 1 for "true".
[[nodiscard]] tracker_error tracker_get_capabilities(tracker_t* tracker, uint32_t flags[tracker_capability_count]);
// Cut to 63 characters. 1 for a null buffer.
[[nodiscard]] tracker_error tracker_get_device_name(tracker_t* tracker, char name[tracker_name_bytes]);
// 1 for a null name.
[[nodiscard]] tracker_error tracker_set_device_name(tracker_t* tracker, const char* name);

// --- Geometry --------------------------------------------------------------------------------------------------

struct tracker_geometry_mounting {
    uint32_t value_1;
    float value_2;
    float angle; // degrees
    float offset_1[3];
    float offset_2[3];
};

// Corners top-left, top-right, bottom-left, each x, y, z. 1 for a null area.
[[nodiscard]] tracker_error tracker_get_display_area(tracker_t* tracker, float area[9]);
[[nodiscard]] tracker_error tracker_set_display_area(tracker_t* tracker, const float area[9]);
[[nodiscard]] tracker_error tracker_display_area_writable(tracker_t* tracker, uint32_t* writable);
// From protocol 0x10002 (tested before the null output).
[[nodiscard]] tracker_error tracker_get_geometry_mounting(tracker_t* tracker, tracker_geometry_mounting* out);
// Eight corners in the tracker's order.
[[nodiscard]] tracker_error tracker_get_track_box(tracker_t* tracker, float box[24]);

// --- Settings --------------------------------------------------------------------------------------------------

struct tracker_frequency_receiver {
    void (*fn)(float frequency, void* user);
    void* user;
};
using tracker_frequency_pair_fn = void (*)(uint32_t frequency, uint32_t first_value, void* user);

struct tracker_text_receiver {
    void (*fn)(const char* item, void* user);
    void* user;
};

// Eyes: 1 and 2 one each, 3 both; other values are read and sent as 3.
inline constexpr uint32_t tracker_eye_both = 3;

[[nodiscard]] tracker_error tracker_get_output_frequency(tracker_t* tracker, float* frequency);
[[nodiscard]] tracker_error tracker_set_output_frequency(tracker_t* tracker, float frequency);
// At most the first 10 values. 1 for a null receiver.
[[nodiscard]] tracker_error tracker_enumerate_output_frequencies(tracker_t* tracker,
                                                                 const tracker_frequency_receiver* receiver);
// 3 for a null output.
[[nodiscard]] tracker_error tracker_get_frequencies(tracker_t* tracker, uint32_t* frequency, uint32_t* first_value);
[[nodiscard]] tracker_error tracker_set_frequencies(tracker_t* tracker, uint32_t frequency, uint32_t first_value);
// 3 for a null function.
[[nodiscard]] tracker_error tracker_enumerate_frequencies(tracker_t* tracker, tracker_frequency_pair_fn fn, void* user);
// From protocol 0x10007; the null output (3) is tested first.
[[nodiscard]] tracker_error tracker_get_enabled_eye(tracker_t* tracker, uint32_t* eye);
[[nodiscard]] tracker_error tracker_set_enabled_eye(tracker_t* tracker, uint32_t eye);
// Two points, x, y, z each.
[[nodiscard]] tracker_error tracker_get_lens_configuration(tracker_t* tracker, float lenses[6]);
[[nodiscard]] tracker_error tracker_set_lens_configuration(tracker_t* tracker, const float lenses[6]);
// From protocol 0x10003.
[[nodiscard]] tracker_error tracker_power_save_activate(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_power_save_deactivate(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_remote_wake_activate(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_remote_wake_deactivate(tracker_t* tracker);
// From protocol 0x10004.
[[nodiscard]] tracker_error tracker_pause_device(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_resume_device(tracker_t* tracker);

// Cut to 63 characters. 1 for a null buffer.
[[nodiscard]] tracker_error tracker_get_illumination_mode(tracker_t* tracker, char mode[tracker_name_bytes]);
[[nodiscard]] tracker_error tracker_set_illumination_mode(tracker_t* tracker, const char* mode);
// At most the first 10 modes. 1 for a null receiver.
[[nodiscard]] tracker_error tracker_enumerate_illumination_modes(tracker_t* tracker,
                                                                 const tracker_text_receiver* receiver);
// Both first enable extension 1; its failure is returned and the request not sent.
[[nodiscard]] tracker_error tracker_get_lowblinkmode(tracker_t* tracker, uint32_t* value);
[[nodiscard]] tracker_error tracker_set_lowblinkmode(tracker_t* tracker, uint32_t value);
[[nodiscard]] tracker_error tracker_get_face_type(tracker_t* tracker, char face_type[tracker_name_bytes]);
[[nodiscard]] tracker_error tracker_set_face_type(tracker_t* tracker, const char* face_type);
[[nodiscard]] tracker_error tracker_enumerate_face_types(tracker_t* tracker, const tracker_text_receiver* receiver);

// --- Calibration -----------------------------------------------------------------------------------------------

struct tracker_block_receiver {
    void (*fn)(const void* data, uint64_t size, void* user);
    void* user;
};
using tracker_block_fn = void (*)(const void* data, uint64_t size, void* user);

[[nodiscard]] tracker_error tracker_calibration_start(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_calibration_stop(tracker_t* tracker);
[[nodiscard]] tracker_error tracker_calibration_clear(tracker_t* tracker);
// Waits up to 15 s.
[[nodiscard]] tracker_error tracker_calibration_add_point(tracker_t* tracker, float x, float y);
[[nodiscard]] tracker_error tracker_calibration_remove_point(tracker_t* tracker, float x, float y);
// From protocol 0x10004; adding waits up to 10 s.
[[nodiscard]] tracker_error tracker_calibration_add_point_3d(tracker_t* tracker, float x, float y, float z);
[[nodiscard]] tracker_error tracker_calibration_remove_point_3d(tracker_t* tracker, float x, float y, float z);
// Waits up to 30 s.
[[nodiscard]] tracker_error tracker_calibration_compute_and_apply(tracker_t* tracker);
// Waits up to 45 s; one call of the receiver with the calibration data. 1 for a null receiver.
[[nodiscard]] tracker_error tracker_calibration_retrieve(tracker_t* tracker, const tracker_block_receiver* receiver);
// Waits up to 15 s. 1 for null data; 6 when the send buffer cannot grow.
[[nodiscard]] tracker_error tracker_calibration_apply(tracker_t* tracker, const void* data, uint64_t size);

// Per eye, from protocol 0x10008: the eye is 1, 2, or otherwise 3; the status is 1, 2, or otherwise 3.
// Adding waits up to 10 s, computing up to 30 s.
[[nodiscard]] tracker_error tracker_calibration_add_point_per_eye(tracker_t* tracker, float x, float y, uint32_t eye,
                                                                  uint32_t* status);
[[nodiscard]] tracker_error tracker_calibration_remove_point_per_eye(tracker_t* tracker, float x, float y,
                                                                     uint32_t eye);
[[nodiscard]] tracker_error tracker_calibration_compute_and_apply_per_eye(tracker_t* tracker, uint32_t* status);

// --- Pass-through ----------------------------------------------------------------------------------------------

inline constexpr std::size_t tracker_configuration_value_bytes = 512;

// From protocol 0x10002; waits up to 15 s; success always comes with exactly one call of `reply`. 1 for null
// data or reply; 6 when the send buffer cannot grow.
[[nodiscard]] tracker_error tracker_send_custom_command(tracker_t* tracker, const void* data, uint64_t size,
                                                        tracker_block_fn reply, void* user);
// Both wait without a deadline, until the answer or a failing connection. 1 for a null function.
[[nodiscard]] tracker_error tracker_diagnostics_get_data(tracker_t* tracker, uint32_t selector, tracker_block_fn fn,
                                                         void* user);
// Lets an outside wait end by itself instead of waking it.
[[nodiscard]] tracker_error tracker_diagnostics_dump_images(tracker_t* tracker, uint32_t first, uint32_t second);
// The value area of the key as the tracker sends it: a text, or a number's bytes at its start. 3 for a null
// buffer or key.
[[nodiscard]] tracker_error tracker_get_configuration_key(tracker_t* tracker,
                                                          char value[tracker_configuration_value_bytes],
                                                          const char* key);
