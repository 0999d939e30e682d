// The host's properties: geometry and the name go to the tracker each time; the state properties are answered
// from the state the tracker's status and notifications keep. A subscription fills its slot and tells the new
// subscriber the current value at once; changes follow through the processing loop.

#include <cstring>

#include "legacy_ztp/platmod/platmod_internal.h"
#include "legacy_ztp/platmod/platmod_log.h"

namespace {

// The track box and the lens configuration map their own way.
uint32_t map_geometry(platmod_t* p, tracker_error result, tracker_error unsupported_as, const char* function) {
    platmod_error mapped = PLATMOD_ERROR_INTERNAL;
    if (result == TRACKER_ERROR_NO_ERROR) mapped = PLATMOD_ERROR_NO_ERROR;
    if (tracker_unreachable(result)) mapped = PLATMOD_ERROR_CONNECTION_FAILED;
    if (result == unsupported_as) {
        mapped = unsupported_as == TRACKER_ERROR_NOT_SUPPORTED ? PLATMOD_ERROR_NOT_SUPPORTED
                                                               : PLATMOD_ERROR_INVALID_PARAMETER;
    }
    return PLATMOD_FAIL(p, mapped, function);
}

// The state properties, read and watched through one table.
enum state_property : uint32_t {
    STATE_PAUSED,
    STATE_EXCLUSIVE,
    STATE_CALIBRATION_ACTIVE,
    STATE_CALIBRATION_ID
};

struct state_entry {
    platmod_slot slot;
    const char* get_name;
    const char* subscribe_name;
};

constexpr state_entry state_properties[] = {
    {PLATMOD_SLOT_DEVICE_PAUSED, "platmod_property_device_paused_get", "platmod_property_device_paused_subscribe"},
    {PLATMOD_SLOT_EXCLUSIVE_MODE, "platmod_property_exclusive_mode_get", "platmod_property_exclusive_mode_subscribe"},
    {PLATMOD_SLOT_CALIBRATION_ACTIVE, "platmod_property_calibration_active_get",
     "platmod_property_calibration_active_subscribe"},
    {PLATMOD_SLOT_CALIBRATION_ID, "platmod_property_calibration_id_get", "platmod_property_calibration_id_subscribe"},
};

struct cached_value {
    bool known;
    uint32_t value;
};

cached_value read_state(platmod_t* p, state_property which) {
    sif_lock_guard lock(p->state_mutex);
    const platmod_device_state& s = p->state;
    const platmod_flag_t* flags[] = {&s.device_paused, &s.exclusive_mode, &s.calibration_active};
    if (which == STATE_CALIBRATION_ID) return {s.status_known != 0 && s.calibration_id_known != 0, s.calibration_id};
    const platmod_flag_t& flag = *flags[which];
    return {s.status_known != 0 && flag.known != 0, flag.value != 0 ? 1U : 0U};
}

uint32_t get_state(platmod_t* p, state_property which, uint32_t* out) {
    const state_entry& e = state_properties[which];
    {
        sif_lock_guard lock(p->state_mutex);
        if (p->state.status_known == 0) return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUPPORTED, e.get_name);
    }
    const cached_value v = read_state(p, which);
    if (!v.known) return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUPPORTED, e.get_name);
    *out = v.value;
    return PLATMOD_ERROR_NO_ERROR;
}

// The value is read under the callback mutex, which processing holds while it delivers changes: a change either
// came before the read or reaches the stored slot, never an empty slot in between.
uint32_t subscribe_state(platmod_t* p, state_property which, platmod_value_fn fn, void* user) {
    const state_entry& e = state_properties[which];
    sif_lock_guard callbacks(p->callback_mutex);
    if (slot_set(p, e.slot)) return PLATMOD_FAIL(p, PLATMOD_ERROR_ALREADY_SUBSCRIBED, e.subscribe_name);
    const cached_value v = read_state(p, which);
    slot_store(p, e.slot, any(fn), user);
    fn(v.known ? v.value : 0, user);
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t unsubscribe(platmod_t* p, platmod_slot slot) {
    sif_lock_guard callbacks(p->callback_mutex);
    slot_store(p, slot, nullptr, nullptr);
    return PLATMOD_ERROR_NO_ERROR;
}

} // namespace

uint32_t platmod_property_display_area_get(platmod_t* p, uint64_t, platmod_display_area_t* out) {
    float area[9];
    const tracker_error result = tracker_get_display_area(p->tracker, area);
    if (result == TRACKER_ERROR_NO_ERROR) std::memcpy(out, area, sizeof area);
    return PLATMOD_REQUEST_FAIL(p, result, "platmod_property_display_area_get");
}

uint32_t platmod_property_display_area_set(platmod_t* p, uint64_t, const platmod_display_area_t* area) {
    float values[9];
    std::memcpy(values, area, sizeof values);
    return PLATMOD_REQUEST_FAIL(p, tracker_set_display_area(p->tracker, values), "platmod_property_display_area_set");
}

uint32_t platmod_property_display_area_subscribe(platmod_t* p, uint64_t, platmod_display_area_fn fn, void* user) {
    sif_lock_guard callbacks(p->callback_mutex);
    if (slot_set(p, PLATMOD_SLOT_DISPLAY_AREA)) {
        return PLATMOD_FAIL(p, PLATMOD_ERROR_ALREADY_SUBSCRIBED, "platmod_property_display_area_subscribe");
    }
    platmod_display_area_t current{};
    {
        sif_lock_guard data(p->data_mutex);
        if (p->display_area_valid != 0) std::memcpy(&current, p->display_area, sizeof current);
    }
    slot_store(p, PLATMOD_SLOT_DISPLAY_AREA, any(fn), user);
    fn(&current, user);
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_property_display_area_unsubscribe(platmod_t* p, uint64_t) {
    return unsubscribe(p, PLATMOD_SLOT_DISPLAY_AREA);
}

uint32_t platmod_property_track_box_get(platmod_t* p, uint64_t, platmod_track_box_t* out) {
    float box[24];
    const tracker_error result = tracker_get_track_box(p->tracker, box);
    if (result == TRACKER_ERROR_NO_ERROR) std::memcpy(out, box, sizeof box);
    return map_geometry(p, result, TRACKER_ERROR_INVALID_PARAMETER, "platmod_property_track_box_get");
}

uint32_t platmod_property_track_box_subscribe(platmod_t* p, uint64_t, platmod_track_box_fn fn, void* user) {
    if (p == nullptr || fn == nullptr) return PLATMOD_ERROR_INVALID_PARAMETER;
    sif_lock_guard callbacks(p->callback_mutex);
    if (slot_set(p, PLATMOD_SLOT_TRACK_BOX)) return PLATMOD_ERROR_ALREADY_SUBSCRIBED;
    slot_store(p, PLATMOD_SLOT_TRACK_BOX, any(fn), user);
    const platmod_track_box_t zeros{};
    fn(&zeros, user);
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_property_track_box_unsubscribe(platmod_t* p, uint64_t) {
    if (p == nullptr) return PLATMOD_ERROR_INVALID_PARAMETER;
    return unsubscribe(p, PLATMOD_SLOT_TRACK_BOX);
}

uint32_t platmod_property_lens_configuration_get(platmod_t* p, uint64_t, float out[6]) {
    constexpr const char* name = "platmod_property_lens_configuration_get";
    if (protocol_version(p) < TRACKER_PROTOCOL_4) return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUPPORTED, name);
    float lenses[6];
    const tracker_error result = tracker_get_lens_configuration(p->tracker, lenses);
    if (result == TRACKER_ERROR_NO_ERROR) std::memcpy(out, lenses, sizeof lenses);
    return map_geometry(p, result, TRACKER_ERROR_NOT_SUPPORTED, name);
}

uint32_t platmod_property_lens_configuration_set(platmod_t* p, uint64_t, const float lenses[6]) {
    constexpr const char* name = "platmod_property_lens_configuration_set";
    if (protocol_version(p) < TRACKER_PROTOCOL_4) return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUPPORTED, name);
    return map_geometry(p, tracker_set_lens_configuration(p->tracker, lenses), TRACKER_ERROR_NOT_SUPPORTED, name);
}

uint32_t platmod_property_device_name_get(platmod_t* p, uint64_t, char* out) {
    char name[tracker_name_bytes];
    const tracker_error result = tracker_get_device_name(p->tracker, name);
    if (result == TRACKER_ERROR_NO_ERROR) copy_text(out, name, tracker_name_bytes);
    return PLATMOD_REQUEST_FAIL(p, result, "platmod_property_device_name_get");
}

uint32_t platmod_property_device_name_set(platmod_t* p, uint64_t, const char* name) {
    char buffer[tracker_name_bytes];
    copy_text(buffer, name, sizeof buffer);
    return PLATMOD_REQUEST_FAIL(p, tracker_set_device_name(p->tracker, buffer), "platmod_property_device_name_set");
}

uint32_t platmod_property_device_paused_get(platmod_t* p, uint64_t, uint32_t* out) {
    return get_state(p, STATE_PAUSED, out);
}
uint32_t platmod_property_device_paused_set(platmod_t* p, uint64_t, uint32_t value) {
    return PLATMOD_REQUEST_FAIL(p, value == 1 ? tracker_pause_device(p->tracker) : tracker_resume_device(p->tracker),
                                "platmod_property_device_paused_set");
}
uint32_t platmod_property_device_paused_subscribe(platmod_t* p, uint64_t, platmod_value_fn fn, void* user) {
    return subscribe_state(p, STATE_PAUSED, fn, user);
}
uint32_t platmod_property_device_paused_unsubscribe(platmod_t* p, uint64_t) {
    return unsubscribe(p, PLATMOD_SLOT_DEVICE_PAUSED);
}
uint32_t platmod_property_exclusive_mode_get(platmod_t* p, uint64_t, uint32_t* out) {
    return get_state(p, STATE_EXCLUSIVE, out);
}
uint32_t platmod_property_exclusive_mode_subscribe(platmod_t* p, uint64_t, platmod_value_fn fn, void* user) {
    return subscribe_state(p, STATE_EXCLUSIVE, fn, user);
}
uint32_t platmod_property_exclusive_mode_unsubscribe(platmod_t* p, uint64_t) {
    return unsubscribe(p, PLATMOD_SLOT_EXCLUSIVE_MODE);
}
uint32_t platmod_property_calibration_active_get(platmod_t* p, uint64_t, uint32_t* out) {
    return get_state(p, STATE_CALIBRATION_ACTIVE, out);
}
uint32_t platmod_property_calibration_active_subscribe(platmod_t* p, uint64_t, platmod_value_fn fn, void* user) {
    return subscribe_state(p, STATE_CALIBRATION_ACTIVE, fn, user);
}
uint32_t platmod_property_calibration_active_unsubscribe(platmod_t* p, uint64_t) {
    return unsubscribe(p, PLATMOD_SLOT_CALIBRATION_ACTIVE);
}
uint32_t platmod_property_calibration_id_get(platmod_t* p, uint64_t, uint32_t* out) {
    return get_state(p, STATE_CALIBRATION_ID, out);
}
uint32_t platmod_property_calibration_id_subscribe(platmod_t* p, uint64_t, platmod_value_fn fn, void* user) {
    return subscribe_state(p, STATE_CALIBRATION_ID, fn, user);
}
uint32_t platmod_property_calibration_id_unsubscribe(platmod_t* p, uint64_t) {
    return unsubscribe(p, PLATMOD_SLOT_CALIBRATION_ID);
}
