// The exports of zorva_config.h that read and write the device's settings: display area and id, output frequency,
// device name, enabled eye, mounting, and the legacy face type, illumination mode and syncport.

#include <zorva/zorva_config.h>

#include <cmath>
#include <cstring>

#include "client/api/export_families.h"
#include "client/api/export_report.h"
#include "client/core/clp_results.h"
#include "client/core/device_subscriptions.h"

namespace {

// The protocol numbers the eyes otherwise: public left, right, both are its 1, 2, 0.
constexpr uint32_t protocol_eyes[] = {1, 2, 0};

void display_area_receiver(const void* value, void* out) {
    std::memcpy(out, static_cast<const clp_property_value*>(value)->display_area, sizeof(zorva_display_area_t));
}

void display_id_receiver(const void* value, void* out) {
    bounded_copy(static_cast<char*>(out), static_cast<const clp_property_value*>(value)->display_id,
                 ZORVA_DISPLAY_ID_SIZE);
}

void device_name_receiver(const void* value, void* out) {
    bounded_copy(static_cast<char*>(out), static_cast<const clp_property_value*>(value)->device_name,
                 ZORVA_DEVICE_NAME_SIZE);
}

void enabled_eye_receiver(const void* value, void* out) {
    const uint32_t eye = static_cast<const clp_property_value*>(value)->enabled_eye;
    uint32_t shown = ZORVA_EYE_BOTH;
    for (uint32_t i = 0; i < 3; ++i) {
        if (protocol_eyes[i] == eye) shown = i;
    }
    *static_cast<uint32_t*>(out) = shown;
}

struct frequency_receiver {
    zorva_output_frequency_receiver_t receiver;
    void* user;
};

void output_frequency_receiver(const void* element, void* context) {
    const auto* c = static_cast<const frequency_receiver*>(context);
    float frequency = 0;
    std::memcpy(&frequency, element, sizeof frequency);
    c->receiver(frequency, c->user);
}

using text_member = char (clp_property_value::*)[clp_property_text_size];

zorva_error_t set_text(zorva_device_t* device, uint32_t property, text_member member, const char* text) {
    clp_property_value value{};
    bounded_copy(value.*member, text, sizeof(value.*member));
    return zorva_property_set(device, property, &value);
}

} // namespace

extern "C" {

ZORVA_EXPORT zorva_error_t zorva_get_display_area(zorva_device_t* device, zorva_display_area_t* area) {
    return EXPORT_REPORT(device,
                         zorva_property_get(device, CLP_PROPERTY_ENUM_DISPLAY_AREA, &display_area_receiver, area));
}

ZORVA_EXPORT zorva_error_t zorva_set_display_area(zorva_device_t* device, const zorva_display_area_t* area) {
    if (area == nullptr) return EXPORT_REPORT(device, ZORVA_ERROR_INVALID_PARAMETER);
    clp_property_value value{};
    std::memcpy(value.display_area, area, sizeof value.display_area);
    return EXPORT_REPORT(device, zorva_property_set(device, CLP_PROPERTY_ENUM_DISPLAY_AREA, &value));
}

ZORVA_EXPORT zorva_error_t zorva_get_display_id(zorva_device_t* device, char display_id[ZORVA_DISPLAY_ID_SIZE]) {
    return EXPORT_REPORT(device,
                         zorva_property_get(device, CLP_PROPERTY_ENUM_DISPLAY_ID, &display_id_receiver, display_id));
}

ZORVA_EXPORT zorva_error_t zorva_set_display_id(zorva_device_t* device, const char* display_id) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (display_id == nullptr) return EXPORT_REPORT(device, ZORVA_ERROR_INVALID_PARAMETER);
    return EXPORT_REPORT(device,
                         set_text(device, CLP_PROPERTY_ENUM_DISPLAY_ID, &clp_property_value::display_id, display_id));
}

ZORVA_EXPORT zorva_error_t zorva_display_id_subscribe(zorva_device_t* device, zorva_display_id_callback_t callback,
                                                      void* user) {
    return EXPORT_REPORT(device,
                         zorva_property_subscribe(device, CLP_PROPERTY_ENUM_DISPLAY_ID, as_any(callback), user));
}
ZORVA_EXPORT zorva_error_t zorva_display_id_unsubscribe(zorva_device_t* device) {
    return EXPORT_REPORT(device, zorva_property_unsubscribe(device, CLP_PROPERTY_ENUM_DISPLAY_ID));
}

ZORVA_EXPORT zorva_error_t zorva_get_output_frequency(zorva_device_t* device, float* frequency) {
    return EXPORT_REPORT(device, zorva_property_get(device, CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY,
                                                    &u32_property_receiver, frequency));
}

ZORVA_EXPORT zorva_error_t zorva_set_output_frequency(zorva_device_t* device, float frequency) {
    if (!(frequency >= 0.0f)) return EXPORT_REPORT(device, ZORVA_ERROR_INVALID_PARAMETER);
    clp_property_value value{};
    value.advanced_gaze_output_frequency = frequency;
    return EXPORT_REPORT(device, zorva_property_set(device, CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY, &value));
}

ZORVA_EXPORT zorva_error_t zorva_enumerate_output_frequencies(zorva_device_t* device,
                                                              zorva_output_frequency_receiver_t receiver, void* user) {
    constexpr uint32_t property = CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY;
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = device_entry_refusal(device, receiver != nullptr)) {
        return EXPORT_REPORT(device, refused);
    }
    const sif_lock_guard lock(device->api_mutex);
    const clp_connect_response& info = device->connect_info;
    if (!id_list_holds(info.enumerable_properties, info.enumerable_property_count, property)) {
        return EXPORT_REPORT(device, ZORVA_ERROR_NOT_SUPPORTED);
    }
    frequency_receiver context{receiver, user};
    const clp_error_enum listed =
        clp_client_property_enumerate(device->client, property, &output_frequency_receiver, &context);
    return EXPORT_REPORT(device, zorva_error_from_clp(listed));
}

ZORVA_EXPORT zorva_error_t zorva_get_device_name(zorva_device_t* device, char name[ZORVA_DEVICE_NAME_SIZE]) {
    return EXPORT_REPORT(device,
                         zorva_property_get(device, CLP_PROPERTY_ENUM_DEVICE_NAME, &device_name_receiver, name));
}

ZORVA_EXPORT zorva_error_t zorva_set_device_name(zorva_device_t* device, const char* name) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (name == nullptr) return EXPORT_REPORT(device, ZORVA_ERROR_INVALID_PARAMETER);
    return EXPORT_REPORT(device,
                         set_text(device, CLP_PROPERTY_ENUM_DEVICE_NAME, &clp_property_value::device_name, name));
}

ZORVA_EXPORT zorva_error_t zorva_get_enabled_eye(zorva_device_t* device, uint32_t* eye) {
    return EXPORT_REPORT(device, zorva_property_get(device, CLP_PROPERTY_ENUM_ENABLED_EYE, &enabled_eye_receiver, eye));
}

ZORVA_EXPORT zorva_error_t zorva_set_enabled_eye(zorva_device_t* device, uint32_t eye) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (eye > ZORVA_EYE_BOTH) return EXPORT_REPORT(device, ZORVA_ERROR_INVALID_PARAMETER);
    clp_property_value value{};
    value.enabled_eye = protocol_eyes[eye];
    return EXPORT_REPORT(device, zorva_property_set(device, CLP_PROPERTY_ENUM_ENABLED_EYE, &value));
}

ZORVA_EXPORT zorva_error_t zorva_get_geometry_mounting(zorva_device_t* device, zorva_geometry_mounting_t* geometry) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = device_entry_refusal(device, geometry != nullptr)) {
        return EXPORT_REPORT(device, refused);
    }
    const sif_lock_guard lock(device->api_mutex);
    static_assert(sizeof *geometry == sizeof device->connect_info.geometry_mounting);
    std::memcpy(geometry, device->connect_info.geometry_mounting, sizeof *geometry);
    return ZORVA_ERROR_NO_ERROR;
}

// The face type and illumination mode are a legacy tracker's, known only to its platform module, which reports
// its own failures.
ZORVA_MODULE_EXPORT(zorva_get_face_type, (char face_type[ZORVA_FACE_TYPE_SIZE]), face_type != nullptr,
                    module_line::module_only, platmod_ztp_get_face_type(module, face_type))
ZORVA_MODULE_EXPORT(zorva_set_face_type, (const char* face_type), face_type != nullptr, module_line::module_only,
                    platmod_ztp_set_face_type(module, face_type))
ZORVA_MODULE_EXPORT(zorva_enumerate_face_types, (zorva_text_receiver_t receiver, void* user), receiver != nullptr,
                    module_line::module_only, platmod_ztp_enumerate_face_types(module, receiver, user))
ZORVA_MODULE_EXPORT(zorva_get_illumination_mode, (char mode[ZORVA_ILLUMINATION_MODE_SIZE]), mode != nullptr,
                    module_line::module_only, platmod_ztp_get_illumination_mode(module, mode))
ZORVA_MODULE_EXPORT(zorva_set_illumination_mode, (const char* mode), mode != nullptr, module_line::module_only,
                    platmod_ztp_set_illumination_mode(module, mode))
ZORVA_MODULE_EXPORT(zorva_enumerate_illumination_modes, (zorva_text_receiver_t receiver, void* user),
                    receiver != nullptr, module_line::module_only,
                    platmod_ztp_enumerate_illumination_modes(module, receiver, user))

// The syncport has a source only on some tracker models; the others are refused before any lock is taken.
ZORVA_EXPORT zorva_error_t zorva_digital_syncport_subscribe(zorva_device_t* device,
                                                            zorva_digital_syncport_callback_t callback, void* user) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = device_entry_refusal(device, callback != nullptr)) {
        return EXPORT_REPORT(device, refused);
    }
    if (device->module == nullptr || !platmod_has_syncport_source(device->module)) {
        return EXPORT_REPORT(device, ZORVA_ERROR_NOT_SUPPORTED);
    }
    const sif_lock_guard lock(device->api_mutex);
    return platmod_ztp_digital_syncport_subscribe(device->module, callback, user);
}

ZORVA_EXPORT zorva_error_t zorva_digital_syncport_unsubscribe(zorva_device_t* device) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = device_entry_refusal(device, true)) return EXPORT_REPORT(device, refused);
    if (device->module == nullptr || !platmod_has_syncport_source(device->module)) {
        return EXPORT_REPORT(device, ZORVA_ERROR_NOT_SUPPORTED);
    }
    const sif_lock_guard lock(device->api_mutex);
    return platmod_ztp_digital_syncport_unsubscribe(device->module);
}

} // extern "C"
