#include "fake_module.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/process.h"

namespace {

void set_list(platmod_id_list_t& list, std::initializer_list<uint32_t> ids) {
    list.count = 0;
    for (uint32_t id : ids) {
        list.ids[list.count++] = id;
    }
}

char device_id[platmod_text_bytes] = "FAKE-0001";

} // namespace

void fake_module_set_device_id(const char* id) {
    std::snprintf(device_id, sizeof device_id, "%s", id);
}

fake_module_state& fake_module() {
    static fake_module_state state;
    return state;
}

void fake_module_reset() {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.change = {};
    state.host = {};
    state.answers = {};
    state.gaze = nullptr;
    state.presence = nullptr;
    state.paused = nullptr;
    state.gaze_subscriptions = state.gaze_unsubscriptions = 0;
    state.calibration_starts = state.calibration_stops = 0;
    state.calibrating = false;
    state.enabled_eye = 2;
    state.last_enabled_eye_set = 99;
    state.diagnostic_images.clear();
    state.log_files.clear();
    state.refused.clear();
    state.kept.clear();
    state.started = 0;
    state.stopped = 0;
    // Tests run side by side in processes of their own; the pipes are named after the device.
    std::snprintf(device_id, sizeof device_id, "FAKE-%u", static_cast<unsigned>(plat_process_id()));
}

const char* fake_module_device_id() {
    return device_id;
}

platmod_device_description_t fake_module_description() {
    platmod_device_description_t description{};
    std::snprintf(description.device_id, sizeof description.device_id, "%s", device_id);
    description.lists_valid = 1;
    description.identity_valid = 1;
    std::strcpy(description.identity_1, "FAKE-0001");
    std::strcpy(description.identity_2, "fake model");
    set_list(description.streams, {4, 8});
    set_list(description.commands, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15});
    set_list(description.readable_properties, {11, 2});
    set_list(description.writable_properties, {11});
    set_list(description.subscribable_properties, {11, 2});
    return description;
}

// Only its address counts: the service hands it back to the fake operations, which never read through it.
platmod_t* fake_module_instance() {
    alignas(8) static unsigned char identity[8];
    return reinterpret_cast<platmod_t*>(identity);
}

uint32_t fake_module_refuse(const char* operation) {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.refused.emplace_back(operation);
    return PLATMOD_ERROR_NOT_SUPPORTED;
}

namespace {

// A scripted getter: the value on success, a recorded refusal for NOT_SUPPORTED, any other result as it is.
template <typename Value>
uint32_t fake_answer(const char* operation, uint32_t fake_module_answers::*result, Value fake_module_answers::*value,
                     Value* out) {
    uint32_t answer = PLATMOD_ERROR_NOT_SUPPORTED;
    {
        fake_module_state& state = fake_module();
        std::lock_guard<std::mutex> guard(state.mutex);
        answer = state.answers.*result;
        if (answer == PLATMOD_ERROR_NO_ERROR) {
            *out = state.answers.*value;
        }
    }
    return answer == PLATMOD_ERROR_NOT_SUPPORTED ? fake_module_refuse(operation) : answer;
}

} // namespace

uint32_t platmod_property_hardware_configuration_get(platmod_t*, uint64_t, platmod_hardware_configuration_t* out) {
    return fake_answer("platmod_property_hardware_configuration_get", &fake_module_answers::hardware_result,
                       &fake_module_answers::hardware, out);
}
uint32_t platmod_property_face_id_state_get(platmod_t*, uint64_t, uint32_t* out) {
    return fake_answer("platmod_property_face_id_state_get", &fake_module_answers::face_id_state_result,
                       &fake_module_answers::face_id_state, out);
}
uint32_t platmod_property_face_id_parameters_get(platmod_t*, uint64_t, uint32_t* out) {
    return fake_answer("platmod_property_face_id_parameters_get", &fake_module_answers::face_id_parameters_result,
                       &fake_module_answers::face_id_parameters, out);
}
uint32_t platmod_property_calibration_stimulus_points_get(platmod_t*, uint64_t, platmod_stimulus_points_t* out) {
    return fake_answer("platmod_property_calibration_stimulus_points_get", &fake_module_answers::stimulus_result,
                       &fake_module_answers::stimulus, out);
}

uint32_t fake_module_keep(const char* operation, platmod_any_fn fn, void* user) {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.kept[operation] = {fn, user};
    return PLATMOD_ERROR_NO_ERROR;
}

platmod_callback_slot_t fake_module_kept(const char* operation) {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    const auto found = state.kept.find(operation);
    return found != state.kept.end() ? found->second : platmod_callback_slot_t{};
}

void fake_module_emit_gaze(int64_t timestamp_us, float x, float y) {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.gaze != nullptr) {
        const platmod_gaze_point_t sample{timestamp_us, 1, x, y, 0};
        state.gaze(&sample, state.gaze_user);
    }
}

void fake_module_emit_presence(int64_t timestamp_us, uint32_t status) {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.presence != nullptr) {
        const platmod_user_presence_t sample{timestamp_us, status, 0};
        state.presence(&sample, state.presence_user);
    }
}

uint32_t platmod_start(platmod_t* p, const platmod_device_change_t* change, const platmod_host_callbacks_t* host) {
    if (host == nullptr || host->log == nullptr) {
        return PLATMOD_ERROR_INVALID_PARAMETER;
    }
    fake_module_state& state = fake_module();
    state.change = *change;
    state.host = *host;
    ++state.started;
    const platmod_device_description_t description = fake_module_description();
    change->fn(p, platmod_device_handle, &description, change->user);
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_stop(platmod_t* /*p*/) {
    ++fake_module().stopped;
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_stream_gaze_point_subscribe(platmod_t* /*p*/, uint64_t /*device*/, platmod_gaze_point_fn fn,
                                             void* user) {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    if (state.gaze != nullptr) {
        return PLATMOD_ERROR_ALREADY_SUBSCRIBED;
    }
    state.gaze = fn;
    state.gaze_user = user;
    ++state.gaze_subscriptions;
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_stream_gaze_point_unsubscribe(platmod_t* /*p*/, uint64_t /*device*/) {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.gaze = nullptr;
    ++state.gaze_unsubscriptions;
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_stream_user_presence_subscribe(platmod_t* /*p*/, uint64_t /*device*/, platmod_user_presence_fn fn,
                                                void* user) {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.presence = fn;
    state.presence_user = user;
    const platmod_user_presence_t first{0, PLATMOD_PRESENCE_UNKNOWN, 0};
    fn(&first, user);
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_stream_user_presence_unsubscribe(platmod_t* /*p*/, uint64_t /*device*/) {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.presence = nullptr;
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_property_device_paused_subscribe(platmod_t* /*p*/, uint64_t /*device*/, platmod_value_fn fn,
                                                  void* user) {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.paused = fn;
    state.paused_user = user;
    fn(1, user);
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_property_device_paused_unsubscribe(platmod_t* /*p*/, uint64_t /*device*/) {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.paused = nullptr;
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_property_enabled_eye_get(platmod_t* /*p*/, uint64_t /*device*/, uint32_t* out) {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    *out = state.enabled_eye;
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_property_enabled_eye_set(platmod_t* /*p*/, uint64_t /*device*/, uint32_t eye) {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    state.last_enabled_eye_set = eye;
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_command_calibration_start(platmod_t* /*p*/, uint64_t /*device*/) {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    ++state.calibration_starts;
    if (state.calibrating) {
        return PLATMOD_ERROR_CALIBRATION_IN_PROGRESS;
    }
    state.calibrating = true;
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_command_calibration_stop(platmod_t* /*p*/, uint64_t /*device*/) {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    ++state.calibration_stops;
    if (!state.calibrating) {
        return PLATMOD_ERROR_CALIBRATION_NOT_STARTED;
    }
    state.calibrating = false;
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_command_calibration_retrieve(platmod_t* /*p*/, uint64_t /*device*/, platmod_block_fn fn, void* user) {
    if (fn == nullptr) {
        return PLATMOD_ERROR_INVALID_PARAMETER;
    }
    std::vector<uint8_t> blob;
    {
        fake_module_state& state = fake_module();
        std::lock_guard<std::mutex> guard(state.mutex);
        blob = state.calibration;
    }
    fn(blob.data(), blob.size(), user);
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_command_timestamp_get(platmod_t* /*p*/, uint64_t /*device*/, uint64_t* out_tracker_time_us) {
    *out_tracker_time_us = 123456789;
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_command_custom_command(platmod_t* /*p*/, uint64_t /*device*/, uint32_t /*id*/, const void* data,
                                        uint64_t size, platmod_block_fn reply, void* user) {
    // Echoes the bytes reversed.
    std::vector<uint8_t> answer(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    std::vector<uint8_t> reversed(answer.rbegin(), answer.rend());
    reply(reversed.data(), reversed.size(), user);
    return PLATMOD_ERROR_NO_ERROR;
}

int32_t platmod_get_api_version() {
    return platmod_api_version;
}

uint32_t platmod_get_build_version(platmod_t* /*p*/, char* out) {
    std::strcpy(out, "Fake module (1.0)");
    return PLATMOD_ERROR_NO_ERROR;
}

uint64_t platmod_invalid_device_handle(platmod_t* /*p*/) {
    return platmod_no_device_handle;
}

const char* platmod_error_name(uint32_t code) {
    static thread_local char name[64];
    std::snprintf(name, sizeof name, "PLATMOD_ERROR_%u", code);
    return name;
}

uint32_t platmod_command_diagnostic_images_retrieve(platmod_t* /*p*/, uint64_t /*device*/, platmod_any_fn fn,
                                                    void* user) {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    std::vector<platmod_diagnostic_image_t> items(state.diagnostic_images.size());
    for (std::size_t at = 0; at < items.size(); ++at) {
        const auto& [type, bytes] = state.diagnostic_images[at];
        items[at] = {bytes.size(), bytes.empty() ? nullptr : bytes.data(), {}};
        std::memcpy(items[at].type, type.data(), std::min(type.size(), sizeof items[at].type));
    }
    const platmod_diagnostic_image_list_t list{static_cast<int32_t>(items.size()), items.data()};
    reinterpret_cast<platmod_diagnostic_images_fn>(fn)(&list, user);
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_command_log_files_retrieve(platmod_t* /*p*/, uint64_t /*device*/, platmod_any_fn fn, void* user) {
    fake_module_state& state = fake_module();
    std::lock_guard<std::mutex> guard(state.mutex);
    std::vector<platmod_log_file_t> items(state.log_files.size());
    for (std::size_t at = 0; at < items.size(); ++at) {
        const auto& [name, bytes] = state.log_files[at];
        items[at] = {{}, bytes.empty() ? nullptr : bytes.data(), bytes.size()};
        std::memcpy(items[at].name, name.data(), std::min(name.size(), sizeof items[at].name));
    }
    const platmod_log_file_list_t list{static_cast<int32_t>(items.size()), items.data()};
    reinterpret_cast<platmod_log_files_fn>(fn)(&list, user);
    return PLATMOD_ERROR_NO_ERROR;
}
