#pragma once
// Decoded stream and compound-stream records: one sample of one stream, or of a bundle of wearable streams.
// Timestamps are microseconds of the device's clock; booleans are 0 or 1; counts say how many entries of an array
// are valid.

#include <cstdint>

#include "corlane_protocol/clp_blob.h"

struct clp_custom_stream_record {
    uint32_t custom_stream_id;
    clp_blob data;
};

struct clp_headpose_record {
    int64_t timestamp_us;
    uint8_t position_valid;
    float position[3];
    uint8_t rotation_valid[3];
    float rotation[3];
};

struct clp_gaze_point_record {
    int64_t timestamp_us;
    uint8_t valid;
    float point[2];
};

// Gaze origin, normalized eye position and the user position guide share one layout.
struct clp_eye_pair_record {
    int64_t timestamp_us;
    uint8_t left_valid;
    float left[3];
    uint8_t right_valid;
    float right[3];
};

struct clp_advanced_gaze_eye {
    uint8_t origin_valid;
    float origin_and_position[6]; // gaze origin x, y, z, then normalized eye position x, y, z
    uint8_t gaze_point_valid;
    float gaze_points[5]; // the 3D and the 2D gaze point
    uint8_t eyeball_centre_valid;
    float eyeball_centre[3];
    uint8_t pupil_diameter_valid;
    float pupil_diameter;
};

struct clp_advanced_gaze_record {
    int64_t timestamp_us;
    clp_advanced_gaze_eye left;
    clp_advanced_gaze_eye right;
};

inline constexpr int32_t clp_image_collection_images_max = 10;
inline constexpr int32_t clp_image_collection_regions_max = 64;

struct clp_image_collection_record {
    int64_t timestamp_us;
    uint32_t header[6];
    int32_t image_count;
    uint32_t images[clp_image_collection_images_max][9];
    uint32_t info[5];
    int32_t region_count;
    uint32_t regions[clp_image_collection_regions_max][4];
    clp_blob pixels; // of the whole collection
};

// Low-frequency head position and head rotation share one layout.
struct clp_low_frequency_head_record {
    int64_t timestamp_us;
    uint8_t valid;
    float value[3];
};

inline constexpr int32_t clp_multiple_faces_max = 64;

struct clp_multiple_faces_record {
    int64_t timestamp_us;
    int32_t count;
    float positions[clp_multiple_faces_max][3];
};

struct clp_limited_image {
    uint32_t words[2];
    clp_blob data;
};

struct clp_wearable_limited_image_record {
    int64_t timestamp_us;
    uint32_t word;
    clp_limited_image images[2];
};

struct clp_wearable_foveated_record {
    int64_t timestamp_us;
    uint32_t values[11]; // tracking state, six values, a point x, y, z, one more value
};

inline constexpr int32_t clp_diagnostics_regions_max = 4;

struct clp_diagnostics_image_record {
    int64_t timestamp_us;
    uint32_t first_word;
    uint32_t second_word;
    int32_t region_count;
    uint32_t regions[clp_diagnostics_regions_max][7];
    uint32_t image_type; // 1, 2 or 3
    clp_blob image;
};

struct clp_secondary_camera_image_record {
    int64_t timestamp_us;
    uint32_t values[4];
    clp_blob image;
};

// The record of a stream package, by CLP_STREAM_ENUM_* id. Streams without a member here travel only inside
// compound packages.
union clp_stream_record {
    clp_custom_stream_record custom;
    clp_headpose_record headpose;
    clp_gaze_point_record gaze_point;
    clp_eye_pair_record gaze_origin;
    clp_eye_pair_record eye_position_normalized;
    clp_advanced_gaze_record advanced_gaze;
    clp_image_collection_record image_collection;
    clp_low_frequency_head_record low_frequency_head_position;
    clp_low_frequency_head_record low_frequency_head_rotation;
    clp_multiple_faces_record multiple_faces_position;
    clp_wearable_limited_image_record wearable_limited_image;
    clp_wearable_foveated_record wearable_foveated;
    clp_diagnostics_image_record diagnostics_image;
    clp_secondary_camera_image_record secondary_camera_image;
};

struct clp_wearable_eye {
    uint8_t origin_valid;
    float origin[3];
    uint8_t direction_valid;
    float direction[3];
    uint8_t pupil_diameter_valid;
    float pupil_diameter;
    uint8_t eye_openness_valid;
    float eye_openness;
    uint8_t pupil_position_valid;
    float pupil_position[2];
    uint8_t position_guide_valid;
    float position_guide[2];
};

inline constexpr int32_t clp_tracking_improvements_max = 10;

struct clp_wearable_record {
    int64_t timestamp_us;
    uint32_t header[2];
    clp_wearable_eye left;
    clp_wearable_eye right;
    uint8_t combined_origin_valid;
    float combined_origin[3];
    uint8_t combined_direction_valid;
    float combined_direction[3];
    uint32_t tracking_improvements[clp_tracking_improvements_max];
    int32_t tracking_improvement_count;
    uint8_t convergence_distance_valid;
    float convergence_distance;
    uint8_t improve_user_position;
    uint8_t increase_eye_relief;
};

struct clp_consumer_eye {
    uint8_t pupil_position_valid;
    float pupil_position[2];
    uint8_t position_guide_valid;
    float position_guide[2];
    uint8_t eye_openness_valid;
    uint8_t eye_closed;
};

struct clp_wearable_consumer_record {
    int64_t timestamp_us;
    clp_consumer_eye left;
    clp_consumer_eye right;
    uint8_t combined_origin_valid;
    float combined_origin[3];
    uint8_t combined_direction_valid;
    float combined_direction[3];
    uint8_t convergence_distance_valid;
    float convergence_distance;
    uint8_t improve_user_position;
    uint8_t increase_eye_relief;
};

struct clp_advanced_wearable_eye {
    uint8_t origin_valid;
    float origin[3];
    uint8_t direction_valid;
    float direction[3];
    uint8_t pupil_diameter_valid;
    float pupil_diameter;
    uint8_t pupil_position_valid;
    float pupil_position[2];
    uint8_t position_guide_valid;
    float position_guide[2];
    uint8_t eye_openness_valid;
    uint8_t eye_closed;
};

struct clp_wearable_advanced_record {
    int64_t timestamp_us;
    clp_advanced_wearable_eye left;
    clp_advanced_wearable_eye right;
    uint8_t combined_origin_valid;
    float combined_origin[3];
    uint8_t combined_direction_valid;
    float combined_direction[3];
    uint8_t convergence_distance_valid;
    float convergence_distance;
    uint8_t improve_user_position;
    uint8_t increase_eye_relief;
};

// The record of a compound stream package, by CLP_COMPOUND_STREAM_ENUM_* id.
union clp_compound_stream_record {
    clp_wearable_record wearable;
    clp_eye_pair_record user_position_guide_xyz;
    clp_wearable_consumer_record wearable_consumer;
    clp_wearable_advanced_record wearable_advanced;
};
