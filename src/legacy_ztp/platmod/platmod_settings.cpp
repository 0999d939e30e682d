// Output frequency, power save, remote wake and the enabled eye. Newer trackers describe frequencies as pairs of
// whole numbers, older ones as floats; the host always speaks float hertz.

#include <cmath>

#include "legacy_ztp/platmod/platmod_internal.h"
#include "legacy_ztp/platmod/platmod_log.h"

namespace {

constexpr uint32_t pair_protocol = 0x10006;
constexpr int32_t frequencies_max = 64;
constexpr double whole_frequency_limit = 4294967296.0;

struct frequency_collector {
    int32_t count;
    float values[frequencies_max];
};

void collect_output_frequency(uint32_t frequency, uint32_t, void* user) {
    auto* c = static_cast<frequency_collector*>(user);
    if (c->count >= frequencies_max) return;
    const auto value = static_cast<float>(frequency);
    for (int32_t i = 0; i < c->count; ++i) {
        if (c->values[i] == value) return;
    }
    c->values[c->count++] = value;
}

struct frequency_match {
    bool found;
    uint32_t wanted;
    uint32_t first_value;
};

void match_output_frequency(uint32_t frequency, uint32_t first_value, void* user) {
    auto* m = static_cast<frequency_match*>(user);
    if (m->found || frequency != m->wanted) return;
    m->found = true;
    m->first_value = first_value;
}

// Eyes: the host's 0, 1, 2 are the tracker's 1, 2, 3.
uint32_t tracker_eye(uint32_t host) {
    return host == 0 ? 1 : host == 1 ? 2 : tracker_eye_both;
}

uint32_t check_enabled_eye(platmod_t* p, const char* function) {
    if (p->capabilities.valid == 0) return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUPPORTED, function);
    if (p->capabilities.enabled_eye == 0) return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUPPORTED, function);
    return PLATMOD_ERROR_NO_ERROR;
}

struct cached_flag {
    bool known;
    uint32_t value;
};

cached_flag read_flag(platmod_t* p, platmod_flag_t platmod_device_state::*flag) {
    sif_lock_guard lock(p->state_mutex);
    const platmod_flag_t& f = p->state.*flag;
    return {p->state.status_known != 0 && f.known != 0, f.value != 0 ? 1U : 0U};
}

uint32_t get_flag(platmod_t* p, platmod_flag_t platmod_device_state::*flag, uint32_t* out, const char* function) {
    {
        sif_lock_guard lock(p->state_mutex);
        if (p->state.status_known == 0) return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUPPORTED, function);
    }
    const cached_flag f = read_flag(p, flag);
    if (!f.known) return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUPPORTED, function);
    *out = f.value;
    return PLATMOD_ERROR_NO_ERROR;
}

} // namespace

uint32_t platmod_property_advanced_gaze_output_frequency_enumerate(platmod_t* p, uint64_t, platmod_frequency_fn fn,
                                                                   void* user) {
    constexpr const char* name = "platmod_property_advanced_gaze_output_frequency_enumerate";
    if (protocol_version(p) < pair_protocol) {
        const tracker_frequency_receiver receiver{fn, user};
        return PLATMOD_REQUEST_FAIL(p, tracker_enumerate_output_frequencies(p->tracker, &receiver), name);
    }
    frequency_collector collector{};
    const tracker_error result = tracker_enumerate_frequencies(p->tracker, &collect_output_frequency, &collector);
    if (result != TRACKER_ERROR_NO_ERROR) return PLATMOD_REQUEST_FAIL(p, result, name);
    for (int32_t i = 0; i < collector.count; ++i) fn(collector.values[i], user);
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_property_advanced_gaze_output_frequency_get(platmod_t* p, uint64_t, float* out_hz) {
    constexpr const char* name = "platmod_property_advanced_gaze_output_frequency_get";
    if (protocol_version(p) < pair_protocol) {
        float frequency = 0.0F;
        const tracker_error result = tracker_get_output_frequency(p->tracker, &frequency);
        if (result == TRACKER_ERROR_NO_ERROR) *out_hz = frequency;
        return PLATMOD_REQUEST_FAIL(p, result, name);
    }
    uint32_t frequency = 0;
    uint32_t first_value = 0;
    const tracker_error result = tracker_get_frequencies(p->tracker, &frequency, &first_value);
    if (result == TRACKER_ERROR_NO_ERROR) *out_hz = static_cast<float>(frequency);
    return PLATMOD_REQUEST_FAIL(p, result, name);
}

uint32_t platmod_property_advanced_gaze_output_frequency_set(platmod_t* p, uint64_t, float frequency_hz) {
    constexpr const char* name = "platmod_property_advanced_gaze_output_frequency_set";
    const auto requested = static_cast<double>(frequency_hz);
    if (!std::isfinite(requested)) return PLATMOD_FAIL(p, PLATMOD_ERROR_INVALID_PARAMETER, name);
    tracker_error result = TRACKER_ERROR_NO_ERROR;
    if (protocol_version(p) < pair_protocol) {
        result = tracker_set_output_frequency(p->tracker, frequency_hz);
    } else {
        // No tolerance: the tracker takes whole hertz, and 59.9 asks for 59.
        const double whole = std::trunc(requested);
        if (whole < 0.0 || whole >= whole_frequency_limit)
            return PLATMOD_FAIL(p, PLATMOD_ERROR_INVALID_PARAMETER, name);
        frequency_match match{false, static_cast<uint32_t>(whole), 0};
        const tracker_error listed = tracker_enumerate_frequencies(p->tracker, &match_output_frequency, &match);
        if (listed != TRACKER_ERROR_NO_ERROR) return PLATMOD_REQUEST_FAIL(p, listed, name);
        if (!match.found) return PLATMOD_FAIL(p, PLATMOD_ERROR_INVALID_PARAMETER, name);
        result = tracker_set_frequencies(p->tracker, match.wanted, match.first_value);
    }
    if (result == TRACKER_ERROR_BAD_STATE) return PLATMOD_FAIL(p, PLATMOD_ERROR_OPERATION_FAILED, name);
    return PLATMOD_REQUEST_FAIL(p, result, name);
}

uint32_t platmod_property_power_save_active_get(platmod_t* p, uint64_t, uint32_t* out) {
    return get_flag(p, &platmod_device_state::power_save_active, out, "platmod_property_power_save_active_get");
}

uint32_t platmod_property_power_save_active_set(platmod_t* p, uint64_t, uint32_t value) {
    return PLATMOD_REQUEST_FAIL(
        p, value == 1 ? tracker_power_save_activate(p->tracker) : tracker_power_save_deactivate(p->tracker),
        "platmod_property_power_save_active_set");
}

// Read under the callback mutex, as the state properties are.
uint32_t platmod_property_power_save_active_subscribe(platmod_t* p, uint64_t, platmod_value_fn fn, void* user) {
    sif_lock_guard callbacks(p->callback_mutex);
    if (slot_set(p, PLATMOD_SLOT_POWER_SAVE_ACTIVE)) {
        return PLATMOD_FAIL(p, PLATMOD_ERROR_ALREADY_SUBSCRIBED, "platmod_property_power_save_active_subscribe");
    }
    const cached_flag current = read_flag(p, &platmod_device_state::power_save_active);
    slot_store(p, PLATMOD_SLOT_POWER_SAVE_ACTIVE, any(fn), user);
    fn(current.known ? current.value : 0, user);
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_property_power_save_active_unsubscribe(platmod_t* p, uint64_t) {
    slot_clear_locked(p, PLATMOD_SLOT_POWER_SAVE_ACTIVE);
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_property_remote_wake_active_get(platmod_t* p, uint64_t, uint32_t* out) {
    return get_flag(p, &platmod_device_state::remote_wake_active, out, "platmod_property_remote_wake_active_get");
}

uint32_t platmod_property_remote_wake_active_set(platmod_t* p, uint64_t, uint32_t value) {
    const tracker_error result =
        value == 1 ? tracker_remote_wake_activate(p->tracker) : tracker_remote_wake_deactivate(p->tracker);
    if (result == TRACKER_ERROR_NO_ERROR) {
        // The tracker announces no change of remote wake, so the cache learns it here.
        sif_lock_guard lock(p->state_mutex);
        p->state.remote_wake_active = {value == 1 ? uint8_t{1} : uint8_t{0}, 1};
    }
    return PLATMOD_REQUEST_FAIL(p, result, "platmod_property_remote_wake_active_set");
}

uint32_t platmod_property_enabled_eye_get(platmod_t* p, uint64_t, uint32_t* out) {
    constexpr const char* name = "platmod_property_enabled_eye_get";
    if (const uint32_t refused = check_enabled_eye(p, name)) return refused;
    uint32_t eye = 0;
    const tracker_error result = tracker_get_enabled_eye(p->tracker, &eye);
    if (result == TRACKER_ERROR_NO_ERROR) *out = host_eye(eye);
    return PLATMOD_REQUEST_FAIL(p, result, name);
}

uint32_t platmod_property_enabled_eye_set(platmod_t* p, uint64_t, uint32_t eye) {
    constexpr const char* name = "platmod_property_enabled_eye_set";
    if (const uint32_t refused = check_enabled_eye(p, name)) return refused;
    if (protocol_version(p) < TRACKER_PROTOCOL_7) return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUPPORTED, name);
    return PLATMOD_REQUEST_FAIL(p, tracker_set_enabled_eye(p->tracker, tracker_eye(eye)), name);
}

uint32_t platmod_property_enabled_eye_subscribe(platmod_t* p, uint64_t, platmod_value_fn fn, void* user) {
    constexpr const char* name = "platmod_property_enabled_eye_subscribe";
    if (const uint32_t refused = check_enabled_eye(p, name)) return refused;
    if (slot_set(p, PLATMOD_SLOT_ENABLED_EYE)) return PLATMOD_FAIL(p, PLATMOD_ERROR_ALREADY_SUBSCRIBED, name);
    uint32_t eye = 0;
    const tracker_error result = tracker_get_enabled_eye(p->tracker, &eye);
    if (result != TRACKER_ERROR_NO_ERROR) return PLATMOD_REQUEST_FAIL(p, result, name);
    sif_lock_guard callbacks(p->callback_mutex);
    slot_store(p, PLATMOD_SLOT_ENABLED_EYE, any(fn), user);
    fn(host_eye(eye), user);
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_property_enabled_eye_unsubscribe(platmod_t* p, uint64_t) {
    sif_lock_guard callbacks(p->callback_mutex);
    if (!slot_set(p, PLATMOD_SLOT_ENABLED_EYE)) {
        return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUBSCRIBED, "platmod_property_enabled_eye_unsubscribe");
    }
    slot_store(p, PLATMOD_SLOT_ENABLED_EYE, nullptr, nullptr);
    return PLATMOD_ERROR_NO_ERROR;
}
