#pragma once
// What the legacy platform module's host and the API see of it: codes, records, callbacks, the host interface
// and the device description. The instance's own layout is in platmod_instance.h. One instance turns one legacy
// tracker, with the local services endpoint beside it, into one device of the platform-module interface: its host (the
// in-process corlane service) starts it and calls its stream, property and command operations; the API calls it to pump
// data, wait, reconnect, empty its buffers and run the legacy-only operations.
//
// Every record handed to a callback lives only for the duration of that call; receivers copy what they keep.
// Time stamps are microseconds. Records for the host, and the raw gaze record, carry the tracker's clock; the
// foveated point, the two images and the syncport's system time carry the tracker's clock plus the offset given
// to the latest platmod_process.

#include <zorva/zorva.h>
#include <zorva/zorva_config.h>
#include <zorva/zorva_internal.h>
#include <zorva/zorva_streams.h>

#include <cstdint>

#include "legacy_ztp/tracker/tracker_requests.h"

enum platmod_error : uint32_t {
    PLATMOD_ERROR_NO_ERROR = 0,
    PLATMOD_ERROR_INTERNAL = 1,
    PLATMOD_ERROR_INVALID_PARAMETER = 2,
    PLATMOD_ERROR_NOT_SUPPORTED = 3,
    PLATMOD_ERROR_NOT_AVAILABLE = 4,
    PLATMOD_ERROR_ALREADY_SUBSCRIBED = 5,
    PLATMOD_ERROR_NOT_SUBSCRIBED = 6,
    PLATMOD_ERROR_CONNECTION_FAILED = 7,
    PLATMOD_ERROR_CALIBRATION_IN_PROGRESS = 8,
    PLATMOD_ERROR_CALIBRATION_NOT_STARTED = 9,
    PLATMOD_ERROR_OPERATION_FAILED = 10,
    PLATMOD_ERROR_UNAUTHORIZED = 11,
};

inline constexpr int32_t platmod_api_version = 38;
inline constexpr uint64_t platmod_device_handle = 0;
inline constexpr uint64_t platmod_no_device_handle = ~uint64_t{0};

// --- Records for the host -------------------------------------------------------------------------------------

struct platmod_display_area_t {
    float top_left[3];
    float top_right[3];
    float bottom_left[3];
};
static_assert(sizeof(platmod_display_area_t) == 36);

struct platmod_track_box_t {
    float corners[8][3]; // in the tracker's order
};
static_assert(sizeof(platmod_track_box_t) == 96);

// The hardware configuration, as a module that has one hands it over. A legacy tracker has none.
inline constexpr int32_t platmod_hardware_cameras_max = 2;
inline constexpr int32_t platmod_hardware_camera_values_max = 64;
inline constexpr int32_t platmod_hardware_list_max = 40;
struct platmod_hardware_camera_t {
    uint32_t words_1[3];
    uint64_t values_1[18];
    uint32_t words_2[3];
    int32_t value_count; // of `values`
    uint64_t values[platmod_hardware_camera_values_max];
    uint64_t values_2[7];
};
struct platmod_hardware_configuration_t {
    int32_t camera_count;
    platmod_hardware_camera_t cameras[platmod_hardware_cameras_max];
    int32_t list_count;
    uint64_t list[platmod_hardware_list_max][3];
    uint32_t trailing_value; // 0, 1 or 2
};

// The calibration's stimulus points, nine 32-bit values each.
inline constexpr int32_t platmod_stimulus_points_max = 32;
struct platmod_stimulus_points_t {
    int32_t count;
    uint32_t points[platmod_stimulus_points_max][9];
};

using platmod_geometry_mounting_t = tracker_geometry_mounting;
static_assert(sizeof(platmod_geometry_mounting_t) == 36);

struct platmod_gaze_point_t {
    int64_t timestamp_us;
    uint32_t validity; // 1 valid
    float x;
    float y;
    uint32_t reserved; // 0
};
static_assert(sizeof(platmod_gaze_point_t) == 24);

// Gaze origin (display coordinates) and eye position normalized share one layout.
struct platmod_eye_pair_t {
    int64_t timestamp_us;
    uint32_t left_validity;
    float left[3];
    uint32_t right_validity;
    float right[3];
};
static_assert(sizeof(platmod_eye_pair_t) == 40);
using platmod_gaze_origin_t = platmod_eye_pair_t;
using platmod_eye_position_normalized_t = platmod_eye_pair_t;

struct platmod_advanced_gaze_eye_t {
    uint32_t position_validity; // for the gaze origin and the normalized eye position
    float gaze_origin[3];
    float eye_position_normalized[3];
    uint32_t gaze_point_validity;
    float gaze_point_3d[3];
    float gaze_point_2d[2];
    uint32_t eyeball_center_validity;
    float eyeball_center[3];
    uint32_t pupil_validity;
    float pupil_diameter;
};
static_assert(sizeof(platmod_advanced_gaze_eye_t) == 19 * 4);

struct platmod_advanced_gaze_t {
    int64_t timestamp_us;
    platmod_advanced_gaze_eye_t left;
    platmod_advanced_gaze_eye_t right;
};

struct platmod_head_pose_t {
    int64_t timestamp_us;
    uint32_t position_validity; // 1 valid
    float position[3];          // display coordinates
    uint32_t rotation_validity[3];
    float rotation[3];
};
static_assert(sizeof(platmod_head_pose_t) == 48);

enum platmod_presence_status : uint32_t {
    PLATMOD_PRESENCE_UNKNOWN = 0,
    PLATMOD_PRESENCE_AWAY = 1,
    PLATMOD_PRESENCE_PRESENT = 2,
};

struct platmod_user_presence_t {
    int64_t timestamp_us;
    uint32_t status; // a platmod_presence_status
    uint32_t reserved;
};
static_assert(sizeof(platmod_user_presence_t) == 16);

struct platmod_vector_block_t {
    uint32_t validity;
    float value[3];
};
struct platmod_scalar_block_t {
    uint32_t validity;
    float value;
};
struct platmod_point_block_t {
    uint32_t validity;
    float value[2];
};

struct platmod_wearable_eye_t {
    platmod_vector_block_t gaze_vector_1; // the tracker record's columns in its order
    platmod_vector_block_t gaze_vector_2;
    platmod_scalar_block_t scalar_1;
    platmod_scalar_block_t scalar_2;
    platmod_point_block_t pupil_position;
    uint32_t reserved[3];
};
static_assert(sizeof(platmod_wearable_eye_t) == 18 * 4);

struct platmod_wearable_t {
    int64_t timestamp_us;
    uint32_t header_1;
    uint32_t header_2;
    platmod_wearable_eye_t left;
    platmod_wearable_eye_t right;
    platmod_vector_block_t combined_1;
    platmod_vector_block_t combined_2;
    // Blocks of the host's record that a legacy tracker never fills.
    uint32_t convergence_distance_validity;
    float convergence_distance;
    uint32_t tracking_improvements[10];
    uint32_t tracking_improvement_count;
    uint32_t improve_user_position;
    uint32_t increase_eye_relief;
    uint32_t reserved;
};
static_assert(sizeof(platmod_wearable_t) == 16 + 2 * 72 + 32 + 64);

struct platmod_custom_data_t {
    uint32_t custom_stream_id;
    uint32_t reserved;
    uint64_t size;
    const void* data; // null when size is 0
};

inline constexpr int32_t platmod_collection_items_max = 10;
inline constexpr int32_t platmod_collection_entries_max = 64;

// The tracker's image collection field for field; only the first item_count and entry_count are filled.
struct platmod_image_collection_t {
    int64_t timestamp_us;
    uint32_t header[6];
    int32_t item_count;
    uint32_t items[platmod_collection_items_max][9];
    uint32_t values[5];
    int32_t entry_count;
    uint32_t entries[platmod_collection_entries_max][4];
    uint64_t payload_size;
    const void* payload;
};

inline constexpr int32_t platmod_diagnostics_regions_max = 4;

struct platmod_diagnostics_region_t {
    uint32_t word; // the tracker record's second extra field
    uint32_t offset[2];
    uint32_t width;
    uint32_t height;
    uint32_t reserved[2];
};

struct platmod_diagnostics_image_t {
    int64_t timestamp_us;
    uint32_t bits_per_pixel;
    uint32_t padding_bits_per_pixel;
    int32_t region_count; // 1
    platmod_diagnostics_region_t regions[platmod_diagnostics_regions_max];
    uint32_t image_type; // the tracker record's first extra field when 0 or 1, else 0
    uint64_t size;
    const void* data;
};

// --- Records of devices other than a legacy tracker -------------------------------------------------------------
// This module never delivers them; a host that serves every kind of device converts them all the same.

// Low-frequency head position and head rotation share one layout.
struct platmod_low_frequency_head_t {
    int64_t timestamp_us;
    uint32_t validity; // 1 valid
    float value[3];
};
static_assert(sizeof(platmod_low_frequency_head_t) == 24);

inline constexpr int32_t platmod_faces_max = 64;

struct platmod_multiple_faces_position_t {
    int64_t timestamp_us;
    int32_t count; // only the first count positions are filled
    float positions[platmod_faces_max][3];
};

using platmod_user_position_guide_t = platmod_eye_pair_t;

struct platmod_limited_image_t {
    uint32_t words[2];
    uint64_t size;
    const void* data; // null when size is 0
};

struct platmod_wearable_limited_image_t {
    int64_t timestamp_us;
    uint32_t word;
    platmod_limited_image_t images[2];
};

struct platmod_wearable_foveated_gaze_t {
    int64_t timestamp_us;
    uint32_t tracking_state; // 0, 1 or 2
    uint32_t values[10];
};
static_assert(sizeof(platmod_wearable_foveated_gaze_t) == 8 + 11 * 4 + 4);

struct platmod_secondary_camera_image_t {
    int64_t timestamp_us;
    uint32_t values[4];
    uint64_t size;
    const void* data; // null when size is 0
};

struct platmod_consumer_eye_t {
    platmod_point_block_t pupil_position;
    platmod_point_block_t position_guide;
    uint32_t eye_openness_valid; // any value but 0 counts
    uint32_t eye_closed;         // any value but 0 counts
};
static_assert(sizeof(platmod_consumer_eye_t) == 8 * 4);

// The combined part that the consumer and the advanced wearable records share.
struct platmod_wearable_combined_t {
    platmod_vector_block_t origin;
    platmod_vector_block_t direction;
    uint32_t convergence_distance_validity;
    float convergence_distance;
    uint32_t improve_user_position; // 1 set
    uint32_t increase_eye_relief;   // 1 set
};
static_assert(sizeof(platmod_wearable_combined_t) == 12 * 4);

struct platmod_wearable_consumer_t {
    int64_t timestamp_us;
    platmod_consumer_eye_t left;
    platmod_consumer_eye_t right;
    platmod_wearable_combined_t combined;
};

struct platmod_advanced_wearable_eye_t {
    platmod_vector_block_t origin;
    platmod_vector_block_t direction;
    platmod_scalar_block_t pupil_diameter;
    platmod_point_block_t pupil_position;
    platmod_point_block_t position_guide;
    uint32_t eye_openness_valid; // any value but 0 counts
    uint32_t eye_closed;         // any value but 0 counts
};
static_assert(sizeof(platmod_advanced_wearable_eye_t) == 18 * 4);

struct platmod_wearable_advanced_t {
    int64_t timestamp_us;
    platmod_advanced_wearable_eye_t left;
    platmod_advanced_wearable_eye_t right;
    platmod_wearable_combined_t combined;
};

// What the retrieval commands hand over; the bytes live only during the call.
struct platmod_diagnostic_image_t {
    uint64_t size;
    const void* data;
    char type[16];
};
struct platmod_diagnostic_image_list_t {
    int32_t count;
    const platmod_diagnostic_image_t* items;
};

inline constexpr uint32_t platmod_log_name_bytes = 256;

struct platmod_log_file_t {
    char name[platmod_log_name_bytes];
    const void* data;
    uint64_t size;
};
struct platmod_log_file_list_t {
    int32_t count;
    const platmod_log_file_t* items;
};

// The legacy-only deliveries use the public records unchanged.
using platmod_gaze_raw_t = zorva_gaze_raw_t;
using platmod_foveated_gaze_point_t = zorva_foveated_gaze_point_t;
using platmod_image_t = zorva_image_t;
using platmod_clean_ir_image_t = zorva_clean_ir_image_t;
using platmod_notification_t = zorva_notification_t;

// --- Callbacks ----------------------------------------------------------------------------------------------------

using platmod_value_fn = void (*)(uint32_t value, void* user);
using platmod_display_area_fn = void (*)(const platmod_display_area_t* area, void* user);
using platmod_track_box_fn = void (*)(const platmod_track_box_t* box, void* user);
using platmod_head_pose_fn = void (*)(const platmod_head_pose_t* record, void* user);
using platmod_gaze_point_fn = void (*)(const platmod_gaze_point_t* record, void* user);
using platmod_advanced_gaze_fn = void (*)(const platmod_advanced_gaze_t* record, void* user);
using platmod_eye_pair_fn = void (*)(const platmod_eye_pair_t* record, void* user);
using platmod_user_presence_fn = void (*)(const platmod_user_presence_t* record, void* user);
using platmod_wearable_fn = void (*)(const platmod_wearable_t* record, void* user);
using platmod_custom_data_fn = void (*)(const platmod_custom_data_t* record, void* user);
using platmod_image_collection_fn = void (*)(const platmod_image_collection_t* record, void* user);
using platmod_diagnostics_image_fn = void (*)(const platmod_diagnostics_image_t* record, void* user);
using platmod_frequency_fn = void (*)(float frequency_hz, void* user);
using platmod_low_frequency_head_fn = void (*)(const platmod_low_frequency_head_t* record, void* user);
using platmod_multiple_faces_position_fn = void (*)(const platmod_multiple_faces_position_t* record, void* user);
using platmod_wearable_limited_image_fn = void (*)(const platmod_wearable_limited_image_t* record, void* user);
using platmod_wearable_foveated_gaze_fn = void (*)(const platmod_wearable_foveated_gaze_t* record, void* user);
using platmod_secondary_camera_image_fn = void (*)(const platmod_secondary_camera_image_t* record, void* user);
using platmod_wearable_consumer_fn = void (*)(const platmod_wearable_consumer_t* record, void* user);
using platmod_wearable_advanced_fn = void (*)(const platmod_wearable_advanced_t* record, void* user);
// The face id state comes with its value; the parameters alone.
using platmod_face_id_state_fn = void (*)(uint32_t state, const uint32_t* value, void* user);
using platmod_face_id_parameters_fn = void (*)(const uint32_t* value, void* user);
using platmod_display_id_fn = void (*)(const char* text, void* user); // 256 bytes
using platmod_diagnostic_images_fn = void (*)(const platmod_diagnostic_image_list_t* list, void* user);
using platmod_log_files_fn = void (*)(const platmod_log_file_list_t* list, void* user);
// The reply of a custom command and the calibration blob; `data` lives only during the call.
using platmod_block_fn = void (*)(const void* data, uint64_t size, void* user);

// Any slot's function, stored as the one type and called as the type its slot holds.
using platmod_any_fn = void (*)();

struct platmod_callback_slot_t {
    platmod_any_fn callback; // null: the slot is free
    void* user;
};

// --- Host interface -------------------------------------------------------------------------------------------

struct platmod_t;
struct platmod_device_description_t;

// The host's block; copied by platmod_start and never called: the module logs through the API object.
struct platmod_host_callbacks_t {
    void (*log)(uint32_t level, const char* text, void* user); // must not be null
    void (*records_query)(void* user, platmod_any_fn callback, void* callback_user);
    void* user;
};

using platmod_device_change_fn = void (*)(platmod_t* module, uint64_t device_handle,
                                          const platmod_device_description_t* description, void* user);

struct platmod_device_change_t {
    platmod_device_change_fn fn;
    void* user;
};

struct platmod_create_params_t {
    zorva_api_t* api; // logs, allocator of the services client
    custom_alloc allocator;
    const char* url;       // "zorva-ztp://" or "vek-tcp://", under 256 characters
    const char* device_id; // under 256 characters
    void* memory;          // 8-aligned, platmod_memory_bytes at least (platmod_device_block_bytes always is)
    uint64_t memory_size;
};

// --- Device description ---------------------------------------------------------------------------------------

enum platmod_property_id : uint32_t {
    PLATMOD_PROPERTY_DISPLAY_AREA = 0,
    PLATMOD_PROPERTY_TRACK_BOX = 1,
    PLATMOD_PROPERTY_DEVICE_PAUSED = 2,
    PLATMOD_PROPERTY_DEVICE_NAME = 3,
    PLATMOD_PROPERTY_LENS_CONFIGURATION = 4,
    PLATMOD_PROPERTY_CALIBRATION_ACTIVE = 5,
    PLATMOD_PROPERTY_CALIBRATION_ID = 6,
    PLATMOD_PROPERTY_REMOTE_WAKE_ACTIVE = 7,
    PLATMOD_PROPERTY_POWER_SAVE_ACTIVE = 8,
    PLATMOD_PROPERTY_OUTPUT_FREQUENCY = 9,
    PLATMOD_PROPERTY_HARDWARE_CONFIGURATION = 10,
    PLATMOD_PROPERTY_ENABLED_EYE = 11,
    PLATMOD_PROPERTY_FACE_ID_STATE = 12,
    PLATMOD_PROPERTY_FACE_ID_PARAMETERS = 13,
    PLATMOD_PROPERTY_EXCLUSIVE_MODE = 14,
    PLATMOD_PROPERTY_DISPLAY_ID = 16,
    PLATMOD_PROPERTY_CALIBRATION_STIMULUS_POINTS = 17,
};

enum platmod_stream_id : uint32_t {
    PLATMOD_STREAM_CUSTOM = 0,
    PLATMOD_STREAM_HEAD_POSE = 1,
    PLATMOD_STREAM_LOW_FREQUENCY_HEAD_POSITION = 2,
    PLATMOD_STREAM_LOW_FREQUENCY_HEAD_ROTATION = 3,
    PLATMOD_STREAM_GAZE_POINT = 4,
    PLATMOD_STREAM_GAZE_ORIGIN = 5,
    PLATMOD_STREAM_EYE_POSITION_NORMALIZED = 6,
    PLATMOD_STREAM_ADVANCED_GAZE = 7,
    PLATMOD_STREAM_USER_PRESENCE = 8,
    PLATMOD_STREAM_WEARABLE_PUPIL_DIAMETER = 9,
    PLATMOD_STREAM_WEARABLE_PUPIL_POSITION = 10,
    PLATMOD_STREAM_WEARABLE_EYE_OPENNESS = 11,
    PLATMOD_STREAM_WEARABLE_3D_GAZE_PER_EYE = 12,
    PLATMOD_STREAM_WEARABLE_3D_GAZE_COMBINED = 13,
    PLATMOD_STREAM_IMAGE_COLLECTION = 14,
    PLATMOD_STREAM_MULTIPLE_FACES = 15,
    PLATMOD_STREAM_USER_POSITION_GUIDE_XY = 16,
    PLATMOD_STREAM_USER_POSITION_GUIDE_Z = 17,
    PLATMOD_STREAM_WEARABLE_LIMITED_IMAGE = 18,
    PLATMOD_STREAM_DIAGNOSTICS_IMAGE = 19,
    PLATMOD_STREAM_WEARABLE_FOVEATED_GAZE = 20,
};

enum platmod_compound_stream_id : uint32_t {
    PLATMOD_COMPOUND_STREAM_WEARABLE = 0,
};

enum platmod_command_id : uint32_t {
    PLATMOD_COMMAND_CALIBRATION_RETRIEVE = 0,
    PLATMOD_COMMAND_CALIBRATION_APPLY = 1,
    PLATMOD_COMMAND_CALIBRATION_CLEAR = 2,
    PLATMOD_COMMAND_CALIBRATION_START = 3,
    PLATMOD_COMMAND_CALIBRATION_STOP = 4,
    PLATMOD_COMMAND_CALIBRATION_COLLECT_DATA_2D = 5,
    PLATMOD_COMMAND_CALIBRATION_DISCARD_DATA_2D = 6,
    PLATMOD_COMMAND_CALIBRATION_COLLECT_DATA_3D = 7,
    PLATMOD_COMMAND_CALIBRATION_DISCARD_DATA_3D = 8,
    PLATMOD_COMMAND_CALIBRATION_COMPUTE_AND_APPLY = 9,
    PLATMOD_COMMAND_CUSTOM_COMMAND = 10,
    PLATMOD_COMMAND_TIMESTAMP = 11,
    PLATMOD_COMMAND_DIAGNOSTIC_IMAGES_RETRIEVE = 14,
    PLATMOD_COMMAND_LOG_FILES_RETRIEVE = 15,
    PLATMOD_COMMAND_FACE_ID_ENROLL_CLEAR = 16,
    PLATMOD_COMMAND_FACE_ID_ENROLL = 17,
};

inline constexpr int32_t platmod_id_list_max = 256;
inline constexpr int32_t platmod_compound_members_max = 32;

struct platmod_id_list_t {
    uint32_t ids[platmod_id_list_max];
    int32_t count;
};

struct platmod_compound_stream_entry_t {
    uint32_t compound_stream_id;
    uint32_t stream_ids[platmod_compound_members_max];
    int32_t count;
};

inline constexpr uint32_t platmod_text_bytes = 256;
inline constexpr uint32_t platmod_short_text_bytes = 128;

struct platmod_device_description_t {
    uint32_t change_kind;        // 0: present; anything else: removed
    uint32_t firmware_upgrading; // 0
    char device_id[platmod_text_bytes];
    uint32_t lists_valid; // 1
    platmod_id_list_t readable_properties;
    platmod_id_list_t writable_properties;
    platmod_id_list_t subscribable_properties;
    platmod_id_list_t enumerable_properties;
    platmod_id_list_t streams;
    platmod_id_list_t commands;
    platmod_compound_stream_entry_t compound_streams[platmod_id_list_max];
    int32_t compound_stream_count;
    uint32_t identity_valid; // 1
    char identity_1[platmod_text_bytes];
    char identity_2[platmod_text_bytes];
    char generation[platmod_text_bytes];
    char identity_4[platmod_text_bytes + platmod_short_text_bytes];
    char property_text_1[platmod_text_bytes];
    char reserved_texts[4][platmod_short_text_bytes];
    char property_text_2[platmod_short_text_bytes];
    char property_text_3[platmod_short_text_bytes];
    uint32_t geometry_valid;
    platmod_geometry_mounting_t geometry_mounting;
};

// The block the device core allocates for an instance; platmod_instance.h asserts that one fits.
inline constexpr uint64_t platmod_device_block_bytes = 245760;
