#pragma once
// Decoded property values, one union member per CLP_PROPERTY_ENUM_* id. They travel in notifications, set
// requests, get responses and the response to a notification start.

#include <cstdint>

#include "corlane_protocol/clp_enums.h"

inline constexpr int32_t clp_hardware_cameras_max = 2;
inline constexpr int32_t clp_hardware_camera_values_max = 64;
inline constexpr int32_t clp_hardware_list_max = 40;
inline constexpr int32_t clp_stimulus_points_max = 32;
inline constexpr uint32_t clp_property_text_size = 256;

struct clp_user_presence {
    int64_t timestamp_us;
    uint32_t status;
};

// The values of a camera are opaque to the library; they are named by position.
struct clp_hardware_camera {
    uint32_t words_1[3];
    uint64_t values_1[18];
    uint32_t words_2[3];
    int32_t value_count;
    uint64_t values[clp_hardware_camera_values_max];
    uint64_t values_2[7];
};

struct clp_hardware_configuration {
    int32_t camera_count;
    clp_hardware_camera cameras[clp_hardware_cameras_max];
    int32_t list_count;
    uint64_t list[clp_hardware_list_max][3];
    uint32_t trailing_value;
};

struct clp_face_id_state {
    uint32_t state;
    uint32_t value;
};

struct clp_stimulus_points {
    int32_t count;
    uint32_t points[clp_stimulus_points_max][9];
};

union clp_property_value {
    float display_area[9]; // top left, top right, bottom left corner; x, y, z each
    uint8_t power_save_active;
    uint8_t remote_wake_active;
    uint8_t device_paused;
    uint8_t exclusive_mode;
    uint32_t calibration_id;
    uint8_t calibration_active;
    char device_name[clp_property_text_size];
    float advanced_gaze_output_frequency;
    float lens_configuration[6];
    clp_user_presence user_presence;
    clp_hardware_configuration hardware_configuration;
    clp_face_id_state face_id_state;
    uint32_t face_id_parameters;
    float track_box_combined_gaze[24]; // eight corner points, x, y, z each
    uint32_t enabled_eye;
    uint32_t field_of_use;
    char display_id[clp_property_text_size];
    clp_stimulus_points calibration_stimulus_points;
};

// The member that holds each flag property's value.
struct clp_flag_member {
    uint32_t property;
    uint8_t clp_property_value::*member;
};
inline constexpr clp_flag_member clp_flag_members[] = {
    {CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE, &clp_property_value::power_save_active},
    {CLP_PROPERTY_ENUM_REMOTE_WAKE_ACTIVE, &clp_property_value::remote_wake_active},
    {CLP_PROPERTY_ENUM_DEVICE_PAUSED, &clp_property_value::device_paused},
    {CLP_PROPERTY_ENUM_EXCLUSIVE_MODE, &clp_property_value::exclusive_mode},
    {CLP_PROPERTY_ENUM_CALIBRATION_ACTIVE, &clp_property_value::calibration_active},
};
[[nodiscard]] constexpr bool clp_is_flag(uint32_t property) {
    for (const clp_flag_member& flag : clp_flag_members) {
        if (flag.property == property) return true;
    }
    return false;
}
// The flag property's member; NULL for a property that is no flag.
[[nodiscard]] constexpr uint8_t clp_property_value::*clp_flag_of(uint32_t property) {
    for (const clp_flag_member& flag : clp_flag_members) {
        if (flag.property == property) return flag.member;
    }
    return nullptr;
}

inline constexpr int32_t clp_enumeration_values_max = 32;

// The values of an enumerable property, as a response lists them: for ADVANCED_GAZE_OUTPUT_FREQUENCY the bits of
// one float frequency each.
struct clp_enumeration_values {
    uint32_t values[clp_enumeration_values_max];
    int32_t count;
};
