// Every operation of the module that the fake module does not script answers NOT_SUPPORTED and records
// its call; the subscriptions whose callback comes untyped are kept instead, for the test to call.

#include "fake_module.h"

uint32_t platmod_stream_head_pose_subscribe(platmod_t*, uint64_t, platmod_head_pose_fn, void*) {
    return fake_module_refuse("platmod_stream_head_pose_subscribe");
}
uint32_t platmod_stream_head_pose_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_stream_head_pose_unsubscribe");
}
uint32_t platmod_stream_advanced_gaze_subscribe(platmod_t*, uint64_t, platmod_advanced_gaze_fn, void*) {
    return fake_module_refuse("platmod_stream_advanced_gaze_subscribe");
}
uint32_t platmod_stream_advanced_gaze_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_stream_advanced_gaze_unsubscribe");
}
uint32_t platmod_stream_gaze_origin_subscribe(platmod_t*, uint64_t, platmod_eye_pair_fn, void*) {
    return fake_module_refuse("platmod_stream_gaze_origin_subscribe");
}
uint32_t platmod_stream_gaze_origin_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_stream_gaze_origin_unsubscribe");
}
uint32_t platmod_stream_eye_position_normalized_subscribe(platmod_t*, uint64_t, platmod_eye_pair_fn, void*) {
    return fake_module_refuse("platmod_stream_eye_position_normalized_subscribe");
}
uint32_t platmod_stream_eye_position_normalized_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_stream_eye_position_normalized_unsubscribe");
}
uint32_t platmod_compound_stream_wearable_subscribe(platmod_t*, uint64_t, platmod_wearable_fn, void*) {
    return fake_module_refuse("platmod_compound_stream_wearable_subscribe");
}
uint32_t platmod_compound_stream_wearable_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_compound_stream_wearable_unsubscribe");
}
uint32_t platmod_stream_custom_subscribe(platmod_t*, uint64_t, uint32_t, platmod_custom_data_fn, void*) {
    return fake_module_refuse("platmod_stream_custom_subscribe");
}
uint32_t platmod_stream_custom_unsubscribe(platmod_t*, uint64_t, uint32_t) {
    return fake_module_refuse("platmod_stream_custom_unsubscribe");
}
uint32_t platmod_stream_image_collection_subscribe(platmod_t*, uint64_t, platmod_image_collection_fn, void*) {
    return fake_module_refuse("platmod_stream_image_collection_subscribe");
}
uint32_t platmod_stream_image_collection_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_stream_image_collection_unsubscribe");
}
uint32_t platmod_stream_diagnostics_image_subscribe(platmod_t*, uint64_t, platmod_diagnostics_image_fn, void*) {
    return fake_module_refuse("platmod_stream_diagnostics_image_subscribe");
}
uint32_t platmod_stream_diagnostics_image_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_stream_diagnostics_image_unsubscribe");
}
uint32_t platmod_stream_secondary_camera_image_subscribe(platmod_t*, uint64_t, platmod_any_fn fn, void* user) {
    return fake_module_keep("platmod_stream_secondary_camera_image_subscribe", fn, user);
}
uint32_t platmod_stream_secondary_camera_image_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_stream_secondary_camera_image_unsubscribe");
}
uint32_t platmod_stream_wearable_foveated_gaze_subscribe(platmod_t*, uint64_t, platmod_any_fn fn, void* user) {
    return fake_module_keep("platmod_stream_wearable_foveated_gaze_subscribe", fn, user);
}
uint32_t platmod_stream_wearable_foveated_gaze_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_stream_wearable_foveated_gaze_unsubscribe");
}
uint32_t platmod_stream_wearable_limited_image_subscribe(platmod_t*, uint64_t, platmod_any_fn fn, void* user) {
    return fake_module_keep("platmod_stream_wearable_limited_image_subscribe", fn, user);
}
uint32_t platmod_stream_wearable_limited_image_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_stream_wearable_limited_image_unsubscribe");
}
uint32_t platmod_stream_multiple_faces_position_subscribe(platmod_t*, uint64_t, platmod_any_fn fn, void* user) {
    return fake_module_keep("platmod_stream_multiple_faces_position_subscribe", fn, user);
}
uint32_t platmod_stream_multiple_faces_position_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_stream_multiple_faces_position_unsubscribe");
}
uint32_t platmod_stream_low_freq_head_position_subscribe(platmod_t*, uint64_t, platmod_any_fn fn, void* user) {
    return fake_module_keep("platmod_stream_low_freq_head_position_subscribe", fn, user);
}
uint32_t platmod_stream_low_freq_head_position_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_stream_low_freq_head_position_unsubscribe");
}
uint32_t platmod_stream_low_freq_head_rotation_subscribe(platmod_t*, uint64_t, platmod_any_fn fn, void* user) {
    return fake_module_keep("platmod_stream_low_freq_head_rotation_subscribe", fn, user);
}
uint32_t platmod_stream_low_freq_head_rotation_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_stream_low_freq_head_rotation_unsubscribe");
}
uint32_t platmod_compound_stream_user_position_guide_subscribe(platmod_t*, uint64_t, platmod_any_fn fn, void* user) {
    return fake_module_keep("platmod_compound_stream_user_position_guide_subscribe", fn, user);
}
uint32_t platmod_compound_stream_user_position_guide_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_compound_stream_user_position_guide_unsubscribe");
}
uint32_t platmod_compound_stream_wearable_consumer_subscribe(platmod_t*, uint64_t, platmod_any_fn fn, void* user) {
    return fake_module_keep("platmod_compound_stream_wearable_consumer_subscribe", fn, user);
}
uint32_t platmod_compound_stream_wearable_consumer_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_compound_stream_wearable_consumer_unsubscribe");
}
uint32_t platmod_compound_stream_wearable_advanced_subscribe(platmod_t*, uint64_t, platmod_any_fn fn, void* user) {
    return fake_module_keep("platmod_compound_stream_wearable_advanced_subscribe", fn, user);
}
uint32_t platmod_compound_stream_wearable_advanced_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_compound_stream_wearable_advanced_unsubscribe");
}
uint32_t platmod_property_display_area_get(platmod_t*, uint64_t, platmod_display_area_t*) {
    return fake_module_refuse("platmod_property_display_area_get");
}
uint32_t platmod_property_display_area_set(platmod_t*, uint64_t, const platmod_display_area_t*) {
    return fake_module_refuse("platmod_property_display_area_set");
}
uint32_t platmod_property_display_area_subscribe(platmod_t*, uint64_t, platmod_display_area_fn, void*) {
    return fake_module_refuse("platmod_property_display_area_subscribe");
}
uint32_t platmod_property_display_area_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_property_display_area_unsubscribe");
}
uint32_t platmod_property_track_box_get(platmod_t*, uint64_t, platmod_track_box_t*) {
    return fake_module_refuse("platmod_property_track_box_get");
}
uint32_t platmod_property_track_box_subscribe(platmod_t*, uint64_t, platmod_track_box_fn, void*) {
    return fake_module_refuse("platmod_property_track_box_subscribe");
}
uint32_t platmod_property_track_box_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_property_track_box_unsubscribe");
}
uint32_t platmod_property_lens_configuration_get(platmod_t*, uint64_t, float*) {
    return fake_module_refuse("platmod_property_lens_configuration_get");
}
uint32_t platmod_property_lens_configuration_set(platmod_t*, uint64_t, const float*) {
    return fake_module_refuse("platmod_property_lens_configuration_set");
}
uint32_t platmod_property_device_name_get(platmod_t*, uint64_t, char*) {
    return fake_module_refuse("platmod_property_device_name_get");
}
uint32_t platmod_property_device_name_set(platmod_t*, uint64_t, const char*) {
    return fake_module_refuse("platmod_property_device_name_set");
}
uint32_t platmod_property_device_paused_get(platmod_t*, uint64_t, uint32_t*) {
    return fake_module_refuse("platmod_property_device_paused_get");
}
uint32_t platmod_property_device_paused_set(platmod_t*, uint64_t, uint32_t) {
    return fake_module_refuse("platmod_property_device_paused_set");
}
uint32_t platmod_property_exclusive_mode_get(platmod_t*, uint64_t, uint32_t*) {
    return fake_module_refuse("platmod_property_exclusive_mode_get");
}
uint32_t platmod_property_exclusive_mode_subscribe(platmod_t*, uint64_t, platmod_value_fn, void*) {
    return fake_module_refuse("platmod_property_exclusive_mode_subscribe");
}
uint32_t platmod_property_exclusive_mode_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_property_exclusive_mode_unsubscribe");
}
uint32_t platmod_property_calibration_active_get(platmod_t*, uint64_t, uint32_t*) {
    return fake_module_refuse("platmod_property_calibration_active_get");
}
uint32_t platmod_property_calibration_active_subscribe(platmod_t*, uint64_t, platmod_value_fn, void*) {
    return fake_module_refuse("platmod_property_calibration_active_subscribe");
}
uint32_t platmod_property_calibration_active_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_property_calibration_active_unsubscribe");
}
uint32_t platmod_property_calibration_id_get(platmod_t*, uint64_t, uint32_t*) {
    return fake_module_refuse("platmod_property_calibration_id_get");
}
uint32_t platmod_property_calibration_id_subscribe(platmod_t*, uint64_t, platmod_value_fn, void*) {
    return fake_module_refuse("platmod_property_calibration_id_subscribe");
}
uint32_t platmod_property_calibration_id_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_property_calibration_id_unsubscribe");
}
uint32_t platmod_property_advanced_gaze_output_frequency_enumerate(platmod_t*, uint64_t, platmod_frequency_fn, void*) {
    return fake_module_refuse("platmod_property_advanced_gaze_output_frequency_enumerate");
}
uint32_t platmod_property_advanced_gaze_output_frequency_get(platmod_t*, uint64_t, float*) {
    return fake_module_refuse("platmod_property_advanced_gaze_output_frequency_get");
}
uint32_t platmod_property_advanced_gaze_output_frequency_set(platmod_t*, uint64_t, float) {
    return fake_module_refuse("platmod_property_advanced_gaze_output_frequency_set");
}
uint32_t platmod_property_power_save_active_get(platmod_t*, uint64_t, uint32_t*) {
    return fake_module_refuse("platmod_property_power_save_active_get");
}
uint32_t platmod_property_power_save_active_set(platmod_t*, uint64_t, uint32_t) {
    return fake_module_refuse("platmod_property_power_save_active_set");
}
uint32_t platmod_property_power_save_active_subscribe(platmod_t*, uint64_t, platmod_value_fn, void*) {
    return fake_module_refuse("platmod_property_power_save_active_subscribe");
}
uint32_t platmod_property_power_save_active_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_property_power_save_active_unsubscribe");
}
uint32_t platmod_property_remote_wake_active_get(platmod_t*, uint64_t, uint32_t*) {
    return fake_module_refuse("platmod_property_remote_wake_active_get");
}
uint32_t platmod_property_remote_wake_active_set(platmod_t*, uint64_t, uint32_t) {
    return fake_module_refuse("platmod_property_remote_wake_active_set");
}
uint32_t platmod_property_enabled_eye_subscribe(platmod_t*, uint64_t, platmod_value_fn, void*) {
    return fake_module_refuse("platmod_property_enabled_eye_subscribe");
}
uint32_t platmod_property_enabled_eye_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_property_enabled_eye_unsubscribe");
}
uint32_t platmod_property_face_id_state_subscribe(platmod_t*, uint64_t, platmod_any_fn fn, void* user) {
    return fake_module_keep("platmod_property_face_id_state_subscribe", fn, user);
}
uint32_t platmod_property_face_id_state_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_property_face_id_state_unsubscribe");
}
uint32_t platmod_property_face_id_parameters_set(platmod_t*, uint64_t, const uint32_t*) {
    return fake_module_refuse("platmod_property_face_id_parameters_set");
}
uint32_t platmod_property_face_id_parameters_subscribe(platmod_t*, uint64_t, platmod_any_fn fn, void* user) {
    return fake_module_keep("platmod_property_face_id_parameters_subscribe", fn, user);
}
uint32_t platmod_property_face_id_parameters_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_property_face_id_parameters_unsubscribe");
}
uint32_t platmod_property_display_id_get(platmod_t*, uint64_t, char*) {
    return fake_module_refuse("platmod_property_display_id_get");
}
uint32_t platmod_property_display_id_set(platmod_t*, uint64_t, const char*) {
    return fake_module_refuse("platmod_property_display_id_set");
}
uint32_t platmod_property_display_id_subscribe(platmod_t*, uint64_t, platmod_any_fn fn, void* user) {
    return fake_module_keep("platmod_property_display_id_subscribe", fn, user);
}
uint32_t platmod_property_display_id_unsubscribe(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_property_display_id_unsubscribe");
}
uint32_t platmod_command_calibration_clear(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_command_calibration_clear");
}
uint32_t platmod_command_calibration_collect_data_2d(platmod_t*, uint64_t, float, float) {
    return fake_module_refuse("platmod_command_calibration_collect_data_2d");
}
uint32_t platmod_command_calibration_discard_data_2d(platmod_t*, uint64_t, float, float) {
    return fake_module_refuse("platmod_command_calibration_discard_data_2d");
}
uint32_t platmod_command_calibration_collect_data_3d(platmod_t*, uint64_t, float, float, float) {
    return fake_module_refuse("platmod_command_calibration_collect_data_3d");
}
uint32_t platmod_command_calibration_discard_data_3d(platmod_t*, uint64_t, float, float, float) {
    return fake_module_refuse("platmod_command_calibration_discard_data_3d");
}
uint32_t platmod_command_calibration_compute_and_apply(platmod_t*, uint64_t) {
    return fake_module_refuse("platmod_command_calibration_compute_and_apply");
}
uint32_t platmod_command_calibration_apply(platmod_t*, uint64_t, const void*, uint64_t) {
    return fake_module_refuse("platmod_command_calibration_apply");
}
uint32_t platmod_command_face_id_enroll(platmod_t*, uint64_t, const uint32_t*, uint32_t*) {
    return fake_module_refuse("platmod_command_face_id_enroll");
}
uint32_t platmod_command_face_id_enroll_clear(platmod_t*, uint64_t, const uint32_t*) {
    return fake_module_refuse("platmod_command_face_id_enroll_clear");
}
