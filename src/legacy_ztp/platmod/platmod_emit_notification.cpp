// A tracker notification reaches the property slot it changes, or the application's notifications slot in the
// public numbering, or both.

#include <cstring>

#include "legacy_ztp/platmod/platmod_emit.h"

namespace {

enum value_source : uint32_t {
    VALUE_ONE,
    VALUE_ZERO,
    VALUE_U32,
    VALUE_EYE,
    VALUE_NONE
};

constexpr uint32_t no_public_type = ~0U;

struct notification_route {
    tracker_notification_type type;
    platmod_slot slot; // PLATMOD_SLOT_NONE for a notification that no property slot hears
    value_source slot_value;
    uint32_t public_type;
    zorva_notification_value_kind_t public_kind;
    value_source public_value;
};

constexpr notification_route routes[] = {
    {TRACKER_NOTIFICATION_CALIBRATION_STARTED, PLATMOD_SLOT_CALIBRATION_ACTIVE, VALUE_ONE, no_public_type,
     ZORVA_NOTIFICATION_VALUE_NONE, VALUE_NONE},
    {TRACKER_NOTIFICATION_CALIBRATION_STOPPED, PLATMOD_SLOT_CALIBRATION_ACTIVE, VALUE_ZERO, no_public_type,
     ZORVA_NOTIFICATION_VALUE_NONE, VALUE_NONE},
    {TRACKER_NOTIFICATION_EXCLUSIVE_MODE_ON, PLATMOD_SLOT_EXCLUSIVE_MODE, VALUE_ONE, no_public_type,
     ZORVA_NOTIFICATION_VALUE_NONE, VALUE_NONE},
    {TRACKER_NOTIFICATION_EXCLUSIVE_MODE_OFF, PLATMOD_SLOT_EXCLUSIVE_MODE, VALUE_ZERO, no_public_type,
     ZORVA_NOTIFICATION_VALUE_NONE, VALUE_NONE},
    {TRACKER_NOTIFICATION_OPCODE_1410, PLATMOD_SLOT_NONE, VALUE_NONE, 2, ZORVA_NOTIFICATION_VALUE_NONE, VALUE_NONE},
    {TRACKER_NOTIFICATION_OUTPUT_FREQUENCY, PLATMOD_SLOT_NONE, VALUE_NONE, ZORVA_NOTIFICATION_TYPE_OUTPUT_FREQUENCY,
     ZORVA_NOTIFICATION_VALUE_FLOAT, VALUE_U32},
    {TRACKER_NOTIFICATION_POWER_SAVE_ON, PLATMOD_SLOT_NONE, VALUE_NONE, ZORVA_NOTIFICATION_TYPE_POWER_SAVE_ACTIVE,
     ZORVA_NOTIFICATION_VALUE_FLAG, VALUE_ONE},
    {TRACKER_NOTIFICATION_POWER_SAVE_OFF, PLATMOD_SLOT_NONE, VALUE_NONE, ZORVA_NOTIFICATION_TYPE_POWER_SAVE_ACTIVE,
     ZORVA_NOTIFICATION_VALUE_FLAG, VALUE_ZERO},
    {TRACKER_NOTIFICATION_DEVICE_RESUMED, PLATMOD_SLOT_DEVICE_PAUSED, VALUE_ZERO, no_public_type,
     ZORVA_NOTIFICATION_VALUE_NONE, VALUE_NONE},
    {TRACKER_NOTIFICATION_DEVICE_PAUSED, PLATMOD_SLOT_DEVICE_PAUSED, VALUE_ONE, no_public_type,
     ZORVA_NOTIFICATION_VALUE_NONE, VALUE_NONE},
    // The only announcement of the enabled eye: it serves the property slot and the application alike.
    {TRACKER_NOTIFICATION_ENABLED_EYE, PLATMOD_SLOT_ENABLED_EYE, VALUE_EYE, ZORVA_NOTIFICATION_TYPE_ENABLED_EYE,
     ZORVA_NOTIFICATION_VALUE_EYE, VALUE_EYE},
    {TRACKER_NOTIFICATION_CALIBRATION_ID, PLATMOD_SLOT_CALIBRATION_ID, VALUE_U32, no_public_type,
     ZORVA_NOTIFICATION_VALUE_NONE, VALUE_NONE},
};

constexpr struct {
    tracker_notification_type type;
    uint32_t public_type;
} text_routes[] = {
    {TRACKER_NOTIFICATION_FAULT, ZORVA_NOTIFICATION_TYPE_FAULT},
    {TRACKER_NOTIFICATION_WARNING, ZORVA_NOTIFICATION_TYPE_WARNING},
    {TRACKER_NOTIFICATION_FACE_TYPE, ZORVA_NOTIFICATION_TYPE_FACE_TYPE},
};

uint32_t value_of(value_source source, const tracker_notification& n) {
    switch (source) {
    case VALUE_ONE: return 1;
    case VALUE_U32: return n.value.u32;
    case VALUE_EYE: return host_eye(n.value.u32);
    default: return 0;
    }
}

void notify_application(platmod_t* p, const zorva_notification_t& record) {
    if (!slot_set(p, PLATMOD_SLOT_NOTIFICATIONS)) return;
    slot_fn<zorva_notifications_callback_t>(p, PLATMOD_SLOT_NOTIFICATIONS)(&record,
                                                                           p->slots[PLATMOD_SLOT_NOTIFICATIONS].user);
}

} // namespace

void emit_notification(platmod_t* p, const tracker_notification& n) {
    if (n.type == TRACKER_NOTIFICATION_DISPLAY_AREA) {
        if (!slot_set(p, PLATMOD_SLOT_DISPLAY_AREA)) return;
        platmod_display_area_t area;
        std::memcpy(&area, n.value.display_area, sizeof area);
        slot_fn<platmod_display_area_fn>(p, PLATMOD_SLOT_DISPLAY_AREA)(&area, p->slots[PLATMOD_SLOT_DISPLAY_AREA].user);
        return;
    }
    for (const auto& route : text_routes) {
        if (route.type != n.type) continue;
        zorva_notification_t record{};
        record.type = route.public_type;
        record.value_kind = ZORVA_NOTIFICATION_VALUE_TEXT;
        copy_text(record.value.text, n.value.text, sizeof record.value.text);
        notify_application(p, record);
        return;
    }
    for (const auto& route : routes) {
        if (route.type != n.type) continue;
        if (route.slot != PLATMOD_SLOT_NONE && slot_set(p, route.slot)) {
            slot_fn<platmod_value_fn>(p, route.slot)(value_of(route.slot_value, n), p->slots[route.slot].user);
        }
        if (route.public_type != no_public_type) {
            zorva_notification_t record{};
            record.type = route.public_type;
            record.value_kind = route.public_kind;
            if (route.public_kind == ZORVA_NOTIFICATION_VALUE_FLOAT) {
                record.value.float_value = n.value.f32;
            } else {
                record.value.uint32_value = value_of(route.public_value, n);
            }
            notify_application(p, record);
        }
        return;
    }
}
