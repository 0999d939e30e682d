#pragma once
// A platform module of the tests' own making: one device with a scripted description, a gaze stream and a
// presence stream the test feeds by hand, calibration, the clock and one property. Everything else refuses.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "legacy_ztp/platmod/platmod.h"

// What the getters of a module with face identification, a hardware description and stimulus points answer.
// Each refuses, as a legacy tracker's module does, until a test gives it another result.
struct fake_module_answers {
    uint32_t hardware_result = PLATMOD_ERROR_NOT_SUPPORTED;
    platmod_hardware_configuration_t hardware{};
    uint32_t face_id_state_result = PLATMOD_ERROR_NOT_SUPPORTED;
    uint32_t face_id_state = 0;
    uint32_t face_id_parameters_result = PLATMOD_ERROR_NOT_SUPPORTED;
    uint32_t face_id_parameters = 0;
    uint32_t stimulus_result = PLATMOD_ERROR_NOT_SUPPORTED;
    platmod_stimulus_points_t stimulus{};
};

struct fake_module_state {
    std::mutex mutex; // guards everything below
    platmod_device_change_t change{};
    platmod_host_callbacks_t host{}; // as the service handed it to the start
    fake_module_answers answers;
    platmod_gaze_point_fn gaze = nullptr;
    void* gaze_user = nullptr;
    platmod_user_presence_fn presence = nullptr;
    void* presence_user = nullptr;
    platmod_value_fn paused = nullptr;
    void* paused_user = nullptr;
    int gaze_subscriptions = 0; // module-side subscribe calls
    int gaze_unsubscriptions = 0;
    int calibration_starts = 0;
    int calibration_stops = 0;
    bool calibrating = false;
    uint32_t enabled_eye = 2;
    uint32_t last_enabled_eye_set = 99;
    std::vector<uint8_t> calibration{1, 2, 3, 4, 5};
    // What the retrievals hand over: a type or name (copied without its end, so a long one fills the field) and
    // the bytes.
    std::vector<std::pair<std::string, std::vector<uint8_t>>> diagnostic_images;
    std::vector<std::pair<std::string, std::vector<uint8_t>>> log_files;
    std::vector<std::string> refused;
    std::map<std::string, platmod_callback_slot_t> kept; // by the subscribe operation's name
    std::atomic<int> started{0};
    std::atomic<int> stopped{0};
};

fake_module_state& fake_module();
// Forgets every call and subscription; the device is named after this process.
void fake_module_reset();
// The description the fake reports at start: gaze point, user presence, the calibration commands, timesync,
// custom command, the enabled eye as readable, writable and notifying, device paused as notifying.
platmod_device_description_t fake_module_description();
// The identifier the next start reports; tests that serve well-known pipe names make it unique.
void fake_module_set_device_id(const char* id);
[[nodiscard]] const char* fake_module_device_id();
uint32_t fake_module_refuse(const char* operation);
// Keeps an untyped subscription's callback under the operation's name and accepts it.
uint32_t fake_module_keep(const char* operation, platmod_any_fn fn, void* user);
// The callback kept under that name (nothing kept: a free slot).
platmod_callback_slot_t fake_module_kept(const char* operation);
// Delivers a gaze sample to the subscribed callback, as the module's process step would.
void fake_module_emit_gaze(int64_t timestamp_us, float x, float y);
void fake_module_emit_presence(int64_t timestamp_us, uint32_t status);
// A module instance for the service to hold; the fake keeps its state elsewhere.
platmod_t* fake_module_instance();
