#include "corlane_ipc_service/usage_statistics.h"

#include <cstdio>

#include "corlane_protocol/clp_enums.h"

namespace {

constexpr const char* prefix = "ondrel.usages.client.";

struct usage_name {
    uint32_t kind;
    uint32_t id;
    const char* name;
};

constexpr usage_name subscription_names[] = {
    {USAGE_KIND_PROPERTY, CLP_PROPERTY_ENUM_USER_PRESENCE, "user_presence"},
    {USAGE_KIND_PROPERTY, CLP_PROPERTY_ENUM_FACE_ID_STATE, "face_id_state_notification"},
    {USAGE_KIND_PROPERTY, CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS, "face_id_parameters_notification"},
    {USAGE_KIND_PROPERTY, CLP_PROPERTY_ENUM_FIELD_OF_USE, "field_of_use_notification"},
    {USAGE_KIND_PROPERTY, CLP_PROPERTY_ENUM_DISPLAY_ID, "display_id_notification"},
    {USAGE_KIND_STREAM, CLP_STREAM_ENUM_HEADPOSE, "headpose"},
    {USAGE_KIND_STREAM, CLP_STREAM_ENUM_GAZE_POINT, "gazepoint"},
    {USAGE_KIND_STREAM, CLP_STREAM_ENUM_GAZE_ORIGIN, "gazeorigin"},
    {USAGE_KIND_STREAM, CLP_STREAM_ENUM_EYE_POSITION_NORMALIZED, "eye_position_normalized"},
    {USAGE_KIND_STREAM, CLP_STREAM_ENUM_ADVANCED_GAZE, "advanced_gaze"},
    {USAGE_KIND_STREAM, CLP_STREAM_ENUM_IMAGE_COLLECTION, "image_collection"},
    {USAGE_KIND_STREAM, CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_POSITION, "low_frequency_headpose"},
    {USAGE_KIND_STREAM, CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_ROTATION, "low_frequency_headrotation"},
    {USAGE_KIND_STREAM, CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION, "multiple_faces_position"},
    {USAGE_KIND_STREAM, CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE, "wearable_limited_image"},
    {USAGE_KIND_STREAM, CLP_STREAM_ENUM_WEARABLE_FOVEATED, "wearable_foveated"},
    {USAGE_KIND_STREAM, CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE, "diagnostics_image"},
    {USAGE_KIND_STREAM, CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE, "secondary_camera_image"},
    {USAGE_KIND_COMPOUND_STREAM, CLP_COMPOUND_STREAM_ENUM_WEARABLE, "compound_wearable"},
    {USAGE_KIND_COMPOUND_STREAM, CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ, "compound_user_position_guide"},
    {USAGE_KIND_COMPOUND_STREAM, CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER, "compound_wearable_consumer"},
    {USAGE_KIND_COMPOUND_STREAM, CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED, "compound_wearable_advanced"},
};

struct command_name {
    uint32_t id;
    const char* name;
};

constexpr command_name command_names[] = {
    {CLP_COMMAND_ENUM_CUSTOM_COMMAND, "custom_command"},
    {CLP_COMMAND_ENUM_CALIBRATION_START, "calibration_start"},
    {CLP_COMMAND_ENUM_CALIBRATION_STOP, "calibration_stop"},
    {CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_2D, "calibration_collect_data_2d"},
    {CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_3D, "calibration_collect_data_3d"},
    {CLP_COMMAND_ENUM_CALIBRATION_DISCARD_DATA_2D, "calibration_discard_data_2d"},
    {CLP_COMMAND_ENUM_CALIBRATION_DISCARD_DATA_3D, "calibration_discard_data_3d"},
    {CLP_COMMAND_ENUM_CALIBRATION_CLEAR, "calibration_clear"},
    {CLP_COMMAND_ENUM_CALIBRATION_COMPUTE_AND_APPLY, "calibration_compute_and_apply"},
    {CLP_COMMAND_ENUM_CALIBRATION_RETRIEVE, "calibration_retrieve"},
    {CLP_COMMAND_ENUM_CALIBRATION_APPLY, "calibration_apply"},
    {CLP_COMMAND_ENUM_DIAGNOSTIC_IMAGES_RETRIEVE, "diagnostic_images_retrieve"},
    {CLP_COMMAND_ENUM_LOGS_RETRIEVE, "logs_retrieve"},
    {CLP_COMMAND_ENUM_FACE_ID_ENROLL_CLEAR, "face_id_enroll_clear"},
    {CLP_COMMAND_ENUM_FACE_ID_ENROLL, "face_id_enroll"},
};

bool usable(const usage_statistics_sink_t* sink) {
    return sink != nullptr && sink->client_connected != nullptr && sink->client_disconnected != nullptr &&
           sink->report != nullptr;
}

void report(const usage_statistics_sink_t* sink, uint64_t handle, const char* suffix, const char* ending,
            const char* value) {
    char name[512];
    std::snprintf(name, sizeof name, "%s%s%s", prefix, suffix, ending);
    sink->report(sink->user, usage_key(handle), name, value);
}

const char* subscription_name(uint32_t kind, uint32_t id) {
    if (kind == USAGE_KIND_CUSTOM_STREAM) {
        return "custom_stream";
    }
    for (const usage_name& entry : subscription_names) {
        if (entry.kind == kind && entry.id == id) {
            return entry.name;
        }
    }
    return nullptr;
}

} // namespace

const char* usage_field_of_use_name(uint32_t field_of_use) {
    switch (field_of_use) {
    case 1: return "interactive";
    case 2: return "analytical";
    default: return "not_selected";
    }
}

void usage_report_client_connected(const usage_statistics_sink_t* sink, uint64_t command_handle, const char* device_url,
                                   int32_t field_of_use, const char* process_name) {
    if (!usable(sink)) {
        return;
    }
    sink->client_connected(sink->user, usage_key(command_handle), device_url, process_name);
    report(sink, command_handle, "connected", "", usage_field_of_use_name(static_cast<uint32_t>(field_of_use)));
}

void usage_report_client_disconnected(const usage_statistics_sink_t* sink, uint64_t handle) {
    if (!usable(sink)) {
        return;
    }
    report(sink, handle, "disconnected", "", "");
    sink->client_disconnected(sink->user, usage_key(handle));
}

void usage_report_subscription(const usage_statistics_sink_t* sink, uint64_t handle, uint32_t kind, uint32_t id,
                               bool subscribed) {
    const char* name = subscription_name(kind, id);
    if (usable(sink) && name != nullptr) {
        report(sink, handle, name, subscribed ? "_subscribed" : "_unsubscribed", "");
    }
}

void usage_report_command(const usage_statistics_sink_t* sink, uint64_t handle, uint32_t command_id) {
    if (!usable(sink)) {
        return;
    }
    for (const command_name& entry : command_names) {
        if (entry.id == command_id) {
            report(sink, handle, entry.name, "", "");
        }
    }
}
