// After every connect the module learns the tracker anew: identity, status, capabilities, stream types, the
// display area, its filters and clock, and it subscribes again what the legacy-only slots still hold.

#include <cstring>

#include "legacy_ztp/platmod/platmod_internal.h"
#include "legacy_ztp/platmod/platmod_log.h"
#include "legacy_ztp/platmod/platmod_models.h"

namespace {

constexpr int32_t timesync_rounds = 4;
constexpr int32_t presence_reset_status = 1;

uint8_t flag_of(uint32_t value) {
    return value == 1 ? 1 : 0;
}

void set_known(platmod_flag_t& flag, uint32_t value, uint32_t present) {
    if (present == 0) return;
    flag.known = 1;
    flag.value = flag_of(value);
}

tracker_error setup_device_info(tracker_t* tracker, platmod_t* p) {
    tracker_device_info info{};
    const tracker_error result = tracker_get_device_info(tracker, &info);
    if (result != TRACKER_ERROR_NO_ERROR) {
        return static_cast<tracker_error>(PLATMOD_TRACKER_FAIL(p, result, "setup_device_info"));
    }
    copy_text(p->identity[0], info.identity_1, platmod_text_bytes);
    copy_text(p->identity[1], info.identity_2, platmod_text_bytes);
    copy_text(p->identity[2], info.generation, platmod_text_bytes);
    copy_text(p->identity[3], info.identity_4, platmod_text_bytes);

    tracker_properties properties{};
    if (tracker_get_properties(tracker, &properties) != TRACKER_ERROR_NO_ERROR) {
        p->property_flags.valid = 0;
        return TRACKER_ERROR_NO_ERROR;
    }
    if (properties.property_0_present != 0) copy_text(p->property_text_1, properties.property_0, platmod_text_bytes);
    const struct {
        const char* text;
        uint32_t present;
    } texts[] = {{properties.property_3, properties.property_3_present},
                 {properties.property_4, properties.property_4_present},
                 {properties.property_8, properties.property_8_present},
                 {properties.property_9, properties.property_9_present},
                 {properties.property_10, properties.property_10_present},
                 {properties.property_11, properties.property_11_present}};
    for (uint32_t i = 0; i < 6; ++i) {
        if (texts[i].present != 0) copy_text(p->property_texts[i], texts[i].text, platmod_short_text_bytes);
    }
    platmod_property_flags& flags = p->property_flags;
    flags.valid = 1;
    if (properties.property_1_present != 0) {
        flags.flag_1_known = 1;
        flags.flag_1 = flag_of(properties.property_1);
    }
    if (properties.property_5_present != 0) {
        flags.gaze_hid_known = 1;
        flags.gaze_hid = flag_of(properties.property_5);
    }
    return TRACKER_ERROR_NO_ERROR;
}

void read_status(tracker_t* tracker, platmod_t* p) {
    tracker_status status{};
    if (tracker_get_protocol_version(tracker) < TRACKER_PROTOCOL_4 ||
        tracker_get_status(tracker, &status) != TRACKER_ERROR_NO_ERROR) {
        p->state.status_known = 0;
        return;
    }
    platmod_device_state& s = p->state;
    s.status_known = 1;
    set_known(s.calibration_active, status.calibration_active, status.calibration_active_present);
    if (status.calibration_id_present != 0) {
        s.calibration_id_known = 1;
        s.calibration_id = status.calibration_id;
    }
    if (status.fault_present != 0) {
        s.fault_known = 1;
        copy_text(s.fault, status.fault, platmod_state_text_bytes);
    }
    if (status.warning_present != 0) {
        s.warning_known = 1;
        copy_text(s.warning, status.warning, platmod_state_text_bytes);
    }
    set_known(s.power_save_active, status.power_save_active, status.power_save_active_present);
    set_known(s.remote_wake_active, status.remote_wake_active, status.remote_wake_active_present);
    set_known(s.device_paused, status.device_paused, status.device_paused_present);
    set_known(s.exclusive_mode, status.exclusive_mode, status.exclusive_mode_present);
}

void read_capabilities(tracker_t* tracker, platmod_t* p) {
    uint32_t flags[tracker_capability_count] = {};
    platmod_capabilities& c = p->capabilities;
    if (tracker_get_capabilities(tracker, flags) != TRACKER_ERROR_NO_ERROR) {
        c.valid = 0;
        return;
    }
    c.valid = 1;
    c.enabled_eye = flags[0] == 1 || flags[2] == 1 ? 1 : 0;
    c.capability_1 = flag_of(flags[1]);
    c.capability_2 = flag_of(flags[2]);
    c.calibration_per_eye = flag_of(flags[3]);
}

void collect_stream_type(const tracker_stream_type_record* record, void* user) {
    auto* p = static_cast<platmod_t*>(user);
    if (record->stream_type == TRACKER_ENUMERATED_STREAM_PRESENCE) p->presence_source = PLATMOD_SOURCE_TRACKER;
    if (record->stream_type == TRACKER_ENUMERATED_STREAM_DIGITAL_SYNCPORT) p->syncport_source = PLATMOD_SOURCE_TRACKER;
    if (p->stream_type_count < platmod_stream_types_max) p->stream_types[p->stream_type_count] = *record;
    ++p->stream_type_count;
}

void reset_knowledge(platmod_t* p) {
    {
        sif_lock_guard data(p->data_mutex);
        p->last_presence_timestamp_us = 0;
        p->last_delivered_presence = presence_reset_status;
        p->sync_word_seen = 0;
        p->last_sync_word = 0;
        p->time_offset_us = 0;
        set_display_area(p, nullptr);
    }
    std::memset(&p->state, 0, sizeof p->state);
    p->stream_type_count = 0;
    std::memset(p->stream_types, 0, sizeof p->stream_types);
    std::memset(&p->capabilities, 0, sizeof p->capabilities);
}

void log_resubscribe(platmod_t* p, tracker_error result) {
    (void)PLATMOD_TRACKER_FAIL(p, result, "restart_after_reconnect");
}

bool resubscription_holds(tracker_error result) {
    return result == TRACKER_ERROR_NO_ERROR || tracker_unreachable(result);
}

// A gaze reference for a legacy slot again. One that the tracker refuses goes as a refused subscribe's does, and
// its slot with it: a reference without gaze behind it would make the next gaze subscriber send nothing, and a
// slot without a reference would give back, when unsubscribed, one that another subscriber holds.
void resubscribe_gaze(platmod_t* p, platmod_slot slot) {
    const tracker_error result = gaze_subscription_acquire(p, &resubscription_holds);
    log_resubscribe(p, result);
    if (!resubscription_holds(result)) slot_clear_locked(p, slot);
}

// The legacy-only slots outlive connections; the host subscribes its own streams again itself.
void resubscribe_legacy_slots(tracker_t* tracker, platmod_t* p) {
    if (slot_set(p, PLATMOD_SLOT_DIGITAL_SYNCPORT)) {
        if (p->syncport_source == PLATMOD_SOURCE_TRACKER)
            log_resubscribe(p, tracker_digital_syncport_subscribe(tracker));
        if (p->syncport_source == PLATMOD_SOURCE_FROM_GAZE) resubscribe_gaze(p, PLATMOD_SLOT_DIGITAL_SYNCPORT);
    }
    if (slot_set(p, PLATMOD_SLOT_GAZE_RAW)) resubscribe_gaze(p, PLATMOD_SLOT_GAZE_RAW);
    if (slot_set(p, PLATMOD_SLOT_FOVEATED_GAZE_POINT)) resubscribe_gaze(p, PLATMOD_SLOT_FOVEATED_GAZE_POINT);
    if (slot_set(p, PLATMOD_SLOT_IMAGE)) log_resubscribe(p, tracker_image_subscribe(tracker));
    if (slot_set(p, PLATMOD_SLOT_CLEAN_IR)) log_resubscribe(p, tracker_clean_ir_subscribe(tracker));
}

} // namespace

int on_tracker_connected(tracker_t* tracker, void* user) {
    static_cast<platmod_t*>(user)->tracker = tracker;
    return restart_after_reconnect(tracker, user);
}

int restart_after_reconnect(tracker_t* tracker, void* user) {
    auto* p = static_cast<platmod_t*>(user);
    platmod_clear_buffers(p);
    {
        sif_lock_guard state(p->state_mutex);
        reset_knowledge(p);
        const tracker_error info = setup_device_info(tracker, p);
        if (info != TRACKER_ERROR_NO_ERROR) return static_cast<int>(info);
        read_status(tracker, p);
        read_capabilities(tracker, p);
    }

    const platmod_models& models = platmod_model_settings;
    p->presence_source =
        starts_with(p->identity[2], models.presence_from_gaze) ? PLATMOD_SOURCE_FROM_GAZE : PLATMOD_SOURCE_NONE;
    p->syncport_source =
        starts_with(p->identity[0], models.syncport_in_gaze) ? PLATMOD_SOURCE_FROM_GAZE : PLATMOD_SOURCE_NONE;

    const tracker_error types = tracker_enumerate_stream_types(tracker, &collect_stream_type, p);
    if (types != TRACKER_ERROR_NO_ERROR) return static_cast<int>(types);
    if (p->stream_type_count > platmod_stream_types_max) return TRACKER_ERROR_INTERNAL;

    float area[9];
    const tracker_error display = tracker_get_display_area(tracker, area);
    if (display != TRACKER_ERROR_NO_ERROR) return static_cast<int>(display);
    {
        sif_lock_guard data(p->data_mutex);
        set_display_area(p, area);
        for (platmod_one_euro_t& filter : p->filters) one_euro_configure(&filter);
    }

    for (int32_t round = 0; round < timesync_rounds; ++round) {
        tracker_timesync_result sync{};
        const tracker_error result = tracker_timesync(tracker, &sync);
        if (result != TRACKER_ERROR_NO_ERROR && result != TRACKER_ERROR_OPERATION_FAILED) {
            return static_cast<int>(result);
        }
    }

    int64_t last_presence = 0;
    {
        sif_lock_guard data(p->data_mutex);
        last_presence = p->last_presence_timestamp_us;
    }
    queue_presence_event(p, saturating_add(last_presence, 1), PLATMOD_PRESENCE_UNKNOWN);

    p->gaze_references = 0;
    {
        sif_lock_guard callbacks(p->callback_mutex);
        for (uint32_t slot = PLATMOD_SLOT_HEAD_POSE; slot <= PLATMOD_SLOT_DIAGNOSTICS_IMAGE; ++slot) {
            p->slots[slot] = {};
        }
    }
    resubscribe_legacy_slots(tracker, p);
    return TRACKER_ERROR_NO_ERROR;
}

uint32_t platmod_reconnect(platmod_t* p) {
    const tracker_error reconnected = tracker_reconnect(p->tracker, p);
    if (reconnected != TRACKER_ERROR_NO_ERROR) {
        return PLATMOD_FAIL(p,
                            tracker_unreachable(reconnected) ? PLATMOD_ERROR_CONNECTION_FAILED : PLATMOD_ERROR_INTERNAL,
                            "platmod_reconnect");
    }
    if (p->services_connected == 0) return PLATMOD_ERROR_NO_ERROR;
    legacy_service_result services = LEGACY_SERVICE_OK;
    {
        sif_lock_guard requests(p->services.request_mutex);
        sif_lock_guard notifications(p->services.notification_mutex);
        services = legacy_service_reconnect(&p->services);
    }
    if (services != LEGACY_SERVICE_OK) return PLATMOD_FAIL(p, PLATMOD_ERROR_CONNECTION_FAILED, "platmod_reconnect");
    (void)services_report_all_subscriptions(p);
    return PLATMOD_ERROR_NO_ERROR;
}
