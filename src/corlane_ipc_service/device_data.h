#pragma once
// The module's data callbacks: each turns one module record into a package in a pool message and queues it for
// the subscribers. The device is every callback's user; a NULL user or record does nothing.

#include <cstdint>

#include "legacy_ztp/platmod/platmod_types.h"

void gaze_point_callback(const platmod_gaze_point_t* record, void* user);
void gaze_origin_callback(const platmod_eye_pair_t* record, void* user);
void eye_position_normalized_callback(const platmod_eye_pair_t* record, void* user);
void head_pose_callback(const platmod_head_pose_t* record, void* user);
void low_frequency_head_position_callback(const platmod_low_frequency_head_t* record, void* user);
void low_frequency_head_rotation_callback(const platmod_low_frequency_head_t* record, void* user);
void advanced_gaze_callback(const platmod_advanced_gaze_t* record, void* user);
void multiple_faces_position_callback(const platmod_multiple_faces_position_t* record, void* user);
void custom_callback(const platmod_custom_data_t* record, void* user);
void image_collection_callback(const platmod_image_collection_t* record, void* user);
void wearable_limited_image_callback(const platmod_wearable_limited_image_t* record, void* user);
void wearable_foveated_callback(const platmod_wearable_foveated_gaze_t* record, void* user);
void diagnostics_image_callback(const platmod_diagnostics_image_t* record, void* user);
void secondary_camera_image_callback(const platmod_secondary_camera_image_t* record, void* user);
void wearable_callback(const platmod_wearable_t* record, void* user);
void user_position_guide_callback(const platmod_user_position_guide_t* record, void* user);
void wearable_consumer_callback(const platmod_wearable_consumer_t* record, void* user);
void wearable_advanced_callback(const platmod_wearable_advanced_t* record, void* user);
void user_presence_callback(const platmod_user_presence_t* record, void* user);
void display_area_changed_callback(const platmod_display_area_t* area, void* user);
void track_box_combined_gaze_callback(const platmod_track_box_t* box, void* user);
void power_save_active_callback(uint32_t value, void* user);
void device_paused_changed_callback(uint32_t value, void* user);
void exclusive_mode_callback(uint32_t value, void* user);
void calibration_id_callback(uint32_t value, void* user);
void calibration_active_callback(uint32_t value, void* user);
void enabled_eye_callback(uint32_t value, void* user);
void face_id_state_callback(uint32_t state, const uint32_t* value, void* user);
void face_id_parameters_callback(const uint32_t* value, void* user);
// `text` is the module's 256-byte display id.
void display_id_callback(const char* text, void* user);
