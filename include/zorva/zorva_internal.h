/* Zorva: the interface for the platform's own tools: face identification, field of use, power and pause
 * control, diagnostics, custom commands and streams, the internal streams, and the legacy trackers' own data
 * (raw gaze, camera images, extensions, stream types, configuration keys, realms).
 *
 * The conventions of zorva.h hold throughout. The subscriptions to internal streams follow the rules of
 * zorva_streams.h; those of the legacy trackers' own data go to the tracker directly (see their section). */
#ifndef ZORVA_INTERNAL_H
#define ZORVA_INTERNAL_H

#include "zorva.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Streams of zorva_internal_stream_supported. */
typedef enum zorva_internal_stream_t {
    ZORVA_INTERNAL_STREAM_IMAGE = 0,
    ZORVA_INTERNAL_STREAM_CLEAN_IR = 1,
    ZORVA_INTERNAL_STREAM_CUSTOM = 2,
    ZORVA_INTERNAL_STREAM_LOW_FREQUENCY_HEAD_ROTATION = 3,
    ZORVA_INTERNAL_STREAM_LOW_FREQUENCY_HEAD_POSITION = 4,
    ZORVA_INTERNAL_STREAM_MULTIPLE_FACES_POSITION = 5,
    ZORVA_INTERNAL_STREAM_IMAGE_COLLECTION = 6,
    ZORVA_INTERNAL_STREAM_WEARABLE_LIMITED_IMAGE = 7,
    ZORVA_INTERNAL_STREAM_SECONDARY_CAMERA_IMAGE = 8
} zorva_internal_stream_t;

/* Capabilities of zorva_internal_capability_supported. */
typedef enum zorva_internal_capability_t {
    ZORVA_INTERNAL_CAPABILITY_EYEBALL_CENTER = 0,
    ZORVA_INTERNAL_CAPABILITY_DIAGNOSTIC_IMAGES = 1,
    ZORVA_INTERNAL_CAPABILITY_REMOTE_WAKE = 2,
    ZORVA_INTERNAL_CAPABILITY_POWER_SAVE = 3,
    ZORVA_INTERNAL_CAPABILITY_FACE_ID = 4,
    ZORVA_INTERNAL_CAPABILITY_LOGS = 5
} zorva_internal_capability_t;

/* A legacy tracker's stream types, as zorva_enumerate_stream_types reports them and
 * zorva_enumerate_stream_type_columns takes them. 6 names a stream that the library does not convert; 12 is taken
 * as ZORVA_LEGACY_STREAM_TYPE_CUSTOM too. */
typedef enum zorva_legacy_stream_type_t {
    ZORVA_LEGACY_STREAM_TYPE_NONE = 0,
    ZORVA_LEGACY_STREAM_TYPE_GAZE = 1,
    ZORVA_LEGACY_STREAM_TYPE_IMAGE = 2,
    ZORVA_LEGACY_STREAM_TYPE_CLEAN_IR = 3,
    ZORVA_LEGACY_STREAM_TYPE_USER_PRESENCE = 4,
    ZORVA_LEGACY_STREAM_TYPE_WEARABLE = 5,
    ZORVA_LEGACY_STREAM_TYPE_CUSTOM = 7,
    ZORVA_LEGACY_STREAM_TYPE_DIAGNOSTICS_IMAGE = 8,
    ZORVA_LEGACY_STREAM_TYPE_DIGITAL_SYNCPORT = 9,
    ZORVA_LEGACY_STREAM_TYPE_HEAD_POSE = 10, /* from this computer's services, not from the tracker */
    ZORVA_LEGACY_STREAM_TYPE_IMAGE_COLLECTION = 11,
    ZORVA_LEGACY_STREAM_TYPE_OTHER = 14
} zorva_legacy_stream_type_t;

#define ZORVA_INTERNAL_INFO_TEXT_SIZE 128
#define ZORVA_CONFIGURATION_VALUE_SIZE 512
#define ZORVA_LEGACY_NAME_SIZE 64           /* the texts of extension, stream type and column records */
#define ZORVA_DIAGNOSTIC_IMAGE_NAME_SIZE 10 /* at most 9 characters and a NUL */
#define ZORVA_MAX_CUSTOM_STREAMS 256        /* custom stream subscriptions of one device */
#define ZORVA_MAX_STIMULUS_POINTS 32
#define ZORVA_MAX_FACES 64
#define ZORVA_MAX_COLLECTION_IMAGES 10
#define ZORVA_MAX_COLLECTION_REGIONS 64
#define ZORVA_MAX_DIAGNOSTICS_IMAGE_REGIONS 4
#define ZORVA_MAX_HARDWARE_CAMERAS 2
#define ZORVA_MAX_HARDWARE_CAMERA_VALUES 64
#define ZORVA_MAX_HARDWARE_LIST_ENTRIES 40

/* ---------------------------------------------------------------------------------------------------------------
 * Stream records
 * --------------------------------------------------------------------------------------------------------------- */

/* One sample of a custom stream: the bytes as the device sent them. */
typedef struct zorva_custom_stream_data_t {
    uint32_t custom_stream_id;
    uint64_t size;
    const void* data;
} zorva_custom_stream_data_t;

typedef struct zorva_low_frequency_head_position_t {
    int64_t timestamp_us;
    uint32_t validity;
    float position[3];
} zorva_low_frequency_head_position_t;

typedef struct zorva_low_frequency_head_rotation_t {
    int64_t timestamp_us;
    uint32_t validity;
    float rotation[3];
} zorva_low_frequency_head_rotation_t;

/* The positions, x, y, z, of the first `count` faces the device sees (at most 64); the rest are 0. */
typedef struct zorva_multiple_faces_position_t {
    int64_t timestamp_us;
    int32_t count;
    float position[ZORVA_MAX_FACES][3];
} zorva_multiple_faces_position_t;

/* A collection of camera images with their pixels in one block. The header, the entries and the values are
 * the device's and travel unchanged; only the first `image_count` and `region_count` entries are filled. */
typedef struct zorva_image_collection_t {
    int64_t tracker_timestamp_us;
    int64_t timestamp_us;
    uint32_t header[6];
    int32_t image_count;
    uint32_t images[ZORVA_MAX_COLLECTION_IMAGES][9];
    uint32_t values[5];
    int32_t region_count;
    uint32_t regions[ZORVA_MAX_COLLECTION_REGIONS][4];
    uint64_t data_size;
    const void* data;
} zorva_image_collection_t;

/* One image of a limited-image sample: two words that the device gives, and the image's bytes. */
typedef struct zorva_wearable_limited_image_frame_t {
    uint32_t first_word;
    uint32_t second_word;
    uint64_t size;
    const void* data;
} zorva_wearable_limited_image_frame_t;

typedef struct zorva_wearable_limited_image_t {
    int64_t timestamp_us;
    uint32_t word;
    zorva_wearable_limited_image_frame_t first_image;
    zorva_wearable_limited_image_frame_t second_image;
} zorva_wearable_limited_image_t;

/* A diagnostics image: the device's words and regions (the first `region_count`, at most 4), an image type
 * (0, 1 or 2, the device's), and the image's bytes. */
typedef struct zorva_diagnostics_image_t {
    int64_t tracker_timestamp_us;
    int64_t timestamp_us;
    uint32_t first_word;
    uint32_t second_word;
    int32_t region_count;
    uint32_t regions[ZORVA_MAX_DIAGNOSTICS_IMAGE_REGIONS][7];
    uint32_t image_type;
    uint64_t size;
    const void* data;
} zorva_diagnostics_image_t;

typedef void (*zorva_custom_stream_callback_t)(const zorva_custom_stream_data_t* data, void* user);
typedef void (*zorva_low_frequency_head_position_callback_t)(const zorva_low_frequency_head_position_t* position,
                                                             void* user);
typedef void (*zorva_low_frequency_head_rotation_callback_t)(const zorva_low_frequency_head_rotation_t* rotation,
                                                             void* user);
typedef void (*zorva_multiple_faces_position_callback_t)(const zorva_multiple_faces_position_t* faces, void* user);
typedef void (*zorva_image_collection_callback_t)(const zorva_image_collection_t* collection, void* user);
typedef void (*zorva_wearable_limited_image_callback_t)(const zorva_wearable_limited_image_t* image, void* user);
typedef void (*zorva_diagnostics_image_callback_t)(const zorva_diagnostics_image_t* image, void* user);

/* ---------------------------------------------------------------------------------------------------------------
 * Internal streams
 * --------------------------------------------------------------------------------------------------------------- */

ZORVA_EXPORT zorva_error_t zorva_diagnostics_image_subscribe(zorva_device_t* device,
                                                             zorva_diagnostics_image_callback_t callback, void* user);
ZORVA_EXPORT zorva_error_t zorva_diagnostics_image_unsubscribe(zorva_device_t* device);

ZORVA_EXPORT zorva_error_t zorva_low_frequency_head_rotation_subscribe(
    zorva_device_t* device, zorva_low_frequency_head_rotation_callback_t callback, void* user);
ZORVA_EXPORT zorva_error_t zorva_low_frequency_head_rotation_unsubscribe(zorva_device_t* device);

ZORVA_EXPORT zorva_error_t zorva_low_frequency_head_position_subscribe(
    zorva_device_t* device, zorva_low_frequency_head_position_callback_t callback, void* user);
ZORVA_EXPORT zorva_error_t zorva_low_frequency_head_position_unsubscribe(zorva_device_t* device);

ZORVA_EXPORT zorva_error_t zorva_multiple_faces_position_subscribe(zorva_device_t* device,
                                                                   zorva_multiple_faces_position_callback_t callback,
                                                                   void* user);
ZORVA_EXPORT zorva_error_t zorva_multiple_faces_position_unsubscribe(zorva_device_t* device);

/* A collection announcing more entries than the record holds is dropped, with a log line. */
ZORVA_EXPORT zorva_error_t zorva_image_collection_subscribe(zorva_device_t* device,
                                                            zorva_image_collection_callback_t callback, void* user);
ZORVA_EXPORT zorva_error_t zorva_image_collection_unsubscribe(zorva_device_t* device);

ZORVA_EXPORT zorva_error_t zorva_wearable_limited_image_subscribe(zorva_device_t* device,
                                                                  zorva_wearable_limited_image_callback_t callback,
                                                                  void* user);
ZORVA_EXPORT zorva_error_t zorva_wearable_limited_image_unsubscribe(zorva_device_t* device);

/* Subscribes to the custom stream `id`; one device holds up to ZORVA_MAX_CUSTOM_STREAMS of them. Each sample
 * reaches the callback of its id. Results: 0 (also when the connection is lost: the stream starts when the device
 * reconnects); 8; 16; 3 the device has no custom streams; 11 `id` is subscribed already; 17 all slots in use, with
 * nothing sent; the other results of requests, with nothing kept. */
ZORVA_EXPORT zorva_error_t zorva_custom_stream_subscribe(zorva_device_t* device,
                                                         zorva_custom_stream_callback_t callback, uint32_t id,
                                                         void* user);

/* Ends the subscription of custom stream `id`, also when the device no longer offers custom streams. It is ended
 * even when the device then fails to stop the stream, which is reported. Results: 0 (also when the connection is
 * lost); 8; 16; 3 `id` is not subscribed and the device has no custom streams; 12 `id` is not subscribed; the
 * other results of requests. */
ZORVA_EXPORT zorva_error_t zorva_custom_stream_unsubscribe(zorva_device_t* device, uint32_t id);

/* ---------------------------------------------------------------------------------------------------------------
 * What a device offers
 * --------------------------------------------------------------------------------------------------------------- */

/* Sets *supported to 1 when the device offers the zorva_internal_stream_t `stream`, else 0, from what the device
 * announced when it connected or what a legacy tracker listed; sends nothing. Results: 0; 8 (NULL `supported`,
 * negative `stream`); 16. */
ZORVA_EXPORT zorva_error_t zorva_internal_stream_supported(zorva_device_t* device, int32_t stream, uint32_t* supported);

/* Sets *supported to 1 when the device has the zorva_internal_capability_t `capability`, else 0 (an unknown
 * capability is not supported). ZORVA_INTERNAL_CAPABILITY_EYEBALL_CENTER is a legacy operation that asks the
 * tracker; the others answer from what the device announced. Results: 0; 8 (NULL `supported`, negative
 * `capability`); 16; 3 eyeball centre on an external service (*supported untouched). */
ZORVA_EXPORT zorva_error_t zorva_internal_capability_supported(zorva_device_t* device, int32_t capability,
                                                               uint32_t* supported);

/* Copies the device's two internal identity texts, as its service sent them when it connected. Sends nothing.
 * Results: 0; 8; 16; 1 when a text is not shorter than 128 characters (`texts` untouched). */
ZORVA_EXPORT zorva_error_t zorva_get_device_info_internal(zorva_device_t* device,
                                                          char texts[2][ZORVA_INTERNAL_INFO_TEXT_SIZE]);

/* ---------------------------------------------------------------------------------------------------------------
 * Field of use, face identification, power and pause
 * --------------------------------------------------------------------------------------------------------------- */

/* The state of face identification: `state` is 0, 1, 2 or 3 as the device reports it (0 also for a state the
 * library does not know), `value` travels unchanged. */
typedef struct zorva_face_id_state_t {
    uint32_t state;
    uint32_t value;
} zorva_face_id_state_t;

/* `field_of_use` is a zorva_field_of_use_t. */
typedef void (*zorva_field_of_use_callback_t)(uint32_t field_of_use, void* user);
typedef void (*zorva_face_id_state_callback_t)(const zorva_face_id_state_t* state, void* user);
typedef void (*zorva_face_id_parameters_callback_t)(const uint32_t* parameters, void* user);

/* Reads the field of use the device serves, a zorva_field_of_use_t. A request; *field_of_use is untouched when the
 * device reports a value it does not define. */
ZORVA_EXPORT zorva_error_t zorva_get_field_of_use(zorva_device_t* device, uint32_t* field_of_use);

/* Property subscriptions: the callback first receives the current value, at the next
 * zorva_device_process_callbacks, then every change. Results as the subscriptions of zorva_streams.h. */
ZORVA_EXPORT zorva_error_t zorva_field_of_use_subscribe(zorva_device_t* device, zorva_field_of_use_callback_t callback,
                                                        void* user);
ZORVA_EXPORT zorva_error_t zorva_field_of_use_unsubscribe(zorva_device_t* device);
ZORVA_EXPORT zorva_error_t zorva_face_id_state_subscribe(zorva_device_t* device,
                                                         zorva_face_id_state_callback_t callback, void* user);
ZORVA_EXPORT zorva_error_t zorva_face_id_state_unsubscribe(zorva_device_t* device);
ZORVA_EXPORT zorva_error_t zorva_face_id_parameters_subscribe(zorva_device_t* device,
                                                              zorva_face_id_parameters_callback_t callback, void* user);
ZORVA_EXPORT zorva_error_t zorva_face_id_parameters_unsubscribe(zorva_device_t* device);

/* Reads the face identification state. A request. */
ZORVA_EXPORT zorva_error_t zorva_get_face_id_state(zorva_device_t* device, zorva_face_id_state_t* state);

/* Reads the face identification parameters, one word the device defines. A request. */
ZORVA_EXPORT zorva_error_t zorva_get_face_id_parameters(zorva_device_t* device, uint32_t* parameters);

/* Writes the face identification parameters. A request; 8 for NULL `parameters`. */
ZORVA_EXPORT zorva_error_t zorva_set_face_id_parameters(zorva_device_t* device, const uint32_t* parameters);

/* Clears the enrolment of the face `*face_id`. A request that is sent whether or not the device announced it;
 * 8 for NULL `face_id`. */
ZORVA_EXPORT zorva_error_t zorva_face_id_enroll_clear(zorva_device_t* device, const uint32_t* face_id);

/* Enrols the face `*face_id` and writes the device's result into *result: 0, 1, 2 or 3 as the device reports it,
 * 4 for a result the library does not know. A request sent whether or not the device announced it; 8 for NULL
 * `face_id` or `result`. */
ZORVA_EXPORT zorva_error_t zorva_face_id_enroll(zorva_device_t* device, const uint32_t* face_id, uint32_t* result);

/* Power save, remote wake and pausing: each writes the device's flag. A request; 3 when the device does not let
 * the flag be written (see zorva_internal_capability_supported). */
ZORVA_EXPORT zorva_error_t zorva_power_save_activate(zorva_device_t* device);
ZORVA_EXPORT zorva_error_t zorva_power_save_deactivate(zorva_device_t* device);
ZORVA_EXPORT zorva_error_t zorva_remote_wake_activate(zorva_device_t* device);
ZORVA_EXPORT zorva_error_t zorva_remote_wake_deactivate(zorva_device_t* device);
ZORVA_EXPORT zorva_error_t zorva_pause_device(zorva_device_t* device);
ZORVA_EXPORT zorva_error_t zorva_resume_device(zorva_device_t* device);

/* ---------------------------------------------------------------------------------------------------------------
 * Hardware, track box, calibration stimulus points
 * --------------------------------------------------------------------------------------------------------------- */

/* One camera of the hardware configuration; the values are the device's and travel unchanged, of `values` only
 * the first `value_count` (at most 64) are filled. */
typedef struct zorva_hardware_camera_t {
    uint32_t leading_words[3];
    uint64_t leading_values[18];
    uint32_t middle_words[3];
    int32_t value_count;
    uint64_t values[ZORVA_MAX_HARDWARE_CAMERA_VALUES];
    uint64_t trailing_values[7];
} zorva_hardware_camera_t;

/* The device's hardware configuration: up to two cameras, up to 40 list entries of three values, and a trailing
 * value of 0, 1 or 2. Only the first `camera_count` cameras and `list_count` entries are written. */
typedef struct zorva_hardware_configuration_t {
    int32_t camera_count;
    zorva_hardware_camera_t cameras[ZORVA_MAX_HARDWARE_CAMERAS];
    int32_t list_count;
    uint64_t list[ZORVA_MAX_HARDWARE_LIST_ENTRIES][3];
    uint32_t trailing_value;
} zorva_hardware_configuration_t;

/* Reads the hardware configuration. A request; the fields past the counts, and the trailing value when the device
 * reports one the library does not define, keep what *configuration held. */
ZORVA_EXPORT zorva_error_t zorva_hardware_configuration_get(zorva_device_t* device,
                                                            zorva_hardware_configuration_t* configuration);

/* Writes the box in which the combined gaze that the tracker offers as an input device (HID) is tracked: eight
 * corner points of x, y, z. A request; when the device does not offer the box, or answers that it does not, the
 * default box is written instead and the result is 0: x = +-150, y = +-100 at z = 450, then x = +-275,
 * y = +-200 at z = 900, each four corners in the order (+,+), (-,+), (-,-), (+,-). */
ZORVA_EXPORT zorva_error_t zorva_get_combined_gaze_hid_track_box(zorva_device_t* device,
                                                                 float track_box[ZORVA_TRACK_BOX_VALUE_COUNT]);

/* The points a calibration shows the user: the first `count` (at most 32) of nine values each, whose meaning the
 * device and the application agree on. */
typedef struct zorva_calibration_stimulus_points_t {
    int32_t count;
    uint32_t points[ZORVA_MAX_STIMULUS_POINTS][9];
} zorva_calibration_stimulus_points_t;

/* Reads the calibration stimulus points; entries past `count` are not written. A request. */
ZORVA_EXPORT zorva_error_t zorva_calibration_stimulus_points_get(zorva_device_t* device,
                                                                 zorva_calibration_stimulus_points_t* points);

/* ---------------------------------------------------------------------------------------------------------------
 * Retrievals and custom commands
 * --------------------------------------------------------------------------------------------------------------- */

/* One log file of the device; `name` (at most 255 characters) and `data` are valid only during the call. */
typedef struct zorva_log_file_t {
    const char* name;
    const void* data;
    uint64_t size;
} zorva_log_file_t;

/* One diagnostic image; `data` is valid only during the call. */
typedef struct zorva_diagnostic_image_entry_t {
    uint64_t size;
    const void* data;
    char name[ZORVA_DIAGNOSTIC_IMAGE_NAME_SIZE];
} zorva_diagnostic_image_entry_t;

typedef void (*zorva_log_receiver_t)(const zorva_log_file_t* file, void* user);
typedef void (*zorva_diagnostic_images_receiver_t)(int32_t count, const zorva_diagnostic_image_entry_t* images,
                                                   void* user);

/* Hands each of the device's log files (at most 16) to `receiver`, in order, before it returns. The receiver runs
 * as a callback of the device's API context (API calls from it return 16) and is not called on failure. A
 * request; 8 for a NULL receiver. */
ZORVA_EXPORT zorva_error_t zorva_logs_retrieve(zorva_device_t* device, zorva_log_receiver_t receiver, void* user);

/* Hands the device's diagnostic images (at most 32) to `receiver` in one call, also when there are none. As
 * zorva_logs_retrieve otherwise. */
ZORVA_EXPORT zorva_error_t zorva_diagnostic_images_retrieve(zorva_device_t* device,
                                                            zorva_diagnostic_images_receiver_t receiver, void* user);

/* Sends the bytes of custom command `command` to the device and hands its reply to `receiver` once, before it
 * returns; the receiver runs with the device's API lock held and should not call the library. A request; 8 for
 * NULL `data`, `size` 0 or a NULL receiver. */
ZORVA_EXPORT zorva_error_t zorva_send_custom_command(zorva_device_t* device, uint32_t command, const void* data,
                                                     uint64_t size, zorva_data_receiver_t receiver, void* user);

/* ---------------------------------------------------------------------------------------------------------------
 * Legacy trackers' own data (legacy operations)
 *
 * Results of the subscriptions: 0 (also while the tracker cannot be reached); 8 (NULL device or callback); 16; 3
 * (an external service, or the tracker does not offer the stream); 11 already subscribed; 12 not subscribed; 17
 * the tracker refuses another subscriber; 5, 7, 8, 13 or 1 when the tracker refuses otherwise. A failed subscribe
 * keeps nothing; an unsubscribe ends the subscription whatever the tracker answers.
 * --------------------------------------------------------------------------------------------------------------- */

/* One eye of a raw gaze sample, as the tracker measured it. `validity` is the tracker's code: 0 and 1 mark a
 * usable eye, 2 and above an eye that was not measured. */
typedef struct zorva_gaze_raw_eye_t {
    float gaze_origin[3];
    float eye_position_normalized[3];
    float gaze_point_3d[3];
    float gaze_point_2d[2];
    float pupil_diameter;
    uint32_t validity;
} zorva_gaze_raw_eye_t;

/* A gaze sample as the tracker sent it, on the tracker's clock. Each `*_present` word is 1 when the tracker sent
 * the field beside it, else 0 with the field 0; the numbered columns are the tracker's and travel unread. */
typedef struct zorva_gaze_raw_t {
    int64_t tracker_timestamp_us;
    zorva_gaze_raw_eye_t left;
    zorva_gaze_raw_eye_t right;
    float column_28[2];
    uint32_t column_27;
    uint32_t sync_word_present;
    uint32_t sync_word;
    uint32_t column_15_present;
    uint32_t column_15;
    uint32_t column_16_present;
    uint32_t column_16;
    uint32_t column_17_present;
    uint32_t column_17;
    uint32_t column_18_present;
    uint32_t column_18;
    uint32_t column_19_present;
    uint32_t column_19;
    uint32_t column_20_present;
    uint32_t column_20;
    uint32_t column_22_present;
    uint32_t column_22;
    uint32_t column_21_present;
    uint32_t column_21;
    uint32_t left_eyeball_center_present;
    float left_eyeball_center[3];
    uint32_t right_eyeball_center_present;
    float right_eyeball_center[3];
    uint32_t reserved; /* 0 */
} zorva_gaze_raw_t;

/* The gaze point stabilised for foveated rendering: valid when either eye is. */
typedef struct zorva_foveated_gaze_point_t {
    int64_t timestamp_us;
    uint32_t validity;
    float position[2];
} zorva_foveated_gaze_point_t;

/* A camera image: `width` x `height` pixels of `bits_per_pixel` significant bits, each stored in
 * `bits_per_pixel` + `padding_bits_per_pixel` bits, so `data` holds width x height x (bits_per_pixel +
 * padding_bits_per_pixel) / 8 bytes. */
typedef struct zorva_image_t {
    int64_t timestamp_us;
    uint32_t bits_per_pixel;
    uint32_t padding_bits_per_pixel;
    uint32_t width;
    uint32_t height;
    const void* data;
} zorva_image_t;

/* A clean infrared image, with a flag that is 1 when the tracker marked the image. */
typedef struct zorva_clean_ir_image_t {
    zorva_image_t image;
    uint8_t flag;
} zorva_clean_ir_image_t;

typedef void (*zorva_gaze_raw_callback_t)(const zorva_gaze_raw_t* gaze, void* user);
typedef void (*zorva_foveated_gaze_point_callback_t)(const zorva_foveated_gaze_point_t* point, void* user);
typedef void (*zorva_image_callback_t)(const zorva_image_t* image, void* user);
typedef void (*zorva_clean_ir_callback_t)(const zorva_clean_ir_image_t* image, void* user);

ZORVA_EXPORT zorva_error_t zorva_gaze_raw_subscribe(zorva_device_t* device, zorva_gaze_raw_callback_t callback,
                                                    void* user);
ZORVA_EXPORT zorva_error_t zorva_gaze_raw_unsubscribe(zorva_device_t* device);

ZORVA_EXPORT zorva_error_t zorva_foveated_rendering_gaze_point_subscribe(zorva_device_t* device,
                                                                         zorva_foveated_gaze_point_callback_t callback,
                                                                         void* user);
ZORVA_EXPORT zorva_error_t zorva_foveated_rendering_gaze_point_unsubscribe(zorva_device_t* device);

ZORVA_EXPORT zorva_error_t zorva_image_subscribe(zorva_device_t* device, zorva_image_callback_t callback, void* user);
ZORVA_EXPORT zorva_error_t zorva_image_unsubscribe(zorva_device_t* device);

ZORVA_EXPORT zorva_error_t zorva_clean_ir_subscribe(zorva_device_t* device, zorva_clean_ir_callback_t callback,
                                                    void* user);
ZORVA_EXPORT zorva_error_t zorva_clean_ir_unsubscribe(zorva_device_t* device);

/* One extension of the tracker: its words and name, as the tracker gives them. */
typedef struct zorva_extension_t {
    uint32_t first_word;
    uint32_t second_word;
    char name[ZORVA_LEGACY_NAME_SIZE];
    uint32_t third_word;
} zorva_extension_t;

/* One stream type of the tracker: a zorva_legacy_stream_type_t, then a word and two texts as the tracker gives
 * them. */
typedef struct zorva_stream_type_t {
    uint32_t stream_type;
    uint32_t second_word;
    char first_string[ZORVA_LEGACY_NAME_SIZE];
    char second_string[ZORVA_LEGACY_NAME_SIZE];
} zorva_stream_type_t;

/* One column of a stream type: the id under which the stream's samples carry it, then words and texts as the
 * tracker gives them. */
typedef struct zorva_stream_type_column_t {
    uint32_t column_id;
    uint32_t second_word;
    uint32_t third_word;
    char first_string[ZORVA_LEGACY_NAME_SIZE];
    char second_string[ZORVA_LEGACY_NAME_SIZE];
} zorva_stream_type_column_t;

typedef void (*zorva_extension_receiver_t)(const zorva_extension_t* extension, void* user);
typedef void (*zorva_stream_type_receiver_t)(const zorva_stream_type_t* stream_type, void* user);
typedef void (*zorva_stream_type_column_receiver_t)(const zorva_stream_type_column_t* column, void* user);

/* Results of the remaining legacy operations unless said otherwise: 0; 8 (a NULL argument, or the tracker found
 * one invalid); 16; 3 (an external service, or the tracker does not offer it); 5 the tracker cannot be reached or
 * does not answer; 7; 13; 1. Receivers run on the calling thread, once per item in the tracker's order, with the
 * device's API lock held, before the function returns. */

/* Enables the tracker's extension numbered `extension`, as the tracker numbers them. */
ZORVA_EXPORT zorva_error_t zorva_enable_extension(zorva_device_t* device, uint32_t extension);

/* Lists the tracker's extensions. */
ZORVA_EXPORT zorva_error_t zorva_enumerate_extensions(zorva_device_t* device, zorva_extension_receiver_t receiver,
                                                      void* user);

/* Lists the extensions enabled now. */
ZORVA_EXPORT zorva_error_t zorva_enumerate_enabled_extensions(zorva_device_t* device,
                                                              zorva_extension_receiver_t receiver, void* user);

/* Lists the tracker's stream types, asking the tracker anew. */
ZORVA_EXPORT zorva_error_t zorva_enumerate_stream_types(zorva_device_t* device, zorva_stream_type_receiver_t receiver,
                                                        void* user);

/* Lists the columns of the zorva_legacy_stream_type_t `stream_type`; 3 for ZORVA_LEGACY_STREAM_TYPE_HEAD_POSE,
 * which has none, without asking the tracker. */
ZORVA_EXPORT zorva_error_t zorva_enumerate_stream_type_columns(zorva_device_t* device, uint32_t stream_type,
                                                               zorva_stream_type_column_receiver_t receiver,
                                                               void* user);

/* Reads the tracker's configuration value of `key` into all 512 bytes of `value`, only on success. 3 also on
 * the tracker family that keeps its configuration closed. */
ZORVA_EXPORT zorva_error_t zorva_get_configuration_key(zorva_device_t* device,
                                                       char value[ZORVA_CONFIGURATION_VALUE_SIZE], const char* key);

/* Opens the tracker's realm `realm` with the `key_size` bytes of `key`, through the tracker's challenge; 8 also
 * for a `key_size` of 0 or below; 3 also on the tracker family that keeps its realms closed. */
ZORVA_EXPORT zorva_error_t zorva_open_realm(zorva_device_t* device, uint32_t realm, const void* key, int32_t key_size);

/* Sends one usage statistic, `name` and `value` each shorter than 256 characters, to this computer's local
 * services and waits for their answer, at most 3 s. It does not take the device's API lock. Results: 0; 8 (NULL
 * `name` or `value`, or one too long); 16; 3 (an external service, or the services take no statistics); 4 the
 * services are not connected; 1. */
ZORVA_EXPORT zorva_error_t zorva_send_statistics(zorva_device_t* device, const char* name, const char* value);

/* Where the display of the tracker is attached, as this computer's local services report it: the display
 * adapter's name and two values of theirs. */
typedef struct zorva_display_info_t {
    char adapter_name[ZORVA_LEGACY_NAME_SIZE];
    uint32_t value_2;
    uint32_t value_3;
} zorva_display_info_t;

/* Asks this computer's local services for the display information, waiting at most 3 s, and writes it into
 * *info only on success. Results: 0; 8; 16; 3 (an external service, or the services do not offer it); 4 the
 * services are not connected or found no display (without a log line); 5; 11; 12; 13; 1. */
ZORVA_EXPORT zorva_error_t zorva_get_display_info(zorva_device_t* device, zorva_display_info_t* info);

/* Display information cannot be set: 3 for every device, 8 for NULL `info`; nothing is sent. */
ZORVA_EXPORT zorva_error_t zorva_set_display_info(zorva_device_t* device, const zorva_display_info_t* info);

/* Hands the tracker's diagnostics data of kind `kind` (the tracker's numbering) to `receiver` once. */
ZORVA_EXPORT zorva_error_t zorva_diagnostics_get_data(zorva_device_t* device, uint32_t kind,
                                                      zorva_data_receiver_t receiver, void* user);

/* Asks the tracker to dump diagnostic images; both values are the tracker's and passed on unchanged. */
ZORVA_EXPORT zorva_error_t zorva_diagnostics_dump_images(zorva_device_t* device, uint32_t first, uint32_t second);

/* Sets *enabled to 1 when the tracker's gaze input device is on, else 0, from what the tracker reported when it
 * connected; sends nothing. 3 also when the tracker has no such setting or its properties could not be read. */
ZORVA_EXPORT zorva_error_t zorva_get_gaze_hid_enabled(zorva_device_t* device, uint32_t* enabled);

/* Firmware upgrades cannot be allowed through this library: always 3, with a line through `api` when it is not
 * NULL. `allowed` is not read. */
ZORVA_EXPORT zorva_error_t zorva_set_fw_upgrade_allowed(zorva_api_t* api, uint32_t allowed);

#ifdef __cplusplus
}
#endif

#endif /* ZORVA_INTERNAL_H */
