#pragma once
// The legacy-only operations, each called by the API function of the same name with the device's API mutex held
// and after the API's own checks (null pointers, a running callback, a device without a platform module). They
// return the public codes directly and log every failure they return once, under their own name, unless said
// otherwise. Receivers run on the calling thread, once per item in the tracker's order, before the return.
// Tracker results map as: 4, 8 and 1 → 5; 2 → 3; 3 → 8; 6 → 7; 7 → 13; anything else → 1.

#include "legacy_ztp/platmod/platmod_types.h"

// --- Streams --------------------------------------------------------------------------------------------------
// Subscribe: 11 when set. A tracker that cannot be reached (4, 8) does not fail it: the slot stays set and the
// restart after a reconnect subscribes the tracker again. A failed subscribe keeps nothing. Unsubscribe: 12 when
// empty; otherwise the slot is cleared whatever the tracker answers. These slots survive reconnects.

[[nodiscard]] zorva_error_t platmod_ztp_notifications_subscribe(platmod_t* p, zorva_notifications_callback_t fn,
                                                                void* user);
[[nodiscard]] zorva_error_t platmod_ztp_notifications_unsubscribe(platmod_t* p);
// 3 when the tracker does not list the stream; 17 when it refuses another subscriber.
[[nodiscard]] zorva_error_t platmod_ztp_image_subscribe(platmod_t* p, zorva_image_callback_t fn, void* user);
[[nodiscard]] zorva_error_t platmod_ztp_image_unsubscribe(platmod_t* p);
[[nodiscard]] zorva_error_t platmod_ztp_clean_ir_subscribe(platmod_t* p, zorva_clean_ir_callback_t fn, void* user);
[[nodiscard]] zorva_error_t platmod_ztp_clean_ir_unsubscribe(platmod_t* p);
// One reference each on the tracker's gaze stream.
[[nodiscard]] zorva_error_t platmod_ztp_gaze_raw_subscribe(platmod_t* p, zorva_gaze_raw_callback_t fn, void* user);
[[nodiscard]] zorva_error_t platmod_ztp_gaze_raw_unsubscribe(platmod_t* p);
[[nodiscard]] zorva_error_t platmod_ztp_foveated_rendering_gaze_point_subscribe(platmod_t* p,
                                                                                zorva_foveated_gaze_point_callback_t fn,
                                                                                void* user);
[[nodiscard]] zorva_error_t platmod_ztp_foveated_rendering_gaze_point_unsubscribe(platmod_t* p);
// 8 for a null callback; 3 on a model without a syncport source. From the tracker's own stream or, on the
// model whose gaze samples carry the sync word, one event per change of that word.
[[nodiscard]] zorva_error_t platmod_ztp_digital_syncport_subscribe(platmod_t* p, zorva_digital_syncport_callback_t fn,
                                                                   void* user);
[[nodiscard]] zorva_error_t platmod_ztp_digital_syncport_unsubscribe(platmod_t* p);

// --- Stream types ---------------------------------------------------------------------------------------------

// Asks the tracker anew; the stream types come in the public numbering.
[[nodiscard]] zorva_error_t platmod_ztp_enumerate_stream_types(platmod_t* p, zorva_stream_type_receiver_t fn,
                                                               void* user);
// Takes a public legacy stream type; 3 for head pose, which has no tracker columns.
[[nodiscard]] zorva_error_t platmod_ztp_enumerate_stream_type_columns(platmod_t* p, uint32_t api_type,
                                                                      zorva_stream_type_column_receiver_t fn,
                                                                      void* user);

// --- Queries and configuration --------------------------------------------------------------------------------

[[nodiscard]] zorva_error_t platmod_ztp_enumerate_extensions(platmod_t* p, zorva_extension_receiver_t fn, void* user);
[[nodiscard]] zorva_error_t platmod_ztp_enumerate_enabled_extensions(platmod_t* p, zorva_extension_receiver_t fn,
                                                                     void* user);
[[nodiscard]] zorva_error_t platmod_ztp_enable_extension(platmod_t* p, uint32_t extension);
// All 512 bytes of the value area on success. 3 on the restricted generation, nothing sent.
[[nodiscard]] zorva_error_t platmod_ztp_get_configuration_key(platmod_t* p, char value[512], const char* key);
[[nodiscard]] zorva_error_t platmod_ztp_diagnostics_dump_images(platmod_t* p, uint32_t first, uint32_t second);
// Waits for the tracker's answer without a deadline.
[[nodiscard]] zorva_error_t platmod_ztp_diagnostics_get_data(platmod_t* p, uint32_t selector, platmod_block_fn fn,
                                                             void* user);
// 3 on the restricted generation, nothing sent.
[[nodiscard]] zorva_error_t platmod_ztp_open_realm(platmod_t* p, uint32_t realm_id, const void* key, uint32_t key_size);
[[nodiscard]] zorva_error_t platmod_ztp_enumerate_face_types(platmod_t* p, zorva_text_receiver_t fn, void* user);
// out holds 64 bytes.
[[nodiscard]] zorva_error_t platmod_ztp_get_face_type(platmod_t* p, char out[64]);
[[nodiscard]] zorva_error_t platmod_ztp_set_face_type(platmod_t* p, const char* face_type);
// On low-blink models the modes are "Default" and "LOWBLINK", served by the tracker's low-blink switch;
// elsewhere "LOWBLINK" is refused with 3 and the tracker's own modes are served.
[[nodiscard]] zorva_error_t platmod_ztp_enumerate_illumination_modes(platmod_t* p, zorva_text_receiver_t fn,
                                                                     void* user);
[[nodiscard]] zorva_error_t platmod_ztp_get_illumination_mode(platmod_t* p, char out[64]);
[[nodiscard]] zorva_error_t platmod_ztp_set_illumination_mode(platmod_t* p, const char* mode);
[[nodiscard]] zorva_error_t platmod_ztp_get_track_box(platmod_t* p, float out[24]);
// `supported` is always written: 1 when the tracker announces the capability. A tracker that predates
// capabilities answers 0 with result 0.
[[nodiscard]] zorva_error_t platmod_ztp_capability_supported_calibration_per_eye(platmod_t* p, uint32_t* supported);
[[nodiscard]] zorva_error_t platmod_ztp_capability_supported_face_type(platmod_t* p, uint32_t* supported);
// Always 0; `supported` is 1 when the stream carries all of the capability's columns.
[[nodiscard]] zorva_error_t platmod_ztp_capability_supported_combined_gaze_vr(platmod_t* p, uint32_t* supported);
[[nodiscard]] zorva_error_t platmod_ztp_internal_capability_supported_eyeball_center(platmod_t* p, uint32_t* supported);
// The cached text, zero-padded to 512 bytes; 3 when the status or the text is unknown.
[[nodiscard]] zorva_error_t platmod_ztp_get_state_fault(platmod_t* p, char text[512]);
[[nodiscard]] zorva_error_t platmod_ztp_get_state_warning(platmod_t* p, char text[512]);
// From the device properties read at connect; 3 when they or the gaze-HID flag are unknown.
[[nodiscard]] zorva_error_t platmod_ztp_get_gaze_hid_enabled(platmod_t* p, uint32_t* enabled);
// From the services endpoint (up to 3 s); 4 without its connection. Logs nothing.
[[nodiscard]] zorva_error_t platmod_ztp_get_display_info(platmod_t* p, zorva_display_info_t* out);
// Key and value under 256 characters each (8 otherwise); 4 without the services connection. Up to 3 s. May be
// called without the API mutex.
[[nodiscard]] zorva_error_t platmod_ztp_send_statistics(platmod_t* p, const char* key, const char* value);

// --- Per-eye calibration --------------------------------------------------------------------------------------
// Eyes 0 left, 1 right, 2 both (8 otherwise, not logged); outcomes 0, 1, 2 likewise, written only on success.
// 3 without the per-eye capability or below protocol 0x10008; 10 outside a calibration.

[[nodiscard]] zorva_error_t platmod_ztp_calibration_collect_data_per_eye_2d(platmod_t* p, float x, float y,
                                                                            uint32_t eye, uint32_t* outcome);
[[nodiscard]] zorva_error_t platmod_ztp_calibration_discard_data_per_eye_2d(platmod_t* p, float x, float y,
                                                                            uint32_t eye);
[[nodiscard]] zorva_error_t platmod_ztp_calibration_compute_and_apply_per_eye(platmod_t* p, uint32_t* outcome);
