#pragma once
// The host's operations: streams, properties and commands of the one device. Each takes the instance and the
// device handle (not examined: the module's one device is 0) and returns a platmod_error; every failure is
// logged once through the API object. The host calls them one at a time, on its own thread, on a started
// instance. Tracker requests block the caller (3 s unless said otherwise) and are never made while a module
// mutex is held. A getter writes its output only when it returns 0. A subscribe that calls its new callback at
// once does so before it returns, with the callback mutex held: that callback must not wait for another thread
// that uses the module.

#include "legacy_ztp/platmod/platmod_types.h"

// --- Streams --------------------------------------------------------------------------------------------------
// Subscribe: 5 when the slot is set; 3 when the tracker does not list the stream; a tracker that cannot be
// reached does not fail it (the slot is stored, the restart after a reconnect ends host subscriptions anyway).
// Unsubscribe: 0 also for an empty slot (diagnostics image: 6); the slot is cleared whatever the tracker says.

[[nodiscard]] uint32_t platmod_stream_head_pose_subscribe(platmod_t* p, uint64_t device, platmod_head_pose_fn fn,
                                                          void* user);
[[nodiscard]] uint32_t platmod_stream_head_pose_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_stream_gaze_point_subscribe(platmod_t* p, uint64_t device, platmod_gaze_point_fn fn,
                                                           void* user);
[[nodiscard]] uint32_t platmod_stream_gaze_point_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_stream_advanced_gaze_subscribe(platmod_t* p, uint64_t device,
                                                              platmod_advanced_gaze_fn fn, void* user);
[[nodiscard]] uint32_t platmod_stream_advanced_gaze_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_stream_gaze_origin_subscribe(platmod_t* p, uint64_t device, platmod_eye_pair_fn fn,
                                                            void* user);
[[nodiscard]] uint32_t platmod_stream_gaze_origin_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_stream_eye_position_normalized_subscribe(platmod_t* p, uint64_t device,
                                                                        platmod_eye_pair_fn fn, void* user);
[[nodiscard]] uint32_t platmod_stream_eye_position_normalized_unsubscribe(platmod_t* p, uint64_t device);
// Calls the new callback once with {0, unknown}; the next estimate is delivered whatever it finds.
[[nodiscard]] uint32_t platmod_stream_user_presence_subscribe(platmod_t* p, uint64_t device,
                                                              platmod_user_presence_fn fn, void* user);
[[nodiscard]] uint32_t platmod_stream_user_presence_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_compound_stream_wearable_subscribe(platmod_t* p, uint64_t device, platmod_wearable_fn fn,
                                                                  void* user);
[[nodiscard]] uint32_t platmod_compound_stream_wearable_unsubscribe(platmod_t* p, uint64_t device);
// Only custom stream id 0 exists (3 for another).
[[nodiscard]] uint32_t platmod_stream_custom_subscribe(platmod_t* p, uint64_t device, uint32_t custom_stream_id,
                                                       platmod_custom_data_fn fn, void* user);
[[nodiscard]] uint32_t platmod_stream_custom_unsubscribe(platmod_t* p, uint64_t device, uint32_t custom_stream_id);
[[nodiscard]] uint32_t platmod_stream_image_collection_subscribe(platmod_t* p, uint64_t device,
                                                                 platmod_image_collection_fn fn, void* user);
[[nodiscard]] uint32_t platmod_stream_image_collection_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_stream_diagnostics_image_subscribe(platmod_t* p, uint64_t device,
                                                                  platmod_diagnostics_image_fn fn, void* user);
[[nodiscard]] uint32_t platmod_stream_diagnostics_image_unsubscribe(platmod_t* p, uint64_t device);

// Streams a legacy tracker cannot deliver: 3, nothing stored. Their callbacks come in the untyped form; a module
// that has them calls each as the platmod_*_fn of its record.
[[nodiscard]] uint32_t platmod_stream_secondary_camera_image_subscribe(platmod_t* p, uint64_t device, platmod_any_fn fn,
                                                                       void* user);
[[nodiscard]] uint32_t platmod_stream_secondary_camera_image_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_stream_wearable_foveated_gaze_subscribe(platmod_t* p, uint64_t device, platmod_any_fn fn,
                                                                       void* user);
[[nodiscard]] uint32_t platmod_stream_wearable_foveated_gaze_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_stream_wearable_limited_image_subscribe(platmod_t* p, uint64_t device, platmod_any_fn fn,
                                                                       void* user);
[[nodiscard]] uint32_t platmod_stream_wearable_limited_image_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_stream_multiple_faces_position_subscribe(platmod_t* p, uint64_t device,
                                                                        platmod_any_fn fn, void* user);
[[nodiscard]] uint32_t platmod_stream_multiple_faces_position_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_stream_low_freq_head_position_subscribe(platmod_t* p, uint64_t device, platmod_any_fn fn,
                                                                       void* user);
[[nodiscard]] uint32_t platmod_stream_low_freq_head_position_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_stream_low_freq_head_rotation_subscribe(platmod_t* p, uint64_t device, platmod_any_fn fn,
                                                                       void* user);
[[nodiscard]] uint32_t platmod_stream_low_freq_head_rotation_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_compound_stream_user_position_guide_subscribe(platmod_t* p, uint64_t device,
                                                                             platmod_any_fn fn, void* user);
[[nodiscard]] uint32_t platmod_compound_stream_user_position_guide_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_compound_stream_wearable_consumer_subscribe(platmod_t* p, uint64_t device,
                                                                           platmod_any_fn fn, void* user);
[[nodiscard]] uint32_t platmod_compound_stream_wearable_consumer_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_compound_stream_wearable_advanced_subscribe(platmod_t* p, uint64_t device,
                                                                           platmod_any_fn fn, void* user);
[[nodiscard]] uint32_t platmod_compound_stream_wearable_advanced_unsubscribe(platmod_t* p, uint64_t device);

// --- Properties -----------------------------------------------------------------------------------------------
// State properties (paused, exclusive mode, calibration active and id, power save, remote wake) are answered
// from the state the tracker's status and notifications keep: 3 when the status or the property is unknown.
// Their subscribe calls the new callback once with the cached value, 0 when unknown; later changes arrive
// through platmod_process. Unsubscribe is 0 also for an empty slot (enabled eye: 6).

[[nodiscard]] uint32_t platmod_property_display_area_get(platmod_t* p, uint64_t device, platmod_display_area_t* out);
// The cached area changes when the tracker announces it, not here.
[[nodiscard]] uint32_t platmod_property_display_area_set(platmod_t* p, uint64_t device,
                                                         const platmod_display_area_t* area);
[[nodiscard]] uint32_t platmod_property_display_area_subscribe(platmod_t* p, uint64_t device,
                                                               platmod_display_area_fn fn, void* user);
[[nodiscard]] uint32_t platmod_property_display_area_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_property_track_box_get(platmod_t* p, uint64_t device, platmod_track_box_t* out);
// 2 for a null instance or callback, 5 when set, neither logged. The module keeps no track box, so the new
// callback is called once with 24 zeros, and never again.
[[nodiscard]] uint32_t platmod_property_track_box_subscribe(platmod_t* p, uint64_t device, platmod_track_box_fn fn,
                                                            void* user);
[[nodiscard]] uint32_t platmod_property_track_box_unsubscribe(platmod_t* p, uint64_t device);
// Two points, x, y, z each; 3 below protocol 0x10004, nothing sent.
[[nodiscard]] uint32_t platmod_property_lens_configuration_get(platmod_t* p, uint64_t device, float out[6]);
[[nodiscard]] uint32_t platmod_property_lens_configuration_set(platmod_t* p, uint64_t device, const float lenses[6]);
// out holds 64 bytes; names of at most 63 characters.
[[nodiscard]] uint32_t platmod_property_device_name_get(platmod_t* p, uint64_t device, char* out);
[[nodiscard]] uint32_t platmod_property_device_name_set(platmod_t* p, uint64_t device, const char* name);
[[nodiscard]] uint32_t platmod_property_device_paused_get(platmod_t* p, uint64_t device, uint32_t* out);
// 1 pauses, anything else resumes.
[[nodiscard]] uint32_t platmod_property_device_paused_set(platmod_t* p, uint64_t device, uint32_t value);
[[nodiscard]] uint32_t platmod_property_device_paused_subscribe(platmod_t* p, uint64_t device, platmod_value_fn fn,
                                                                void* user);
[[nodiscard]] uint32_t platmod_property_device_paused_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_property_exclusive_mode_get(platmod_t* p, uint64_t device, uint32_t* out);
[[nodiscard]] uint32_t platmod_property_exclusive_mode_subscribe(platmod_t* p, uint64_t device, platmod_value_fn fn,
                                                                 void* user);
[[nodiscard]] uint32_t platmod_property_exclusive_mode_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_property_calibration_active_get(platmod_t* p, uint64_t device, uint32_t* out);
[[nodiscard]] uint32_t platmod_property_calibration_active_subscribe(platmod_t* p, uint64_t device, platmod_value_fn fn,
                                                                     void* user);
[[nodiscard]] uint32_t platmod_property_calibration_active_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_property_calibration_id_get(platmod_t* p, uint64_t device, uint32_t* out);
[[nodiscard]] uint32_t platmod_property_calibration_id_subscribe(platmod_t* p, uint64_t device, platmod_value_fn fn,
                                                                 void* user);
[[nodiscard]] uint32_t platmod_property_calibration_id_unsubscribe(platmod_t* p, uint64_t device);

// Each distinct frequency once, in the tracker's order (at most 64), before returning.
[[nodiscard]] uint32_t platmod_property_advanced_gaze_output_frequency_enumerate(platmod_t* p, uint64_t device,
                                                                                 platmod_frequency_fn fn, void* user);
[[nodiscard]] uint32_t platmod_property_advanced_gaze_output_frequency_get(platmod_t* p, uint64_t device,
                                                                           float* out_hz);
// Newer trackers take the whole number below the frequency, which must be one they list: 2 otherwise, and for
// a frequency that is not finite or has no whole number in range.
[[nodiscard]] uint32_t platmod_property_advanced_gaze_output_frequency_set(platmod_t* p, uint64_t device,
                                                                           float frequency_hz);
[[nodiscard]] uint32_t platmod_property_power_save_active_get(platmod_t* p, uint64_t device, uint32_t* out);
// 1 activates, anything else deactivates.
[[nodiscard]] uint32_t platmod_property_power_save_active_set(platmod_t* p, uint64_t device, uint32_t value);
[[nodiscard]] uint32_t platmod_property_power_save_active_subscribe(platmod_t* p, uint64_t device, platmod_value_fn fn,
                                                                    void* user);
[[nodiscard]] uint32_t platmod_property_power_save_active_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_property_remote_wake_active_get(platmod_t* p, uint64_t device, uint32_t* out);
// 1 activates, anything else deactivates; a successful set updates the cached value, which no notification does.
[[nodiscard]] uint32_t platmod_property_remote_wake_active_set(platmod_t* p, uint64_t device, uint32_t value);
// Eyes 0 left, 1 right, 2 both; 3 without the enabled-eye capability (set: also below protocol 0x10007).
[[nodiscard]] uint32_t platmod_property_enabled_eye_get(platmod_t* p, uint64_t device, uint32_t* out);
[[nodiscard]] uint32_t platmod_property_enabled_eye_set(platmod_t* p, uint64_t device, uint32_t eye);
// Reads the eye from the tracker and calls the new callback once with it.
[[nodiscard]] uint32_t platmod_property_enabled_eye_subscribe(platmod_t* p, uint64_t device, platmod_value_fn fn,
                                                              void* user);
[[nodiscard]] uint32_t platmod_property_enabled_eye_unsubscribe(platmod_t* p, uint64_t device);

// Properties a legacy tracker does not have: 3, nothing written, stored or called.
[[nodiscard]] uint32_t platmod_property_hardware_configuration_get(platmod_t* p, uint64_t device,
                                                                   platmod_hardware_configuration_t* out);
// The state as 0 to 3; its value comes from the parameters.
[[nodiscard]] uint32_t platmod_property_face_id_state_get(platmod_t* p, uint64_t device, uint32_t* out);
[[nodiscard]] uint32_t platmod_property_face_id_state_subscribe(platmod_t* p, uint64_t device, platmod_any_fn fn,
                                                                void* user);
[[nodiscard]] uint32_t platmod_property_face_id_state_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_property_face_id_parameters_get(platmod_t* p, uint64_t device, uint32_t* out);
[[nodiscard]] uint32_t platmod_property_face_id_parameters_set(platmod_t* p, uint64_t device, const uint32_t* value);
[[nodiscard]] uint32_t platmod_property_face_id_parameters_subscribe(platmod_t* p, uint64_t device, platmod_any_fn fn,
                                                                     void* user);
[[nodiscard]] uint32_t platmod_property_face_id_parameters_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_property_display_id_get(platmod_t* p, uint64_t device, char* out);
[[nodiscard]] uint32_t platmod_property_display_id_set(platmod_t* p, uint64_t device, const char* value);
[[nodiscard]] uint32_t platmod_property_display_id_subscribe(platmod_t* p, uint64_t device, platmod_any_fn fn,
                                                             void* user);
[[nodiscard]] uint32_t platmod_property_display_id_unsubscribe(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_property_calibration_stimulus_points_get(platmod_t* p, uint64_t device,
                                                                        platmod_stimulus_points_t* out);

// --- Commands -------------------------------------------------------------------------------------------------

// The tracker's clock now, microseconds (up to about 3 s of clock exchanges).
[[nodiscard]] uint32_t platmod_command_timestamp_get(platmod_t* p, uint64_t device, uint64_t* out_tracker_time_us);
// Id 0 only (3 otherwise, nothing sent). On 0 the reply callback was called exactly once, before the return.
// Waits up to 15 s.
[[nodiscard]] uint32_t platmod_command_custom_command(platmod_t* p, uint64_t device, uint32_t custom_command_id,
                                                      const void* data, uint64_t size, platmod_block_fn reply,
                                                      void* user);
// 8 while the tracker runs a calibration; on 0 the cached calibration-active value becomes 1.
[[nodiscard]] uint32_t platmod_command_calibration_start(platmod_t* p, uint64_t device);
// 9 without a running calibration; on 0 the cached calibration-active value becomes 0.
[[nodiscard]] uint32_t platmod_command_calibration_stop(platmod_t* p, uint64_t device);
[[nodiscard]] uint32_t platmod_command_calibration_clear(platmod_t* p, uint64_t device);
// Waits up to 15 s.
[[nodiscard]] uint32_t platmod_command_calibration_collect_data_2d(platmod_t* p, uint64_t device, float x, float y);
[[nodiscard]] uint32_t platmod_command_calibration_discard_data_2d(platmod_t* p, uint64_t device, float x, float y);
// Waits up to 10 s.
[[nodiscard]] uint32_t platmod_command_calibration_collect_data_3d(platmod_t* p, uint64_t device, float x, float y,
                                                                   float z);
[[nodiscard]] uint32_t platmod_command_calibration_discard_data_3d(platmod_t* p, uint64_t device, float x, float y,
                                                                   float z);
// Waits up to 30 s.
[[nodiscard]] uint32_t platmod_command_calibration_compute_and_apply(platmod_t* p, uint64_t device);
// 2 for null data or size 0, nothing sent. Waits up to 15 s.
[[nodiscard]] uint32_t platmod_command_calibration_apply(platmod_t* p, uint64_t device, const void* data,
                                                         uint64_t size);
// 2 for a null callback. The callback gets the blob once, before the return. Waits up to 45 s.
[[nodiscard]] uint32_t platmod_command_calibration_retrieve(platmod_t* p, uint64_t device, platmod_block_fn fn,
                                                            void* user);

// Commands a legacy tracker does not have: 3, nothing written or called.
// The retrievals take a platmod_diagnostic_images_fn and a platmod_log_files_fn in the untyped form.
[[nodiscard]] uint32_t platmod_command_face_id_enroll(platmod_t* p, uint64_t device, const uint32_t* face_id,
                                                      uint32_t* out_result);
[[nodiscard]] uint32_t platmod_command_face_id_enroll_clear(platmod_t* p, uint64_t device, const uint32_t* face_id);
[[nodiscard]] uint32_t platmod_command_log_files_retrieve(platmod_t* p, uint64_t device, platmod_any_fn fn, void* user);
[[nodiscard]] uint32_t platmod_command_diagnostic_images_retrieve(platmod_t* p, uint64_t device, platmod_any_fn fn,
                                                                  void* user);
