// The exports of zorva.h that tell what a device offers: streams, capabilities, states, its track box and its
// identity. Most answer from what the device announced when it connected, read under its API lock, under which a
// reconnection replaces it.

#include <zorva/zorva.h>

#include <cstring>
#include <initializer_list>

#include "client/api/export_report.h"
#include "client/core/device_subscriptions.h"

namespace {

bool compound_holds(const clp_connect_response& info, uint32_t compound, uint32_t stream) {
    for (int32_t i = 0; i < info.compound_stream_count && i < clp_compound_streams_max; ++i) {
        const clp_compound_stream_entry& entry = info.compound_streams[i];
        if (entry.id == compound && id_list_holds(entry.streams, entry.stream_count, stream)) return true;
    }
    return false;
}

bool commands_hold_all(const clp_connect_response& info, std::initializer_list<uint32_t> commands) {
    for (const uint32_t command : commands) {
        if (!id_list_holds(info.commands, info.command_count, command)) return false;
    }
    return true;
}

// The wearable capabilities from 10 on: the member stream of the combined wearable stream that each one names.
constexpr uint32_t wearable_members[] = {
    CLP_STREAM_ENUM_WEARABLE_PUPIL_DIAMETER,       CLP_STREAM_ENUM_WEARABLE_PUPIL_POSITION,
    CLP_STREAM_ENUM_WEARABLE_EYE_OPENNESS,         CLP_STREAM_ENUM_WEARABLE_3D_GAZE_PER_EYE,
    CLP_STREAM_ENUM_USER_POSITION_GUIDE_XY,        CLP_STREAM_ENUM_WEARABLE_TRACKING_IMPROVEMENTS,
    CLP_STREAM_ENUM_WEARABLE_CONVERGENCE_DISTANCE, CLP_STREAM_ENUM_WEARABLE_IMPROVE_USER_POSITION_HMD,
    CLP_STREAM_ENUM_WEARABLE_INCREASE_EYE_RELIEF,
};
constexpr int32_t first_wearable_member_capability = ZORVA_CAPABILITY_WEARABLE_PUPIL_DIAMETER;

// Per-eye calibration and face type are known only to a legacy tracker's platform module, which asks its tracker;
// a device without one has neither.
bool capability_of(const clp_connect_response& info, int32_t capability) {
    switch (capability) {
    case ZORVA_CAPABILITY_DISPLAY_AREA_WRITABLE:
        return id_list_holds(info.settable_properties, info.settable_property_count, CLP_PROPERTY_ENUM_DISPLAY_AREA);
    case ZORVA_CAPABILITY_CALIBRATION_2D:
        return commands_hold_all(
            info, {CLP_COMMAND_ENUM_CALIBRATION_START, CLP_COMMAND_ENUM_CALIBRATION_STOP,
                   CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_2D, CLP_COMMAND_ENUM_CALIBRATION_DISCARD_DATA_2D,
                   CLP_COMMAND_ENUM_CALIBRATION_COMPUTE_AND_APPLY});
    case ZORVA_CAPABILITY_CALIBRATION_3D:
        return commands_hold_all(
            info, {CLP_COMMAND_ENUM_CALIBRATION_START, CLP_COMMAND_ENUM_CALIBRATION_STOP,
                   CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_3D, CLP_COMMAND_ENUM_CALIBRATION_DISCARD_DATA_3D,
                   CLP_COMMAND_ENUM_CALIBRATION_COMPUTE_AND_APPLY});
    case ZORVA_CAPABILITY_COMBINED_GAZE_VR:
        return compound_holds(info, CLP_COMPOUND_STREAM_ENUM_WEARABLE, CLP_STREAM_ENUM_WEARABLE_3D_GAZE_COMBINED);
    case ZORVA_CAPABILITY_USER_POSITION_GUIDE_XY:
        return compound_holds(info, CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ,
                              CLP_STREAM_ENUM_USER_POSITION_GUIDE_XY);
    case ZORVA_CAPABILITY_USER_POSITION_GUIDE_Z:
        return compound_holds(info, CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ,
                              CLP_STREAM_ENUM_USER_POSITION_GUIDE_Z);
    case ZORVA_CAPABILITY_WEARABLE_LIMITED_IMAGE:
        return id_list_holds(info.streams, info.stream_count, CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE);
    default: break;
    }
    const int32_t member = capability - first_wearable_member_capability;
    return member >= 0 && member < static_cast<int32_t>(sizeof wearable_members / sizeof wearable_members[0]) &&
           compound_holds(info, CLP_COMPOUND_STREAM_ENUM_WEARABLE, wearable_members[member]);
}

using module_capability_fn = zorva_error_t (*)(platmod_t*, uint32_t*);
// The capabilities a platform module answers from its tracker rather than from what the service announced.
module_capability_fn module_capability(int32_t capability) {
    switch (capability) {
    case ZORVA_CAPABILITY_CALIBRATION_PER_EYE: return &platmod_ztp_capability_supported_calibration_per_eye;
    case ZORVA_CAPABILITY_COMBINED_GAZE_VR: return &platmod_ztp_capability_supported_combined_gaze_vr;
    case ZORVA_CAPABILITY_FACE_TYPE: return &platmod_ztp_capability_supported_face_type;
    default: return nullptr;
    }
}

// The property behind each state of zorva_get_state_bool and zorva_get_state_uint32; the texts have none.
constexpr uint32_t no_property = 0;
constexpr uint32_t state_properties[] = {
    CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE,
    CLP_PROPERTY_ENUM_REMOTE_WAKE_ACTIVE,
    CLP_PROPERTY_ENUM_DEVICE_PAUSED,
    CLP_PROPERTY_ENUM_EXCLUSIVE_MODE,
    no_property,
    no_property,
    CLP_PROPERTY_ENUM_CALIBRATION_ID,
    CLP_PROPERTY_ENUM_CALIBRATION_ACTIVE,
};

struct state_context {
    uint32_t state;
    uint32_t* out;
    zorva_error_t result;
};

void state_bool_receiver(const void* value, void* context) {
    auto* c = static_cast<state_context*>(context);
    if (c->state == ZORVA_STATE_CALIBRATION_ID) {
        c->result = ZORVA_ERROR_INVALID_PARAMETER;
        return;
    }
    *c->out = static_cast<const uint8_t*>(value)[0] != 0 ? 1 : 0;
}

void state_uint32_receiver(const void* value, void* context) {
    auto* c = static_cast<state_context*>(context);
    if (c->state != ZORVA_STATE_CALIBRATION_ID) {
        c->result = ZORVA_ERROR_INVALID_PARAMETER;
        return;
    }
    std::memcpy(c->out, value, sizeof *c->out);
}

zorva_error_t state_value(zorva_device_t* device, uint32_t state, uint32_t* value, clp_client_receiver_fn receiver) {
    if (value == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    const uint32_t property =
        state < sizeof state_properties / sizeof state_properties[0] ? state_properties[state] : no_property;
    if (property == no_property) return ZORVA_ERROR_INVALID_PARAMETER;
    state_context context{state, value, ZORVA_ERROR_NO_ERROR};
    const zorva_error_t got = zorva_property_get(device, property, receiver, &context);
    return context.result != ZORVA_ERROR_NO_ERROR ? context.result : got;
}

template <std::size_t N>
bool terminated(const char (&text)[N]) {
    return std::memchr(text, '\0', N) != nullptr;
}

template <std::size_t N, std::size_t M>
void copy_text(char (&to)[N], const char (&from)[M]) {
    static_assert(N <= M);
    std::memcpy(to, from, N);
    to[N - 1] = '\0';
}

} // namespace

extern "C" {

ZORVA_EXPORT zorva_error_t zorva_stream_supported(zorva_device_t* device, int32_t stream, uint32_t* supported) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = device_entry_refusal(device, supported != nullptr && stream >= 0)) {
        return EXPORT_REPORT(device, refused);
    }
    const sif_lock_guard lock(device->api_mutex);
    *supported = device_stream_supported(device, static_cast<uint32_t>(stream)) ? 1 : 0;
    return ZORVA_ERROR_NO_ERROR;
}

ZORVA_EXPORT zorva_error_t zorva_capability_supported(zorva_device_t* device, int32_t capability, uint32_t* supported) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = device_entry_refusal(device, supported != nullptr && capability >= 0)) {
        return EXPORT_REPORT(device, refused);
    }
    const sif_lock_guard lock(device->api_mutex);
    *supported = 0;
    if (device->module != nullptr) {
        if (const auto asked = module_capability(capability)) {
            return EXPORT_REPORT(device, asked(device->module, supported));
        }
    }
    *supported = capability_of(device->connect_info, capability) ? 1 : 0;
    return ZORVA_ERROR_NO_ERROR;
}

ZORVA_EXPORT zorva_error_t zorva_get_state_bool(zorva_device_t* device, uint32_t state, uint32_t* value) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return EXPORT_REPORT(device, state_value(device, state, value, &state_bool_receiver));
}

ZORVA_EXPORT zorva_error_t zorva_get_state_uint32(zorva_device_t* device, uint32_t state, uint32_t* value) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return EXPORT_REPORT(device, state_value(device, state, value, &state_uint32_receiver));
}

ZORVA_EXPORT zorva_error_t zorva_get_state_string(zorva_device_t* device, uint32_t state,
                                                  char text[ZORVA_STATE_TEXT_SIZE]) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = device_entry_refusal(device, text != nullptr)) {
        return EXPORT_REPORT(device, refused);
    }
    // The fault and warning texts come from a legacy tracker's platform module, which reports its own failures.
    if (state != ZORVA_STATE_FAULT && state != ZORVA_STATE_WARNING) {
        return EXPORT_REPORT(device, ZORVA_ERROR_INVALID_PARAMETER);
    }
    const sif_lock_guard lock(device->api_mutex);
    if (device->module == nullptr) return EXPORT_REPORT(device, ZORVA_ERROR_NOT_SUPPORTED);
    return state == ZORVA_STATE_FAULT ? platmod_ztp_get_state_fault(device->module, text)
                                      : platmod_ztp_get_state_warning(device->module, text);
}

ZORVA_EXPORT zorva_error_t zorva_get_track_box(zorva_device_t* device, float track_box[ZORVA_TRACK_BOX_VALUE_COUNT]) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = device_entry_refusal(device, track_box != nullptr)) {
        return EXPORT_REPORT(device, refused);
    }
    const sif_lock_guard lock(device->api_mutex);
    if (device->module == nullptr) return EXPORT_REPORT(device, ZORVA_ERROR_NOT_SUPPORTED);
    return platmod_ztp_get_track_box(device->module, track_box);
}

ZORVA_EXPORT zorva_error_t zorva_get_device_info(zorva_device_t* device, zorva_device_info_t* info) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = device_entry_refusal(device, info != nullptr)) {
        return EXPORT_REPORT(device, refused);
    }
    const sif_lock_guard lock(device->api_mutex);
    const clp_connect_response& c = device->connect_info;
    if (!terminated(c.device_info_text_1) || !terminated(c.device_info_text_2) || !terminated(c.device_info_text_3) ||
        !terminated(c.device_info_text_4) || !terminated(c.device_info_text_5) || !terminated(c.device_info_text_6) ||
        !terminated(c.device_info_text_7) || !terminated(c.device_info_text_8) || !terminated(c.device_info_text_9) ||
        !terminated(c.build_version)) {
        return EXPORT_REPORT(device, ZORVA_ERROR_INTERNAL);
    }
    copy_text(info->device_info_text_1, c.device_info_text_1);
    copy_text(info->device_info_text_2, c.device_info_text_2);
    copy_text(info->device_info_text_3, c.device_info_text_3);
    copy_text(info->device_info_text_4, c.device_info_text_4);
    copy_text(info->device_info_text_5, c.device_info_text_5);
    copy_text(info->device_info_text_6, c.device_info_text_6);
    copy_text(info->device_info_text_7, c.device_info_text_7);
    copy_text(info->device_info_text_8, c.device_info_text_8);
    copy_text(info->device_info_text_9, c.device_info_text_9);
    copy_text(info->build_version, c.build_version);
    return ZORVA_ERROR_NO_ERROR;
}

} // extern "C"
