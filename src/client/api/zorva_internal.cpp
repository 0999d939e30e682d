// The exports of zorva_internal.h that reach the tracker through the device's service: face identification, field
// of use, hardware, power and pause, retrievals, custom commands and streams, the internal streams and the support
// queries. The custom streams' slots are kept by the device core's gateways.

#include <zorva/zorva_internal.h>

#include <algorithm>
#include <cstring>

#include "client/api/export_families.h"
#include "client/api/export_report.h"
#include "client/core/clp_results.h"
#include "client/core/device_subscriptions.h"

namespace {

void field_of_use_receiver(const void* value, void* out) {
    const uint32_t field = static_cast<const clp_property_value*>(value)->field_of_use;
    if (field <= 1) *static_cast<uint32_t*>(out) = ZORVA_FIELD_OF_USE_INTERACTIVE;
    if (field == 2) *static_cast<uint32_t*>(out) = ZORVA_FIELD_OF_USE_ANALYTICAL;
}

void face_id_state_receiver(const void* value, void* out) {
    const clp_face_id_state& in = static_cast<const clp_property_value*>(value)->face_id_state;
    auto* state = static_cast<zorva_face_id_state_t*>(out);
    state->value = in.value;
    state->state = in.state >= 2 && in.state <= 4 ? in.state - 1 : 0;
}

void face_id_enroll_receiver(const void* response, void* out) {
    const uint32_t result = static_cast<const clp_command_response*>(response)->enrolment_result;
    *static_cast<uint32_t*>(out) = result >= 1 && result <= 4 ? result - 1 : 4;
}

void track_box_receiver(const void* value, void* out) {
    std::memcpy(out, static_cast<const clp_property_value*>(value)->track_box_combined_gaze,
                sizeof(float) * ZORVA_TRACK_BOX_VALUE_COUNT);
}

void stimulus_points_receiver(const void* value, void* out) {
    const clp_stimulus_points& in = static_cast<const clp_property_value*>(value)->calibration_stimulus_points;
    auto* points = static_cast<zorva_calibration_stimulus_points_t*>(out);
    points->count = in.count;
    const int32_t copied = std::clamp(in.count, 0, ZORVA_MAX_STIMULUS_POINTS);
    std::memcpy(points->points, in.points, sizeof points->points[0] * static_cast<std::size_t>(copied));
}

// Counts and copies only what the counts cover; the trailing value only when it is one the library defines.
void hardware_configuration_receiver(const void* value, void* out) {
    const clp_hardware_configuration& in = static_cast<const clp_property_value*>(value)->hardware_configuration;
    auto* hw = static_cast<zorva_hardware_configuration_t*>(out);
    hw->camera_count = in.camera_count;
    for (int32_t c = 0; c < std::clamp(in.camera_count, 0, ZORVA_MAX_HARDWARE_CAMERAS); ++c) {
        const clp_hardware_camera& from = in.cameras[c];
        zorva_hardware_camera_t& to = hw->cameras[c];
        std::memcpy(to.leading_words, from.words_1, sizeof to.leading_words);
        std::memcpy(to.leading_values, from.values_1, sizeof to.leading_values);
        std::memcpy(to.middle_words, from.words_2, sizeof to.middle_words);
        to.value_count = from.value_count;
        const int32_t values = std::clamp(from.value_count, 0, ZORVA_MAX_HARDWARE_CAMERA_VALUES);
        std::memcpy(to.values, from.values, sizeof to.values[0] * static_cast<std::size_t>(values));
        std::memcpy(to.trailing_values, from.values_2, sizeof to.trailing_values);
    }
    hw->list_count = in.list_count;
    const int32_t entries = std::clamp(in.list_count, 0, ZORVA_MAX_HARDWARE_LIST_ENTRIES);
    std::memcpy(hw->list, in.list, sizeof hw->list[0] * static_cast<std::size_t>(entries));
    if (in.trailing_value <= 3) hw->trailing_value = in.trailing_value <= 1 ? 0 : in.trailing_value - 1;
}

template <typename Receiver>
struct receiver_context {
    Receiver receiver;
    void* user;
};

void custom_command_receiver(const void* response, void* context) {
    const auto* c = static_cast<const receiver_context<zorva_data_receiver_t>*>(context);
    const clp_blob& data = static_cast<const clp_command_response*>(response)->custom_command.data;
    c->receiver(data.data, data.size, c->user);
}

void logs_receiver(const void* response, void* context) {
    const auto* c = static_cast<const receiver_context<zorva_log_receiver_t>*>(context);
    const clp_log_files& logs = static_cast<const clp_command_response*>(response)->logs;
    for (int32_t i = 0; i < std::clamp(logs.count, 0, clp_log_files_max); ++i) {
        char name[clp_log_file_name_size];
        bounded_copy(name, logs.files[i].name, sizeof name);
        const zorva_log_file_t file{name, logs.files[i].contents.data, logs.files[i].contents.size};
        c->receiver(&file, c->user);
    }
}

void diagnostic_images_receiver(const void* response, void* context) {
    const auto* c = static_cast<const receiver_context<zorva_diagnostic_images_receiver_t>*>(context);
    const clp_diagnostic_images& in = static_cast<const clp_command_response*>(response)->diagnostic_images;
    zorva_diagnostic_image_entry_t images[clp_diagnostic_images_max] = {};
    const int32_t count = std::clamp(in.count, 0, clp_diagnostic_images_max);
    for (int32_t i = 0; i < count; ++i) {
        images[i].size = in.images[i].image.size;
        images[i].data = in.images[i].image.data;
        bounded_copy(images[i].name, in.images[i].name, sizeof images[i].name);
    }
    c->receiver(count, images, c->user);
}

constexpr float default_track_box[ZORVA_TRACK_BOX_VALUE_COUNT] = {
    150, 100, 450, -150, 100, 450, -150, -100, 450, 150, -100, 450,
    275, 200, 900, -275, 200, 900, -275, -200, 900, 275, -200, 900,
};

zorva_error_t set_flag(zorva_device_t* device, uint32_t property, uint8_t on) {
    static_assert(clp_is_flag(CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE) &&
                  clp_is_flag(CLP_PROPERTY_ENUM_REMOTE_WAKE_ACTIVE) && clp_is_flag(CLP_PROPERTY_ENUM_DEVICE_PAUSED));
    clp_property_value value{};
    value.*clp_flag_of(property) = on;
    return zorva_property_set(device, property, &value);
}

// The internal capabilities that the connect information answers.
bool internal_capability(const clp_connect_response& info, int32_t capability) {
    const auto command = [&](uint32_t id) { return id_list_holds(info.commands, info.command_count, id); };
    const auto settable = [&](uint32_t id) {
        return id_list_holds(info.settable_properties, info.settable_property_count, id);
    };
    const auto gettable = [&](uint32_t id) {
        return id_list_holds(info.gettable_properties, info.gettable_property_count, id);
    };
    switch (capability) {
    case ZORVA_INTERNAL_CAPABILITY_DIAGNOSTIC_IMAGES: return command(CLP_COMMAND_ENUM_DIAGNOSTIC_IMAGES_RETRIEVE);
    case ZORVA_INTERNAL_CAPABILITY_REMOTE_WAKE: return settable(CLP_PROPERTY_ENUM_REMOTE_WAKE_ACTIVE);
    case ZORVA_INTERNAL_CAPABILITY_POWER_SAVE: return settable(CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE);
    case ZORVA_INTERNAL_CAPABILITY_FACE_ID:
        return command(CLP_COMMAND_ENUM_FACE_ID_ENROLL) && command(CLP_COMMAND_ENUM_FACE_ID_ENROLL_CLEAR) &&
               settable(CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS) && gettable(CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS) &&
               gettable(CLP_PROPERTY_ENUM_FACE_ID_STATE);
    case ZORVA_INTERNAL_CAPABILITY_LOGS: return command(CLP_COMMAND_ENUM_LOGS_RETRIEVE);
    default: return false;
    }
}

} // namespace

extern "C" {

ZORVA_EXPORT zorva_error_t zorva_get_field_of_use(zorva_device_t* device, uint32_t* field_of_use) {
    return EXPORT_REPORT(
        device, zorva_property_get(device, CLP_PROPERTY_ENUM_FIELD_OF_USE, &field_of_use_receiver, field_of_use));
}
ZORVA_EXPORT zorva_error_t zorva_field_of_use_subscribe(zorva_device_t* device, zorva_field_of_use_callback_t callback,
                                                        void* user) {
    return EXPORT_REPORT(device,
                         zorva_property_subscribe(device, CLP_PROPERTY_ENUM_FIELD_OF_USE, as_any(callback), user));
}
ZORVA_EXPORT zorva_error_t zorva_field_of_use_unsubscribe(zorva_device_t* device) {
    return EXPORT_REPORT(device, zorva_property_unsubscribe(device, CLP_PROPERTY_ENUM_FIELD_OF_USE));
}

ZORVA_EXPORT zorva_error_t zorva_get_face_id_parameters(zorva_device_t* device, uint32_t* parameters) {
    return EXPORT_REPORT(
        device, zorva_property_get(device, CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS, &u32_property_receiver, parameters));
}
ZORVA_EXPORT zorva_error_t zorva_set_face_id_parameters(zorva_device_t* device, const uint32_t* parameters) {
    if (parameters == nullptr) return EXPORT_REPORT(device, ZORVA_ERROR_INVALID_PARAMETER);
    clp_property_value value{};
    value.face_id_parameters = *parameters;
    return EXPORT_REPORT(device, zorva_property_set(device, CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS, &value));
}
ZORVA_EXPORT zorva_error_t zorva_face_id_parameters_subscribe(zorva_device_t* device,
                                                              zorva_face_id_parameters_callback_t callback,
                                                              void* user) {
    return EXPORT_REPORT(
        device, zorva_property_subscribe(device, CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS, as_any(callback), user));
}
ZORVA_EXPORT zorva_error_t zorva_face_id_parameters_unsubscribe(zorva_device_t* device) {
    return EXPORT_REPORT(device, zorva_property_unsubscribe(device, CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS));
}

ZORVA_EXPORT zorva_error_t zorva_get_face_id_state(zorva_device_t* device, zorva_face_id_state_t* state) {
    return EXPORT_REPORT(device,
                         zorva_property_get(device, CLP_PROPERTY_ENUM_FACE_ID_STATE, &face_id_state_receiver, state));
}
ZORVA_EXPORT zorva_error_t zorva_face_id_state_subscribe(zorva_device_t* device,
                                                         zorva_face_id_state_callback_t callback, void* user) {
    return EXPORT_REPORT(device,
                         zorva_property_subscribe(device, CLP_PROPERTY_ENUM_FACE_ID_STATE, as_any(callback), user));
}
ZORVA_EXPORT zorva_error_t zorva_face_id_state_unsubscribe(zorva_device_t* device) {
    return EXPORT_REPORT(device, zorva_property_unsubscribe(device, CLP_PROPERTY_ENUM_FACE_ID_STATE));
}

ZORVA_EXPORT zorva_error_t zorva_hardware_configuration_get(zorva_device_t* device,
                                                            zorva_hardware_configuration_t* configuration) {
    return EXPORT_REPORT(device, zorva_property_get(device, CLP_PROPERTY_ENUM_HARDWARE_CONFIGURATION,
                                                    &hardware_configuration_receiver, configuration));
}

ZORVA_EXPORT zorva_error_t zorva_get_combined_gaze_hid_track_box(zorva_device_t* device,
                                                                 float track_box[ZORVA_TRACK_BOX_VALUE_COUNT]) {
    const zorva_error_t got =
        zorva_property_get(device, CLP_PROPERTY_ENUM_TRACK_BOX_COMBINED_GAZE, &track_box_receiver, track_box);
    if (got != ZORVA_ERROR_NOT_SUPPORTED) return EXPORT_REPORT(device, got);
    std::memcpy(track_box, default_track_box, sizeof default_track_box);
    return ZORVA_ERROR_NO_ERROR;
}

ZORVA_EXPORT zorva_error_t zorva_calibration_stimulus_points_get(zorva_device_t* device,
                                                                 zorva_calibration_stimulus_points_t* points) {
    return EXPORT_REPORT(device, zorva_property_get(device, CLP_PROPERTY_ENUM_CALIBRATION_STIMULUS_POINTS,
                                                    &stimulus_points_receiver, points));
}

ZORVA_EXPORT zorva_error_t zorva_power_save_activate(zorva_device_t* device) {
    return EXPORT_REPORT(device, set_flag(device, CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE, 1));
}
ZORVA_EXPORT zorva_error_t zorva_power_save_deactivate(zorva_device_t* device) {
    return EXPORT_REPORT(device, set_flag(device, CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE, 0));
}
ZORVA_EXPORT zorva_error_t zorva_remote_wake_activate(zorva_device_t* device) {
    return EXPORT_REPORT(device, set_flag(device, CLP_PROPERTY_ENUM_REMOTE_WAKE_ACTIVE, 1));
}
ZORVA_EXPORT zorva_error_t zorva_remote_wake_deactivate(zorva_device_t* device) {
    return EXPORT_REPORT(device, set_flag(device, CLP_PROPERTY_ENUM_REMOTE_WAKE_ACTIVE, 0));
}
ZORVA_EXPORT zorva_error_t zorva_pause_device(zorva_device_t* device) {
    return EXPORT_REPORT(device, set_flag(device, CLP_PROPERTY_ENUM_DEVICE_PAUSED, 1));
}
ZORVA_EXPORT zorva_error_t zorva_resume_device(zorva_device_t* device) {
    return EXPORT_REPORT(device, set_flag(device, CLP_PROPERTY_ENUM_DEVICE_PAUSED, 0));
}

ZORVA_EXPORT zorva_error_t zorva_face_id_enroll_clear(zorva_device_t* device, const uint32_t* face_id) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (face_id == nullptr) return EXPORT_REPORT(device, ZORVA_ERROR_INVALID_PARAMETER);
    clp_command_request request{};
    request.face_id = *face_id;
    return EXPORT_REPORT(device, device_command(device, {CLP_COMMAND_ENUM_FACE_ID_ENROLL_CLEAR, &request, nullptr,
                                                         nullptr, 0, calibration_step::none}));
}

ZORVA_EXPORT zorva_error_t zorva_face_id_enroll(zorva_device_t* device, const uint32_t* face_id, uint32_t* result) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (face_id == nullptr || result == nullptr) return EXPORT_REPORT(device, ZORVA_ERROR_INVALID_PARAMETER);
    clp_command_request request{};
    request.face_id = *face_id;
    return EXPORT_REPORT(device, device_command(device, {CLP_COMMAND_ENUM_FACE_ID_ENROLL, &request,
                                                         &face_id_enroll_receiver, result, 0, calibration_step::none}));
}

ZORVA_EXPORT zorva_error_t zorva_logs_retrieve(zorva_device_t* device, zorva_log_receiver_t receiver, void* user) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (receiver == nullptr) return EXPORT_REPORT(device, ZORVA_ERROR_INVALID_PARAMETER);
    receiver_context<zorva_log_receiver_t> context{receiver, user};
    return EXPORT_REPORT(device,
                         device_command(device, {CLP_COMMAND_ENUM_LOGS_RETRIEVE, nullptr, &logs_receiver, &context,
                                                 COMMAND_ANNOUNCED | COMMAND_MARKED, calibration_step::none}));
}

ZORVA_EXPORT zorva_error_t zorva_diagnostic_images_retrieve(zorva_device_t* device,
                                                            zorva_diagnostic_images_receiver_t receiver, void* user) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (receiver == nullptr) return EXPORT_REPORT(device, ZORVA_ERROR_INVALID_PARAMETER);
    receiver_context<zorva_diagnostic_images_receiver_t> context{receiver, user};
    return EXPORT_REPORT(device, device_command(device, {CLP_COMMAND_ENUM_DIAGNOSTIC_IMAGES_RETRIEVE, nullptr,
                                                         &diagnostic_images_receiver, &context,
                                                         COMMAND_ANNOUNCED | COMMAND_MARKED, calibration_step::none}));
}

ZORVA_EXPORT zorva_error_t zorva_send_custom_command(zorva_device_t* device, uint32_t command, const void* data,
                                                     uint64_t size, zorva_data_receiver_t receiver, void* user) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (data == nullptr || size == 0 || receiver == nullptr) {
        return EXPORT_REPORT(device, ZORVA_ERROR_INVALID_PARAMETER);
    }
    clp_command_request request{};
    request.custom_command = {command, {static_cast<const uint8_t*>(data), size}};
    receiver_context<zorva_data_receiver_t> context{receiver, user};
    return EXPORT_REPORT(
        device, device_command(device, {CLP_COMMAND_ENUM_CUSTOM_COMMAND, &request, &custom_command_receiver, &context,
                                        COMMAND_ANNOUNCED, calibration_step::none}));
}

ZORVA_EXPORT zorva_error_t zorva_diagnostics_image_subscribe(zorva_device_t* device,
                                                             zorva_diagnostics_image_callback_t callback, void* user) {
    return EXPORT_REPORT(device,
                         zorva_stream_subscribe(device, ZORVA_STREAM_DIAGNOSTICS_IMAGE, as_any(callback), user));
}
ZORVA_EXPORT zorva_error_t zorva_diagnostics_image_unsubscribe(zorva_device_t* device) {
    return EXPORT_REPORT(device, zorva_stream_unsubscribe(device, ZORVA_STREAM_DIAGNOSTICS_IMAGE));
}

#define ZORVA_INTERNAL_STREAM_EXPORTS(name, id, callback_type)                                                        \
    ZORVA_EXPORT zorva_error_t zorva_##name##_subscribe(zorva_device_t* device, callback_type callback, void* user) { \
        return EXPORT_REPORT(device, zorva_internal_stream_subscribe(device, id, as_any(callback), user));            \
    }                                                                                                                 \
    ZORVA_EXPORT zorva_error_t zorva_##name##_unsubscribe(zorva_device_t* device) {                                   \
        return EXPORT_REPORT(device, zorva_internal_stream_unsubscribe(device, id));                                  \
    }

ZORVA_INTERNAL_STREAM_EXPORTS(low_frequency_head_rotation, ZORVA_INTERNAL_STREAM_LOW_FREQUENCY_HEAD_ROTATION,
                              zorva_low_frequency_head_rotation_callback_t)
ZORVA_INTERNAL_STREAM_EXPORTS(low_frequency_head_position, ZORVA_INTERNAL_STREAM_LOW_FREQUENCY_HEAD_POSITION,
                              zorva_low_frequency_head_position_callback_t)
ZORVA_INTERNAL_STREAM_EXPORTS(multiple_faces_position, ZORVA_INTERNAL_STREAM_MULTIPLE_FACES_POSITION,
                              zorva_multiple_faces_position_callback_t)
ZORVA_INTERNAL_STREAM_EXPORTS(image_collection, ZORVA_INTERNAL_STREAM_IMAGE_COLLECTION,
                              zorva_image_collection_callback_t)
ZORVA_INTERNAL_STREAM_EXPORTS(wearable_limited_image, ZORVA_INTERNAL_STREAM_WEARABLE_LIMITED_IMAGE,
                              zorva_wearable_limited_image_callback_t)

ZORVA_EXPORT zorva_error_t zorva_custom_stream_subscribe(zorva_device_t* device,
                                                         zorva_custom_stream_callback_t callback, uint32_t id,
                                                         void* user) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return EXPORT_REPORT(device, device_custom_stream_subscribe(device, as_any(callback), id, user));
}

ZORVA_EXPORT zorva_error_t zorva_custom_stream_unsubscribe(zorva_device_t* device, uint32_t id) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return EXPORT_REPORT(device, device_custom_stream_unsubscribe(device, id));
}

ZORVA_EXPORT zorva_error_t zorva_internal_stream_supported(zorva_device_t* device, int32_t stream,
                                                           uint32_t* supported) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = device_entry_refusal(device, supported != nullptr && stream >= 0)) {
        return EXPORT_REPORT(device, refused);
    }
    const sif_lock_guard lock(device->api_mutex);
    *supported = device_internal_stream_supported(device, static_cast<uint32_t>(stream)) ? 1 : 0;
    return ZORVA_ERROR_NO_ERROR;
}

ZORVA_EXPORT zorva_error_t zorva_internal_capability_supported(zorva_device_t* device, int32_t capability,
                                                               uint32_t* supported) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = device_entry_refusal(device, supported != nullptr && capability >= 0)) {
        return EXPORT_REPORT(device, refused);
    }
    const sif_lock_guard lock(device->api_mutex);
    // The eyeball centre is known only to a legacy tracker's platform module, which asks its tracker.
    if (capability == ZORVA_INTERNAL_CAPABILITY_EYEBALL_CENTER) {
        if (device->module == nullptr) return EXPORT_REPORT(device, ZORVA_ERROR_NOT_SUPPORTED);
        return EXPORT_REPORT(device,
                             platmod_ztp_internal_capability_supported_eyeball_center(device->module, supported));
    }
    *supported = internal_capability(device->connect_info, capability) ? 1 : 0;
    return ZORVA_ERROR_NO_ERROR;
}

ZORVA_EXPORT zorva_error_t zorva_get_device_info_internal(zorva_device_t* device,
                                                          char texts[2][ZORVA_INTERNAL_INFO_TEXT_SIZE]) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = device_entry_refusal(device, texts != nullptr)) {
        return EXPORT_REPORT(device, refused);
    }
    const sif_lock_guard lock(device->api_mutex);
    const clp_connect_response& info = device->connect_info;
    if (strnlen(info.internal_info_text_1, sizeof info.internal_info_text_1) >= ZORVA_INTERNAL_INFO_TEXT_SIZE ||
        strnlen(info.internal_info_text_2, sizeof info.internal_info_text_2) >= ZORVA_INTERNAL_INFO_TEXT_SIZE) {
        return EXPORT_REPORT(device, ZORVA_ERROR_INTERNAL);
    }
    bounded_copy(texts[0], info.internal_info_text_1, ZORVA_INTERNAL_INFO_TEXT_SIZE);
    bounded_copy(texts[1], info.internal_info_text_2, ZORVA_INTERNAL_INFO_TEXT_SIZE);
    return ZORVA_ERROR_NO_ERROR;
}

} // extern "C"
