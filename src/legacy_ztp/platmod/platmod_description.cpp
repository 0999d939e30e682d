// What the device offers, as the first restart learnt it: the host answers its clients' connects from this.

#include <cstring>

#include "legacy_ztp/platmod/platmod_internal.h"
#include "legacy_ztp/platmod/platmod_models.h"

namespace {

constexpr const char* three_d_generation_prefix = "VR";

void append(platmod_id_list_t& list, uint32_t id) {
    if (list.count < platmod_id_list_max) list.ids[list.count++] = id;
}

void append_all(platmod_id_list_t& list, std::initializer_list<uint32_t> ids) {
    for (uint32_t id : ids) append(list, id);
}

bool display_area_writable(platmod_t* p) {
    const platmod_models& models = platmod_model_settings;
    if (starts_with(p->identity[0], models.display_area_always_writable)) return true;
    for (const char* fixed : models.display_area_fixed) {
        if (starts_with(p->identity[0], fixed)) return false;
    }
    uint32_t writable = 0;
    return protocol_version(p) >= 0x10001 && tracker_display_area_writable(p->tracker, &writable) == 0 && writable != 0;
}

} // namespace

void build_device_description(platmod_t* p, platmod_device_description_t* d) {
    std::memset(d, 0, sizeof *d);
    d->lists_valid = 1;
    auto& readable = d->readable_properties;
    auto& writable = d->writable_properties;
    auto& subscribable = d->subscribable_properties;
    append_all(readable, {PLATMOD_PROPERTY_OUTPUT_FREQUENCY, PLATMOD_PROPERTY_DISPLAY_AREA});
    append(writable, PLATMOD_PROPERTY_OUTPUT_FREQUENCY);
    append(subscribable, PLATMOD_PROPERTY_DISPLAY_AREA);
    append(d->enumerable_properties, PLATMOD_PROPERTY_OUTPUT_FREQUENCY);
    if (display_area_writable(p)) append(writable, PLATMOD_PROPERTY_DISPLAY_AREA);

    platmod_device_state state{};
    {
        sif_lock_guard lock(p->state_mutex);
        state = p->state;
    }
    const bool status = state.status_known != 0;
    if (status && state.device_paused.known != 0) {
        append(readable, PLATMOD_PROPERTY_DEVICE_PAUSED);
        append(writable, PLATMOD_PROPERTY_DEVICE_PAUSED);
        append(subscribable, PLATMOD_PROPERTY_DEVICE_PAUSED);
    }
    char name[tracker_name_bytes];
    if (tracker_get_device_name(p->tracker, name) == TRACKER_ERROR_NO_ERROR) {
        append(readable, PLATMOD_PROPERTY_DEVICE_NAME);
        append(writable, PLATMOD_PROPERTY_DEVICE_NAME);
    }
    if (status && state.calibration_active.known != 0) append(readable, PLATMOD_PROPERTY_CALIBRATION_ACTIVE);
    append(subscribable, PLATMOD_PROPERTY_CALIBRATION_ACTIVE);
    if (status && state.calibration_id_known != 0) {
        append(readable, PLATMOD_PROPERTY_CALIBRATION_ID);
        append(subscribable, PLATMOD_PROPERTY_CALIBRATION_ID);
    }
    if (status && state.remote_wake_active.known != 0) {
        append(readable, PLATMOD_PROPERTY_REMOTE_WAKE_ACTIVE);
        append(writable, PLATMOD_PROPERTY_REMOTE_WAKE_ACTIVE);
    }
    if (status && state.power_save_active.known != 0) {
        append(readable, PLATMOD_PROPERTY_POWER_SAVE_ACTIVE);
        append(writable, PLATMOD_PROPERTY_POWER_SAVE_ACTIVE);
        append(subscribable, PLATMOD_PROPERTY_POWER_SAVE_ACTIVE);
    }
    if (status && state.exclusive_mode.known != 0) {
        append(readable, PLATMOD_PROPERTY_EXCLUSIVE_MODE);
        append(writable, PLATMOD_PROPERTY_EXCLUSIVE_MODE);
        append(subscribable, PLATMOD_PROPERTY_EXCLUSIVE_MODE);
    }
    const char* generation = p->identity[2];
    const bool three_d = starts_with(generation, three_d_generation_prefix);
    if (three_d) {
        append(readable, PLATMOD_PROPERTY_LENS_CONFIGURATION);
        append(writable, PLATMOD_PROPERTY_LENS_CONFIGURATION);
    }
    if (p->capabilities.valid != 0 && p->capabilities.enabled_eye != 0) {
        append(readable, PLATMOD_PROPERTY_ENABLED_EYE);
        append(writable, PLATMOD_PROPERTY_ENABLED_EYE);
        append(subscribable, PLATMOD_PROPERTY_ENABLED_EYE);
    }

    append(d->streams, PLATMOD_STREAM_CUSTOM);
    if (platmod_head_pose_available(p)) append(d->streams, PLATMOD_STREAM_HEAD_POSE);
    if (stream_type_supported(p, TRACKER_ENUMERATED_STREAM_GAZE)) {
        append_all(d->streams, {PLATMOD_STREAM_GAZE_POINT, PLATMOD_STREAM_GAZE_ORIGIN,
                                PLATMOD_STREAM_EYE_POSITION_NORMALIZED, PLATMOD_STREAM_ADVANCED_GAZE});
        if (p->presence_source == PLATMOD_SOURCE_FROM_GAZE) append(d->streams, PLATMOD_STREAM_USER_PRESENCE);
    }
    if (stream_type_supported(p, TRACKER_ENUMERATED_STREAM_PRESENCE) && p->presence_source == PLATMOD_SOURCE_TRACKER) {
        append(d->streams, PLATMOD_STREAM_USER_PRESENCE);
    }
    if (stream_type_supported(p, TRACKER_ENUMERATED_STREAM_IMAGE_COLLECTION)) {
        append(d->streams, PLATMOD_STREAM_IMAGE_COLLECTION);
    }
    if (stream_type_supported(p, TRACKER_ENUMERATED_STREAM_DIAGNOSTICS_IMAGE)) {
        append(d->streams, PLATMOD_STREAM_DIAGNOSTICS_IMAGE);
    }
    if (stream_type_supported(p, TRACKER_ENUMERATED_STREAM_WEARABLE)) {
        platmod_compound_stream_entry_t& wearable = d->compound_streams[d->compound_stream_count++];
        wearable.compound_stream_id = PLATMOD_COMPOUND_STREAM_WEARABLE;
        for (uint32_t id : {PLATMOD_STREAM_WEARABLE_PUPIL_DIAMETER, PLATMOD_STREAM_WEARABLE_PUPIL_POSITION,
                            PLATMOD_STREAM_WEARABLE_EYE_OPENNESS, PLATMOD_STREAM_WEARABLE_3D_GAZE_PER_EYE,
                            PLATMOD_STREAM_WEARABLE_3D_GAZE_COMBINED}) {
            wearable.stream_ids[wearable.count++] = id;
        }
    }

    append_all(d->commands, {PLATMOD_COMMAND_CUSTOM_COMMAND, PLATMOD_COMMAND_TIMESTAMP});
    const bool without_calibration = platmod_model_settings.without_calibration[0] != '\0' &&
                                     std::strcmp(generation, platmod_model_settings.without_calibration) == 0;
    if (three_d) {
        append_all(d->commands,
                   {PLATMOD_COMMAND_CALIBRATION_RETRIEVE, PLATMOD_COMMAND_CALIBRATION_APPLY,
                    PLATMOD_COMMAND_CALIBRATION_CLEAR, PLATMOD_COMMAND_CALIBRATION_START,
                    PLATMOD_COMMAND_CALIBRATION_STOP, PLATMOD_COMMAND_CALIBRATION_COLLECT_DATA_3D,
                    PLATMOD_COMMAND_CALIBRATION_DISCARD_DATA_3D, PLATMOD_COMMAND_CALIBRATION_COMPUTE_AND_APPLY});
    } else if (!without_calibration) {
        append_all(d->commands,
                   {PLATMOD_COMMAND_CALIBRATION_RETRIEVE, PLATMOD_COMMAND_CALIBRATION_APPLY,
                    PLATMOD_COMMAND_CALIBRATION_CLEAR, PLATMOD_COMMAND_CALIBRATION_START,
                    PLATMOD_COMMAND_CALIBRATION_STOP, PLATMOD_COMMAND_CALIBRATION_COLLECT_DATA_2D,
                    PLATMOD_COMMAND_CALIBRATION_DISCARD_DATA_2D, PLATMOD_COMMAND_CALIBRATION_COMPUTE_AND_APPLY});
    }

    copy_text(d->device_id, p->device_id, sizeof d->device_id);
    d->identity_valid = 1;
    copy_text(d->identity_1, p->identity[0], sizeof d->identity_1);
    copy_text(d->identity_2, p->identity[1], sizeof d->identity_2);
    copy_text(d->generation, p->identity[2], sizeof d->generation);
    copy_text(d->identity_4, p->identity[3], sizeof d->identity_4);
    copy_text(d->property_text_1, p->property_text_1, sizeof d->property_text_1);
    copy_text(d->property_text_2, p->property_texts[0], sizeof d->property_text_2);
    copy_text(d->property_text_3, p->property_texts[1], sizeof d->property_text_3);
    if (tracker_get_geometry_mounting(p->tracker, &d->geometry_mounting) == TRACKER_ERROR_NO_ERROR) {
        d->geometry_valid = 1;
    } else {
        std::memset(&d->geometry_mounting, 0, sizeof d->geometry_mounting);
    }
}
