// Legacy-only queries and configuration: most forward one tracker request; the illumination modes translate
// for the models that have a low-blink switch; the state texts and the gaze-HID flag come from what the module
// cached at connect; display information and statistics go to the services endpoint.

#include <cstring>

#include "legacy_ztp/platmod/platmod_internal.h"
#include "legacy_ztp/platmod/platmod_log.h"
#include "legacy_ztp/platmod/platmod_models.h"

namespace {

constexpr const char* mode_default = "Default";
constexpr const char* mode_low_blink = "LOWBLINK";
constexpr uint32_t capability_per_eye = 3;
constexpr uint32_t capability_face_type = 4;
constexpr uint32_t statistic_text_max = 255;
constexpr uint32_t combined_gaze_columns[] = {18, 19, 20, 21};
constexpr uint32_t eyeball_centre_columns[] = {23, 24};

zorva_error_t forward(platmod_t* p, tracker_error result, const char* function) {
    const zorva_error_t mapped = map_ztp_request(result);
    return mapped == ZORVA_ERROR_NO_ERROR ? mapped : PLATMOD_ZTP_FAIL(p, mapped, function);
}

zorva_error_t refuse(platmod_t* p, zorva_error_t code, const char* function) {
    return PLATMOD_ZTP_FAIL(p, code, function);
}

bool restricted_generation(const platmod_t* p) {
    const char* restricted = platmod_model_settings.presence_from_gaze;
    return restricted[0] != '\0' && std::strcmp(p->identity[2], restricted) == 0;
}

bool model_has_lowblink_mode(const platmod_t* p) {
    for (const char* model : platmod_model_settings.low_blink) {
        if (starts_with(p->identity[0], model)) return true;
    }
    return false;
}

struct extension_receiver {
    zorva_extension_receiver_t fn;
    void* user;
};

void forward_extension(const tracker_extension_record* record, void* user) {
    const auto* r = static_cast<const extension_receiver*>(user);
    zorva_extension_t out{};
    out.first_word = record->word_1;
    out.second_word = record->word_2;
    copy_text(out.name, record->name, sizeof out.name);
    out.third_word = record->word_3;
    r->fn(&out, r->user);
}

zorva_error_t capability(platmod_t* p, uint32_t index, uint32_t* supported, const char* function) {
    uint32_t flags[tracker_capability_count] = {};
    const tracker_error result = tracker_get_capabilities(p->tracker, flags);
    *supported = result == TRACKER_ERROR_NO_ERROR && flags[index] == 1 ? 1 : 0;
    if (result == TRACKER_ERROR_NO_ERROR || result == TRACKER_ERROR_NOT_SUPPORTED) return ZORVA_ERROR_NO_ERROR;
    return refuse(p, tracker_unreachable(result) ? ZORVA_ERROR_CONNECTION_FAILED : ZORVA_ERROR_INTERNAL, function);
}

zorva_error_t state_text(platmod_t* p, bool warning, char text[512], const char* function) {
    sif_lock_guard lock(p->state_mutex);
    const platmod_device_state& s = p->state;
    if (s.status_known == 0 || (warning ? s.warning_known : s.fault_known) == 0) {
        return refuse(p, ZORVA_ERROR_NOT_SUPPORTED, function);
    }
    copy_text(text, warning ? s.warning : s.fault, platmod_state_text_bytes);
    return ZORVA_ERROR_NO_ERROR;
}

} // namespace

zorva_error_t platmod_ztp_enumerate_extensions(platmod_t* p, zorva_extension_receiver_t fn, void* user) {
    extension_receiver r{fn, user};
    return forward(p, tracker_enumerate_extensions(p->tracker, &forward_extension, &r),
                   "platmod_ztp_enumerate_extensions");
}

zorva_error_t platmod_ztp_enumerate_enabled_extensions(platmod_t* p, zorva_extension_receiver_t fn, void* user) {
    extension_receiver r{fn, user};
    return forward(p, tracker_enumerate_enabled_extensions(p->tracker, &forward_extension, &r),
                   "platmod_ztp_enumerate_enabled_extensions");
}

zorva_error_t platmod_ztp_enable_extension(platmod_t* p, uint32_t extension) {
    return forward(p, tracker_enable_extension(p->tracker, extension), "platmod_ztp_enable_extension");
}

zorva_error_t platmod_ztp_get_configuration_key(platmod_t* p, char value[512], const char* key) {
    constexpr const char* name = "platmod_ztp_get_configuration_key";
    if (restricted_generation(p)) return refuse(p, ZORVA_ERROR_NOT_SUPPORTED, name);
    char buffer[tracker_configuration_value_bytes] = {};
    const tracker_error result = tracker_get_configuration_key(p->tracker, buffer, key);
    if (result == TRACKER_ERROR_NO_ERROR) std::memcpy(value, buffer, sizeof buffer);
    return forward(p, result, name);
}

zorva_error_t platmod_ztp_diagnostics_dump_images(platmod_t* p, uint32_t first, uint32_t second) {
    return forward(p, tracker_diagnostics_dump_images(p->tracker, first, second),
                   "platmod_ztp_diagnostics_dump_images");
}

zorva_error_t platmod_ztp_diagnostics_get_data(platmod_t* p, uint32_t selector, platmod_block_fn fn, void* user) {
    return forward(p, tracker_diagnostics_get_data(p->tracker, selector, fn, user), "platmod_ztp_diagnostics_get_data");
}

zorva_error_t platmod_ztp_open_realm(platmod_t* p, uint32_t realm_id, const void* key, uint32_t key_size) {
    constexpr const char* name = "platmod_ztp_open_realm";
    if (restricted_generation(p)) return refuse(p, ZORVA_ERROR_NOT_SUPPORTED, name);
    if (key_size > static_cast<uint32_t>(INT32_MAX)) return refuse(p, ZORVA_ERROR_INVALID_PARAMETER, name);
    return forward(p, tracker_open_realm(p->tracker, realm_id, key, static_cast<int32_t>(key_size)), name);
}

zorva_error_t platmod_ztp_enumerate_face_types(platmod_t* p, zorva_text_receiver_t fn, void* user) {
    const tracker_text_receiver receiver{fn, user};
    return forward(p, tracker_enumerate_face_types(p->tracker, &receiver), "platmod_ztp_enumerate_face_types");
}

zorva_error_t platmod_ztp_get_face_type(platmod_t* p, char out[64]) {
    char face_type[tracker_name_bytes];
    const tracker_error result = tracker_get_face_type(p->tracker, face_type);
    if (result == TRACKER_ERROR_NO_ERROR) copy_text(out, face_type, tracker_name_bytes);
    return forward(p, result, "platmod_ztp_get_face_type");
}

zorva_error_t platmod_ztp_set_face_type(platmod_t* p, const char* face_type) {
    constexpr const char* name = "platmod_ztp_set_face_type";
    const tracker_error result = tracker_set_face_type(p->tracker, face_type);
    if (result == TRACKER_ERROR_BAD_STATE) return refuse(p, ZORVA_ERROR_OPERATION_FAILED, name);
    return forward(p, result, name);
}

zorva_error_t platmod_ztp_enumerate_illumination_modes(platmod_t* p, zorva_text_receiver_t fn, void* user) {
    if (model_has_lowblink_mode(p)) {
        fn(mode_default, user);
        fn(mode_low_blink, user);
        return ZORVA_ERROR_NO_ERROR;
    }
    const tracker_text_receiver receiver{fn, user};
    return forward(p, tracker_enumerate_illumination_modes(p->tracker, &receiver),
                   "platmod_ztp_enumerate_illumination_modes");
}

zorva_error_t platmod_ztp_get_illumination_mode(platmod_t* p, char out[64]) {
    constexpr const char* name = "platmod_ztp_get_illumination_mode";
    if (model_has_lowblink_mode(p)) {
        uint32_t low_blink = 0;
        const tracker_error result = tracker_get_lowblinkmode(p->tracker, &low_blink);
        if (result == TRACKER_ERROR_NO_ERROR) copy_text(out, low_blink != 0 ? mode_low_blink : mode_default, 64);
        return forward(p, result, name);
    }
    char mode[tracker_name_bytes];
    const tracker_error result = tracker_get_illumination_mode(p->tracker, mode);
    if (result == TRACKER_ERROR_NO_ERROR) copy_text(out, mode, tracker_name_bytes);
    return forward(p, result, name);
}

zorva_error_t platmod_ztp_set_illumination_mode(platmod_t* p, const char* mode) {
    constexpr const char* name = "platmod_ztp_set_illumination_mode";
    const bool low_blink = std::strcmp(mode, mode_low_blink) == 0;
    if (model_has_lowblink_mode(p)) return forward(p, tracker_set_lowblinkmode(p->tracker, low_blink ? 1 : 0), name);
    if (low_blink) return refuse(p, ZORVA_ERROR_NOT_SUPPORTED, name);
    return forward(p, tracker_set_illumination_mode(p->tracker, mode), name);
}

zorva_error_t platmod_ztp_get_track_box(platmod_t* p, float out[24]) {
    float box[24];
    const tracker_error result = tracker_get_track_box(p->tracker, box);
    if (result == TRACKER_ERROR_NO_ERROR) {
        std::memcpy(out, box, sizeof box);
        return ZORVA_ERROR_NO_ERROR;
    }
    zorva_error_t mapped = ZORVA_ERROR_INTERNAL;
    if (result == TRACKER_ERROR_INVALID_PARAMETER) mapped = ZORVA_ERROR_INVALID_PARAMETER;
    if (tracker_unreachable(result)) mapped = ZORVA_ERROR_CONNECTION_FAILED;
    return refuse(p, mapped, "platmod_ztp_get_track_box");
}

zorva_error_t platmod_ztp_capability_supported_calibration_per_eye(platmod_t* p, uint32_t* supported) {
    return capability(p, capability_per_eye, supported, "platmod_ztp_capability_supported_calibration_per_eye");
}

zorva_error_t platmod_ztp_capability_supported_face_type(platmod_t* p, uint32_t* supported) {
    return capability(p, capability_face_type, supported, "platmod_ztp_capability_supported_face_type");
}

zorva_error_t platmod_ztp_capability_supported_combined_gaze_vr(platmod_t* p, uint32_t* supported) {
    *supported = stream_type_has_columns(p, TRACKER_ENUMERATED_STREAM_WEARABLE, combined_gaze_columns, 4) ? 1 : 0;
    return ZORVA_ERROR_NO_ERROR;
}

zorva_error_t platmod_ztp_internal_capability_supported_eyeball_center(platmod_t* p, uint32_t* supported) {
    *supported = stream_type_has_columns(p, TRACKER_ENUMERATED_STREAM_GAZE, eyeball_centre_columns, 2) ? 1 : 0;
    return ZORVA_ERROR_NO_ERROR;
}

zorva_error_t platmod_ztp_get_state_fault(platmod_t* p, char text[512]) {
    return state_text(p, false, text, "platmod_ztp_get_state_fault");
}

zorva_error_t platmod_ztp_get_state_warning(platmod_t* p, char text[512]) {
    return state_text(p, true, text, "platmod_ztp_get_state_warning");
}

zorva_error_t platmod_ztp_get_gaze_hid_enabled(platmod_t* p, uint32_t* enabled) {
    sif_lock_guard lock(p->state_mutex);
    const platmod_property_flags& flags = p->property_flags;
    if (flags.valid == 0 || flags.gaze_hid_known == 0) {
        return refuse(p, ZORVA_ERROR_NOT_SUPPORTED, "platmod_ztp_get_gaze_hid_enabled");
    }
    *enabled = flags.gaze_hid != 0 ? 1 : 0;
    return ZORVA_ERROR_NO_ERROR;
}

zorva_error_t platmod_ztp_get_display_info(platmod_t* p, zorva_display_info_t* out) {
    if (p->services_connected == 0) return ZORVA_ERROR_NOT_AVAILABLE;
    legacy_service_display_info info{};
    switch (legacy_service_get_display_info(&p->services, &info)) {
    case LEGACY_SERVICE_OK:
        copy_text(out->adapter_name, info.adapter_name, sizeof out->adapter_name);
        out->value_2 = info.value_2;
        out->value_3 = info.value_3;
        return ZORVA_ERROR_NO_ERROR;
    case LEGACY_SERVICE_FAILURE: return ZORVA_ERROR_NOT_AVAILABLE;
    case LEGACY_SERVICE_CONNECTION_FAILED:
    case LEGACY_SERVICE_WRONG_REQUEST_ID:
    case LEGACY_SERVICE_WRONG_KIND:
    case LEGACY_SERVICE_INVALID_DATA:
    case LEGACY_SERVICE_NOT_SENT:
    case LEGACY_SERVICE_TIMED_OUT: return ZORVA_ERROR_CONNECTION_FAILED;
    case LEGACY_SERVICE_NOT_SUPPORTED: return ZORVA_ERROR_NOT_SUPPORTED;
    case LEGACY_SERVICE_ALREADY_STARTED: return ZORVA_ERROR_ALREADY_SUBSCRIBED;
    case LEGACY_SERVICE_NOT_STARTED: return ZORVA_ERROR_NOT_SUBSCRIBED;
    case LEGACY_SERVICE_OPERATION_FAILED: return ZORVA_ERROR_OPERATION_FAILED;
    default: return ZORVA_ERROR_INTERNAL;
    }
}

zorva_error_t platmod_ztp_send_statistics(platmod_t* p, const char* key, const char* value) {
    constexpr const char* name = "platmod_ztp_send_statistics";
    if (std::strlen(key) > statistic_text_max) return refuse(p, ZORVA_ERROR_INVALID_PARAMETER, name);
    if (std::strlen(value) > statistic_text_max) return refuse(p, ZORVA_ERROR_INVALID_PARAMETER, name);
    if (p->services_connected == 0) return refuse(p, ZORVA_ERROR_NOT_AVAILABLE, name);
    switch (legacy_service_send_statistics(&p->services, key, value)) {
    case LEGACY_SERVICE_OK: return ZORVA_ERROR_NO_ERROR;
    case LEGACY_SERVICE_FAILURE: return refuse(p, ZORVA_ERROR_NOT_AVAILABLE, name);
    case LEGACY_SERVICE_NOT_SUPPORTED: return refuse(p, ZORVA_ERROR_NOT_SUPPORTED, name);
    default: return refuse(p, ZORVA_ERROR_INTERNAL, name);
    }
}
