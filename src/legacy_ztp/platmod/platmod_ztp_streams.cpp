// The legacy-only streams: notifications, the two images, raw gaze, the foveated point and the syncport. Their
// slots outlive connections: the restart after a reconnect subscribes the tracker again for each one still set.

#include "legacy_ztp/platmod/platmod_internal.h"
#include "legacy_ztp/platmod/platmod_log.h"

namespace {

// The tracker cannot be reached: not the application's failure, the subscription stands.
zorva_error_t map_subscription(tracker_error result, bool subscribing) {
    if (result == TRACKER_ERROR_NO_ERROR || tracker_unreachable(result)) return ZORVA_ERROR_NO_ERROR;
    switch (result) {
    case TRACKER_ERROR_INTERNAL: return ZORVA_ERROR_CONNECTION_FAILED;
    case TRACKER_ERROR_NOT_SUPPORTED: return ZORVA_ERROR_NOT_SUPPORTED;
    case TRACKER_ERROR_INVALID_PARAMETER: return ZORVA_ERROR_INVALID_PARAMETER;
    case TRACKER_ERROR_ALLOCATION_FAILED: return ZORVA_ERROR_ALLOCATION_FAILED;
    case TRACKER_ERROR_OPERATION_FAILED: return ZORVA_ERROR_OPERATION_FAILED;
    case TRACKER_ERROR_TOO_MANY_SUBSCRIBERS:
        return subscribing ? ZORVA_ERROR_TOO_MANY_SUBSCRIBERS : ZORVA_ERROR_INTERNAL;
    default: return ZORVA_ERROR_INTERNAL;
    }
}

zorva_error_t map_gaze_reference(tracker_error result, bool subscribing) {
    if (result == TRACKER_ERROR_NO_ERROR || tracker_unreachable(result)) return ZORVA_ERROR_NO_ERROR;
    if (result == TRACKER_ERROR_NOT_SUPPORTED) return ZORVA_ERROR_NOT_SUPPORTED;
    if (result == TRACKER_ERROR_TOO_MANY_SUBSCRIBERS && subscribing) return ZORVA_ERROR_TOO_MANY_SUBSCRIBERS;
    return ZORVA_ERROR_INTERNAL;
}

bool gaze_reference_holds(tracker_error result) {
    return map_gaze_reference(result, true) == ZORVA_ERROR_NO_ERROR;
}

zorva_error_t fail(platmod_t* p, zorva_error_t code, const char* function) {
    return code == ZORVA_ERROR_NO_ERROR ? code : PLATMOD_ZTP_FAIL(p, code, function);
}

using tracker_request_fn = tracker_error (*)(tracker_t* tracker);

struct image_stream {
    platmod_slot slot;
    uint32_t enumerated_type;
    tracker_request_fn subscribe;
    tracker_request_fn unsubscribe;
    const char* subscribe_name;
    const char* unsubscribe_name;
};

constexpr image_stream image{
    PLATMOD_SLOT_IMAGE,         TRACKER_ENUMERATED_STREAM_IMAGE, &tracker_image_subscribe,
    &tracker_image_unsubscribe, "platmod_ztp_image_subscribe",   "platmod_ztp_image_unsubscribe"};
constexpr image_stream clean_ir{
    PLATMOD_SLOT_CLEAN_IR,         TRACKER_ENUMERATED_STREAM_CLEAN_IR, &tracker_clean_ir_subscribe,
    &tracker_clean_ir_unsubscribe, "platmod_ztp_clean_ir_subscribe",   "platmod_ztp_clean_ir_unsubscribe"};

zorva_error_t subscribe_image(platmod_t* p, const image_stream& s, platmod_any_fn fn, void* user) {
    if (slot_set(p, s.slot)) return fail(p, ZORVA_ERROR_ALREADY_SUBSCRIBED, s.subscribe_name);
    if (!stream_type_supported(p, s.enumerated_type)) return fail(p, ZORVA_ERROR_NOT_SUPPORTED, s.subscribe_name);
    const zorva_error_t result = map_subscription(s.subscribe(p->tracker), true);
    if (result != ZORVA_ERROR_NO_ERROR) return fail(p, result, s.subscribe_name);
    slot_store_locked(p, s.slot, fn, user);
    return ZORVA_ERROR_NO_ERROR;
}

zorva_error_t unsubscribe_image(platmod_t* p, const image_stream& s) {
    if (!slot_set(p, s.slot)) return fail(p, ZORVA_ERROR_NOT_SUBSCRIBED, s.unsubscribe_name);
    slot_clear_locked(p, s.slot);
    return fail(p, map_subscription(s.unsubscribe(p->tracker), false), s.unsubscribe_name);
}

zorva_error_t subscribe_gaze(platmod_t* p, platmod_slot slot, platmod_any_fn fn, void* user, const char* function) {
    if (slot_set(p, slot)) return fail(p, ZORVA_ERROR_ALREADY_SUBSCRIBED, function);
    const zorva_error_t result = map_gaze_reference(gaze_subscription_acquire(p, &gaze_reference_holds), true);
    if (result != ZORVA_ERROR_NO_ERROR) return fail(p, result, function);
    slot_store_locked(p, slot, fn, user);
    return ZORVA_ERROR_NO_ERROR;
}

zorva_error_t unsubscribe_gaze(platmod_t* p, platmod_slot slot, const char* function) {
    if (!slot_set(p, slot)) return fail(p, ZORVA_ERROR_NOT_SUBSCRIBED, function);
    slot_clear_locked(p, slot);
    return fail(p, map_gaze_reference(gaze_subscription_release(p), false), function);
}

} // namespace

zorva_error_t platmod_ztp_notifications_subscribe(platmod_t* p, zorva_notifications_callback_t fn, void* user) {
    sif_lock_guard callbacks(p->callback_mutex);
    if (slot_set(p, PLATMOD_SLOT_NOTIFICATIONS)) {
        return fail(p, ZORVA_ERROR_ALREADY_SUBSCRIBED, "platmod_ztp_notifications_subscribe");
    }
    slot_store(p, PLATMOD_SLOT_NOTIFICATIONS, any(fn), user);
    return ZORVA_ERROR_NO_ERROR;
}

zorva_error_t platmod_ztp_notifications_unsubscribe(platmod_t* p) {
    sif_lock_guard callbacks(p->callback_mutex);
    if (!slot_set(p, PLATMOD_SLOT_NOTIFICATIONS)) {
        return fail(p, ZORVA_ERROR_NOT_SUBSCRIBED, "platmod_ztp_notifications_unsubscribe");
    }
    slot_store(p, PLATMOD_SLOT_NOTIFICATIONS, nullptr, nullptr);
    return ZORVA_ERROR_NO_ERROR;
}

zorva_error_t platmod_ztp_image_subscribe(platmod_t* p, zorva_image_callback_t fn, void* user) {
    return subscribe_image(p, image, any(fn), user);
}
zorva_error_t platmod_ztp_image_unsubscribe(platmod_t* p) {
    return unsubscribe_image(p, image);
}
zorva_error_t platmod_ztp_clean_ir_subscribe(platmod_t* p, zorva_clean_ir_callback_t fn, void* user) {
    return subscribe_image(p, clean_ir, any(fn), user);
}
zorva_error_t platmod_ztp_clean_ir_unsubscribe(platmod_t* p) {
    return unsubscribe_image(p, clean_ir);
}

zorva_error_t platmod_ztp_gaze_raw_subscribe(platmod_t* p, zorva_gaze_raw_callback_t fn, void* user) {
    return subscribe_gaze(p, PLATMOD_SLOT_GAZE_RAW, any(fn), user, "platmod_ztp_gaze_raw_subscribe");
}
zorva_error_t platmod_ztp_gaze_raw_unsubscribe(platmod_t* p) {
    return unsubscribe_gaze(p, PLATMOD_SLOT_GAZE_RAW, "platmod_ztp_gaze_raw_unsubscribe");
}
zorva_error_t platmod_ztp_foveated_rendering_gaze_point_subscribe(platmod_t* p, zorva_foveated_gaze_point_callback_t fn,
                                                                  void* user) {
    return subscribe_gaze(p, PLATMOD_SLOT_FOVEATED_GAZE_POINT, any(fn), user,
                          "platmod_ztp_foveated_rendering_gaze_point_subscribe");
}
zorva_error_t platmod_ztp_foveated_rendering_gaze_point_unsubscribe(platmod_t* p) {
    return unsubscribe_gaze(p, PLATMOD_SLOT_FOVEATED_GAZE_POINT,
                            "platmod_ztp_foveated_rendering_gaze_point_unsubscribe");
}

zorva_error_t platmod_ztp_digital_syncport_subscribe(platmod_t* p, zorva_digital_syncport_callback_t fn, void* user) {
    constexpr const char* name = "platmod_ztp_digital_syncport_subscribe";
    // The tracker's stream would start with nothing that could ever stop it.
    if (fn == nullptr) return fail(p, ZORVA_ERROR_INVALID_PARAMETER, name);
    if (slot_set(p, PLATMOD_SLOT_DIGITAL_SYNCPORT)) return fail(p, ZORVA_ERROR_ALREADY_SUBSCRIBED, name);
    if (p->syncport_source == PLATMOD_SOURCE_NONE) return fail(p, ZORVA_ERROR_NOT_SUPPORTED, name);
    const bool from_gaze = p->syncport_source == PLATMOD_SOURCE_FROM_GAZE;
    const tracker_error started = from_gaze ? gaze_subscription_acquire(p, &gaze_reference_holds)
                                            : tracker_digital_syncport_subscribe(p->tracker);
    const zorva_error_t result = map_gaze_reference(started, true);
    if (result != ZORVA_ERROR_NO_ERROR) return fail(p, result, name);
    slot_store_locked(p, PLATMOD_SLOT_DIGITAL_SYNCPORT, any(fn), user);
    return ZORVA_ERROR_NO_ERROR;
}

zorva_error_t platmod_ztp_digital_syncport_unsubscribe(platmod_t* p) {
    constexpr const char* name = "platmod_ztp_digital_syncport_unsubscribe";
    if (!slot_set(p, PLATMOD_SLOT_DIGITAL_SYNCPORT)) return fail(p, ZORVA_ERROR_NOT_SUBSCRIBED, name);
    slot_clear_locked(p, PLATMOD_SLOT_DIGITAL_SYNCPORT);
    if (p->syncport_source == PLATMOD_SOURCE_NONE) return fail(p, ZORVA_ERROR_INTERNAL, name);
    const tracker_error stopped = p->syncport_source == PLATMOD_SOURCE_FROM_GAZE
                                      ? gaze_subscription_release(p)
                                      : tracker_digital_syncport_unsubscribe(p->tracker);
    return fail(p, map_gaze_reference(stopped, false), name);
}
