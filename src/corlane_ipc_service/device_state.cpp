#include "corlane_ipc_service/device_state.h"

#include <bit>
#include <cstring>

#include "context/codes.h"

namespace {

constexpr uint32_t unmapped = 0xFFFFFFFF;

constexpr code_map<uint32_t, uint32_t> property_map[] = {
    {0, CLP_PROPERTY_ENUM_DISPLAY_AREA},
    {1, CLP_PROPERTY_ENUM_TRACK_BOX_COMBINED_GAZE},
    {2, CLP_PROPERTY_ENUM_DEVICE_PAUSED},
    {3, CLP_PROPERTY_ENUM_DEVICE_NAME},
    {4, CLP_PROPERTY_ENUM_LENS_CONFIGURATION},
    {5, CLP_PROPERTY_ENUM_CALIBRATION_ACTIVE},
    {6, CLP_PROPERTY_ENUM_CALIBRATION_ID},
    {7, CLP_PROPERTY_ENUM_REMOTE_WAKE_ACTIVE},
    {8, CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE},
    {9, CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY},
    {10, CLP_PROPERTY_ENUM_HARDWARE_CONFIGURATION},
    {11, CLP_PROPERTY_ENUM_ENABLED_EYE},
    {12, CLP_PROPERTY_ENUM_FACE_ID_STATE},
    {13, CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS},
    {14, CLP_PROPERTY_ENUM_EXCLUSIVE_MODE},
    {16, CLP_PROPERTY_ENUM_DISPLAY_ID},
    {17, CLP_PROPERTY_ENUM_CALIBRATION_STIMULUS_POINTS},
};

// The module's user presence is a stream there and a notification here.
constexpr uint32_t module_user_presence_stream = 8;

constexpr code_map<uint32_t, uint32_t> stream_map[] = {
    {0, CLP_STREAM_ENUM_CUSTOM},
    {1, CLP_STREAM_ENUM_HEADPOSE},
    {2, CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_POSITION},
    {3, CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_ROTATION},
    {4, CLP_STREAM_ENUM_GAZE_POINT},
    {5, CLP_STREAM_ENUM_GAZE_ORIGIN},
    {6, CLP_STREAM_ENUM_EYE_POSITION_NORMALIZED},
    {7, CLP_STREAM_ENUM_ADVANCED_GAZE},
    {9, CLP_STREAM_ENUM_WEARABLE_PUPIL_DIAMETER},
    {10, CLP_STREAM_ENUM_WEARABLE_PUPIL_POSITION},
    {11, CLP_STREAM_ENUM_WEARABLE_EYE_OPENNESS},
    {12, CLP_STREAM_ENUM_WEARABLE_3D_GAZE_PER_EYE},
    {13, CLP_STREAM_ENUM_WEARABLE_3D_GAZE_COMBINED},
    {14, CLP_STREAM_ENUM_IMAGE_COLLECTION},
    {15, CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION},
    {16, CLP_STREAM_ENUM_USER_POSITION_GUIDE_XY},
    {17, CLP_STREAM_ENUM_USER_POSITION_GUIDE_Z},
    {18, CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE},
    {19, CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE},
    {20, CLP_STREAM_ENUM_WEARABLE_FOVEATED},
    {21, CLP_STREAM_ENUM_WEARABLE_TRACKING_IMPROVEMENTS},
    {22, CLP_STREAM_ENUM_WEARABLE_CONVERGENCE_DISTANCE},
    {23, CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE},
    {24, CLP_STREAM_ENUM_WEARABLE_IMPROVE_USER_POSITION_HMD},
    {25, CLP_STREAM_ENUM_WEARABLE_INCREASE_EYE_RELIEF},
};

constexpr code_map<uint32_t, uint32_t> command_map[] = {
    {0, CLP_COMMAND_ENUM_CALIBRATION_RETRIEVE},
    {1, CLP_COMMAND_ENUM_CALIBRATION_APPLY},
    {2, CLP_COMMAND_ENUM_CALIBRATION_CLEAR},
    {3, CLP_COMMAND_ENUM_CALIBRATION_START},
    {4, CLP_COMMAND_ENUM_CALIBRATION_STOP},
    {5, CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_2D},
    {6, CLP_COMMAND_ENUM_CALIBRATION_DISCARD_DATA_2D},
    {7, CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_3D},
    {8, CLP_COMMAND_ENUM_CALIBRATION_DISCARD_DATA_3D},
    {9, CLP_COMMAND_ENUM_CALIBRATION_COMPUTE_AND_APPLY},
    {10, CLP_COMMAND_ENUM_CUSTOM_COMMAND},
    {11, CLP_COMMAND_ENUM_TIMESYNC},
    {14, CLP_COMMAND_ENUM_DIAGNOSTIC_IMAGES_RETRIEVE},
    {15, CLP_COMMAND_ENUM_LOGS_RETRIEVE},
    {16, CLP_COMMAND_ENUM_FACE_ID_ENROLL_CLEAR},
    {17, CLP_COMMAND_ENUM_FACE_ID_ENROLL},
};

constexpr code_map<uint32_t, uint32_t> compound_map[] = {
    {0, CLP_COMPOUND_STREAM_ENUM_WEARABLE},
    {1, CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER},
    {2, CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED},
    {3, CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ},
};

// What the service serves itself, after the module's commands.
constexpr uint32_t service_commands[] = {
    CLP_COMMAND_ENUM_STREAM_START,
    CLP_COMMAND_ENUM_STREAM_STOP,
    CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_START,
    CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_STOP,
    CLP_COMMAND_ENUM_CUSTOM_STREAM_START,
    CLP_COMMAND_ENUM_CUSTOM_STREAM_STOP,
    CLP_COMMAND_ENUM_COMPOUND_STREAM_START,
    CLP_COMMAND_ENUM_COMPOUND_STREAM_STOP,
};

struct state_lock {
    explicit state_lock(clis_device_state_t* state) : mutex(state->mutex) {
        if (mutex != nullptr) {
            sif_mutex_lock(mutex);
        }
    }
    ~state_lock() {
        if (mutex != nullptr) {
            sif_mutex_unlock(mutex);
        }
    }
    state_lock(const state_lock&) = delete;
    state_lock& operator=(const state_lock&) = delete;
    sif_mutex* mutex;
};

// Appends within the list's room; ids beyond it are dropped.
template <int32_t N>
void append(device_state_list<N>& list, uint32_t id) {
    if (id != unmapped && list.count < N) {
        list.ids[list.count++] = id;
    }
}

template <std::size_t M, int32_t N>
void map_into(device_state_list<N>& list, const platmod_id_list_t& source,
              const code_map<uint32_t, uint32_t> (&table)[M]) {
    list.count = 0;
    const int32_t count = source.count < platmod_id_list_max ? source.count : platmod_id_list_max;
    for (int32_t at = 0; at < count; ++at) {
        append(list, map_code(table, source.ids[at], unmapped));
    }
}

template <int32_t N>
bool contains(clis_device_state_t* state, const device_state_list<N>& list, uint32_t id) {
    state_lock lock(state);
    for (int32_t at = 0; at < list.count; ++at) {
        if (list.ids[at] == id) {
            return true;
        }
    }
    return false;
}

bool lists_user_presence(const platmod_id_list_t& streams) {
    for (int32_t at = 0; at < streams.count && at < platmod_id_list_max; ++at) {
        if (streams.ids[at] == module_user_presence_stream) {
            return true;
        }
    }
    return false;
}

void build_lists(clis_device_state_t* state, const platmod_device_description_t& description) {
    const platmod_id_list_t& commands = description.commands;
    for (int32_t at = 0; at < commands.count && at < platmod_id_list_max; ++at) {
        append(state->commands, map_code(command_map, commands.ids[at], unmapped));
    }
    for (uint32_t command : service_commands) {
        append(state->commands, command);
    }
    map_into(state->streams, description.streams, stream_map);
    map_into(state->enumerable_properties, description.enumerable_properties, property_map);

    device_state_list<CLP_PROPERTYCOUNT>& notifying = state->notification_properties;
    notifying = {};
    if (lists_user_presence(description.streams)) {
        notifying.ids[CLP_PROPERTY_ENUM_USER_PRESENCE] = CLP_PROPERTY_ENUM_USER_PRESENCE;
    }
    const platmod_id_list_t& subscribable = description.subscribable_properties;
    for (int32_t at = 0; at < subscribable.count && at < platmod_id_list_max; ++at) {
        const uint32_t property = map_code(property_map, subscribable.ids[at], unmapped);
        if (property < CLP_PROPERTYCOUNT) {
            notifying.ids[property] = property;
        }
    }
    notifying.ids[CLP_PROPERTY_ENUM_FIELD_OF_USE] = CLP_PROPERTY_ENUM_FIELD_OF_USE;
    notifying.count = CLP_PROPERTYCOUNT;

    map_into(state->gettable_properties, description.readable_properties, property_map);
    append(state->gettable_properties, CLP_PROPERTY_ENUM_FIELD_OF_USE);
    map_into(state->settable_properties, description.writable_properties, property_map);

    state->compound_stream_count = 0;
    const int32_t compounds = description.compound_stream_count < platmod_id_list_max
                                  ? description.compound_stream_count
                                  : platmod_id_list_max;
    for (int32_t at = 0; at < compounds && state->compound_stream_count < clp_compound_streams_max; ++at) {
        const platmod_compound_stream_entry_t& source = description.compound_streams[at];
        const uint32_t id = map_code(compound_map, source.compound_stream_id, unmapped);
        if (id == unmapped) {
            continue;
        }
        clp_compound_stream_entry& entry = state->compound_streams[state->compound_stream_count++];
        entry = {};
        entry.id = id;
        const int32_t members =
            source.count < platmod_compound_members_max ? source.count : platmod_compound_members_max;
        for (int32_t member = 0; member < members; ++member) {
            const uint32_t stream = map_code(stream_map, source.stream_ids[member], unmapped);
            if (stream != unmapped && entry.stream_count < static_cast<int32_t>(CLP_STREAMCOUNT)) {
                entry.streams[entry.stream_count++] = stream;
            }
        }
    }
}

// Copies a description text that may lack its NUL, cut to the field.
template <std::size_t N, std::size_t M>
void copy_field(char (&to)[N], const char (&from)[M]) {
    const std::size_t length = strnlen(from, M);
    const std::size_t kept = length < N - 1 ? length : N - 1;
    std::memcpy(to, from, kept);
    std::memset(to + kept, 0, N - kept);
}

// The protocol carries the mounting geometry as nine words in the tracker's order, the floats as their bits.
void copy_geometry(uint32_t (&to)[9], const platmod_geometry_mounting_t& from) {
    to[0] = from.value_1;
    to[1] = std::bit_cast<uint32_t>(from.value_2);
    to[2] = std::bit_cast<uint32_t>(from.angle);
    for (int axis = 0; axis < 3; ++axis) {
        to[3 + axis] = std::bit_cast<uint32_t>(from.offset_1[axis]);
        to[6 + axis] = std::bit_cast<uint32_t>(from.offset_2[axis]);
    }
}

void copy_identity(device_state_texts& texts, const platmod_device_description_t& description) {
    copy_field(texts.device_info_text_1, description.identity_1);
    copy_field(texts.device_info_text_2, description.identity_2);
    copy_field(texts.device_info_text_3, description.generation);
    copy_field(texts.device_info_text_4, description.identity_4);
    copy_field(texts.device_info_text_9, description.property_text_1);
    copy_field(texts.device_info_text_5, description.reserved_texts[0]);
    copy_field(texts.device_info_text_6, description.reserved_texts[1]);
    copy_field(texts.device_info_text_7, description.reserved_texts[2]);
    copy_field(texts.device_info_text_8, description.reserved_texts[3]);
    copy_field(texts.internal_info_text_1, description.property_text_2);
    copy_field(texts.internal_info_text_2, description.property_text_3);
}

} // namespace

bool device_state_create(sif_context* sif, clis_device_state_t* state) {
    if (sif == nullptr || state == nullptr) {
        return false;
    }
    std::memset(static_cast<void*>(state), 0, sizeof *state);
    state->mutex = sif_mutex_create(sif);
    return state->mutex != nullptr;
}

void device_state_destroy(clis_device_state_t* state) {
    if (state != nullptr && state->mutex != nullptr) {
        sif_mutex_destroy(state->mutex);
        state->mutex = nullptr;
    }
}

void device_state_update(clis_device_state_t* state, const device_change_package_t* package) {
    if (state == nullptr || package == nullptr) {
        return;
    }
    const platmod_device_description_t& description = package->description;
    state_lock lock(state);
    state->commands = {};
    state->commands.ids[state->commands.count++] = CLP_COMMAND_ENUM_CONNECT;
    if (description.lists_valid == 1) {
        build_lists(state, description);
    }
    if (description.geometry_valid == 1) {
        copy_geometry(state->geometry_mounting, description.geometry_mounting);
    }
    if (description.identity_valid != 0) {
        copy_identity(state->texts, description);
    }
    state->firmware_upgrading = description.firmware_upgrading == 1 ? 1 : 0;
    state->module_handle = package->handle;
}

void device_state_reset(clis_device_state_t* state, uint64_t handle) {
    if (state == nullptr) {
        return;
    }
    state_lock lock(state);
    state->gettable_properties = {};
    state->settable_properties = {};
    state->notification_properties = {};
    state->enumerable_properties = {};
    state->streams = {};
    state->commands = {};
    std::memset(state->compound_streams, 0, sizeof state->compound_streams);
    state->compound_stream_count = 0;
    device_state_texts& texts = state->texts;
    for (char* text : {texts.device_info_text_1, texts.device_info_text_2, texts.device_info_text_3,
                       texts.device_info_text_4, texts.device_info_text_9, texts.device_info_text_5,
                       texts.device_info_text_6, texts.device_info_text_7, texts.device_info_text_8}) {
        text[0] = '\0';
    }
    state->firmware_upgrading = 0;
    std::memset(state->geometry_mounting, 0, sizeof state->geometry_mounting);
    state->module_handle = handle;
    state->restart_pending = 1;
}

void device_state_clear_restart_pending(clis_device_state_t* state) {
    if (state != nullptr) {
        state_lock lock(state);
        state->restart_pending = 0;
    }
}

void device_state_take_status(clis_device_state_t* state, uint64_t invalid_handle, uint8_t* present,
                              uint8_t* restart_pending) {
    if (state == nullptr || present == nullptr || restart_pending == nullptr) {
        return;
    }
    state_lock lock(state);
    *present = state->module_handle != invalid_handle ? 1 : 0;
    *restart_pending = state->restart_pending;
    state->restart_pending = 0;
}

uint8_t device_state_restart_pending(clis_device_state_t* state) {
    if (state == nullptr) {
        return 0;
    }
    state_lock lock(state);
    return state->restart_pending;
}

uint64_t device_state_get_handle(clis_device_state_t* state) {
    if (state == nullptr) {
        return platmod_no_device_handle;
    }
    state_lock lock(state);
    return state->module_handle;
}

bool device_state_property_gettable(clis_device_state_t* state, uint32_t property) {
    return state != nullptr && contains(state, state->gettable_properties, property);
}
bool device_state_property_settable(clis_device_state_t* state, uint32_t property) {
    return state != nullptr && contains(state, state->settable_properties, property);
}
bool device_state_property_enumerable(clis_device_state_t* state, uint32_t property) {
    return state != nullptr && contains(state, state->enumerable_properties, property);
}
bool device_state_command_supported(clis_device_state_t* state, uint32_t command) {
    return state != nullptr && contains(state, state->commands, command);
}

void device_state_fill_connect_response(clis_device_state_t* state, clp_connect_response* response) {
    if (state == nullptr || response == nullptr) {
        return;
    }
    state_lock lock(state);
    response->firmware_upgrade_in_progress = state->firmware_upgrading;
    const auto copy_list = [](uint32_t* ids, int32_t* count, const auto& list) {
        std::memcpy(ids, list.ids, sizeof list.ids);
        *count = list.count;
    };
    copy_list(response->gettable_properties, &response->gettable_property_count, state->gettable_properties);
    copy_list(response->settable_properties, &response->settable_property_count, state->settable_properties);
    copy_list(response->notification_properties, &response->notification_property_count,
              state->notification_properties);
    copy_list(response->enumerable_properties, &response->enumerable_property_count, state->enumerable_properties);
    copy_list(response->streams, &response->stream_count, state->streams);
    copy_list(response->commands, &response->command_count, state->commands);
    std::memcpy(response->compound_streams, state->compound_streams, sizeof state->compound_streams);
    response->compound_stream_count = state->compound_stream_count;
    const device_state_texts& texts = state->texts;
    copy_field(response->device_info_text_1, texts.device_info_text_1);
    copy_field(response->device_info_text_2, texts.device_info_text_2);
    copy_field(response->device_info_text_3, texts.device_info_text_3);
    copy_field(response->device_info_text_4, texts.device_info_text_4);
    copy_field(response->device_info_text_9, texts.device_info_text_9);
    copy_field(response->device_info_text_5, texts.device_info_text_5);
    copy_field(response->device_info_text_6, texts.device_info_text_6);
    copy_field(response->device_info_text_7, texts.device_info_text_7);
    copy_field(response->device_info_text_8, texts.device_info_text_8);
    copy_field(response->internal_info_text_1, texts.internal_info_text_1);
    copy_field(response->internal_info_text_2, texts.internal_info_text_2);
    std::memcpy(response->geometry_mounting, state->geometry_mounting, sizeof state->geometry_mounting);
}
