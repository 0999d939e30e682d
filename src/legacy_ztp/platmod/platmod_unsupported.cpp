// What a legacy tracker cannot do. Each answers "not supported" at once and touches nothing; some say so in
// the log, as the host's callers expect.

#include "legacy_ztp/platmod/platmod_internal.h"
#include "legacy_ztp/platmod/platmod_log.h"

namespace {
uint32_t refuse(platmod_t* p, const char* function) {
    return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUPPORTED, function);
}
} // namespace

#define PLATMOD_LOGGED_REFUSAL(name, ...)                              \
    uint32_t name(platmod_t* p, uint64_t __VA_OPT__(, ) __VA_ARGS__) { \
        return refuse(p, #name);                                       \
    }
#define PLATMOD_QUIET_REFUSAL(name, ...)                             \
    uint32_t name(platmod_t*, uint64_t __VA_OPT__(, ) __VA_ARGS__) { \
        return PLATMOD_ERROR_NOT_SUPPORTED;                          \
    }

PLATMOD_LOGGED_REFUSAL(platmod_stream_secondary_camera_image_subscribe, platmod_any_fn, void*)
PLATMOD_LOGGED_REFUSAL(platmod_stream_secondary_camera_image_unsubscribe)
PLATMOD_LOGGED_REFUSAL(platmod_stream_wearable_foveated_gaze_subscribe, platmod_any_fn, void*)
PLATMOD_LOGGED_REFUSAL(platmod_stream_wearable_foveated_gaze_unsubscribe)
PLATMOD_LOGGED_REFUSAL(platmod_stream_wearable_limited_image_subscribe, platmod_any_fn, void*)
PLATMOD_LOGGED_REFUSAL(platmod_stream_wearable_limited_image_unsubscribe)
PLATMOD_LOGGED_REFUSAL(platmod_stream_multiple_faces_position_subscribe, platmod_any_fn, void*)
PLATMOD_LOGGED_REFUSAL(platmod_stream_multiple_faces_position_unsubscribe)
PLATMOD_LOGGED_REFUSAL(platmod_stream_low_freq_head_position_subscribe, platmod_any_fn, void*)
PLATMOD_LOGGED_REFUSAL(platmod_stream_low_freq_head_position_unsubscribe)
PLATMOD_LOGGED_REFUSAL(platmod_stream_low_freq_head_rotation_subscribe, platmod_any_fn, void*)
PLATMOD_LOGGED_REFUSAL(platmod_stream_low_freq_head_rotation_unsubscribe)
PLATMOD_LOGGED_REFUSAL(platmod_compound_stream_user_position_guide_subscribe, platmod_any_fn, void*)
PLATMOD_LOGGED_REFUSAL(platmod_compound_stream_user_position_guide_unsubscribe)
PLATMOD_QUIET_REFUSAL(platmod_compound_stream_wearable_consumer_subscribe, platmod_any_fn, void*)
PLATMOD_QUIET_REFUSAL(platmod_compound_stream_wearable_consumer_unsubscribe)
PLATMOD_QUIET_REFUSAL(platmod_compound_stream_wearable_advanced_subscribe, platmod_any_fn, void*)
PLATMOD_QUIET_REFUSAL(platmod_compound_stream_wearable_advanced_unsubscribe)
PLATMOD_LOGGED_REFUSAL(platmod_property_hardware_configuration_get, platmod_hardware_configuration_t*)
PLATMOD_QUIET_REFUSAL(platmod_property_face_id_state_get, uint32_t*)
PLATMOD_QUIET_REFUSAL(platmod_property_face_id_state_subscribe, platmod_any_fn, void*)
PLATMOD_QUIET_REFUSAL(platmod_property_face_id_state_unsubscribe)
PLATMOD_QUIET_REFUSAL(platmod_property_face_id_parameters_get, uint32_t*)
PLATMOD_QUIET_REFUSAL(platmod_property_face_id_parameters_set, const uint32_t*)
PLATMOD_QUIET_REFUSAL(platmod_property_face_id_parameters_subscribe, platmod_any_fn, void*)
PLATMOD_QUIET_REFUSAL(platmod_property_face_id_parameters_unsubscribe)
PLATMOD_QUIET_REFUSAL(platmod_property_display_id_get, char*)
PLATMOD_QUIET_REFUSAL(platmod_property_display_id_set, const char*)
PLATMOD_QUIET_REFUSAL(platmod_property_display_id_subscribe, platmod_any_fn, void*)
PLATMOD_QUIET_REFUSAL(platmod_property_display_id_unsubscribe)
PLATMOD_QUIET_REFUSAL(platmod_property_calibration_stimulus_points_get, platmod_stimulus_points_t*)
PLATMOD_QUIET_REFUSAL(platmod_command_face_id_enroll, const uint32_t*, uint32_t*)
PLATMOD_QUIET_REFUSAL(platmod_command_face_id_enroll_clear, const uint32_t*)
PLATMOD_LOGGED_REFUSAL(platmod_command_log_files_retrieve, platmod_any_fn, void*)
PLATMOD_LOGGED_REFUSAL(platmod_command_diagnostic_images_retrieve, platmod_any_fn, void*)
