// The host's stream subscriptions: one mechanism, one table. Each stream fills or clears its slot and starts or
// stops what feeds it: the tracker's gaze stream (shared through a reference count), another tracker stream,
// or, for head pose, the services endpoint, which also hears which streams are in use.

#include "legacy_ztp/platmod/platmod_internal.h"
#include "legacy_ztp/platmod/platmod_log.h"
#include "service_protocol/onsp_request.h"

namespace {

constexpr int32_t presence_skip_samples = 25;
constexpr int32_t presence_subscribed = -1;

enum source_kind : uint32_t {
    SOURCE_GAZE,     // a reference on the tracker's gaze stream
    SOURCE_TRACKER,  // the stream's own tracker subscription
    SOURCE_PRESENCE, // the tracker's presence stream when it has one, else a gaze reference
};

using tracker_request_fn = tracker_error (*)(tracker_t* tracker);

struct host_stream {
    platmod_slot slot;
    source_kind source;
    tracker_request_fn subscribe;
    tracker_request_fn unsubscribe;
    uint32_t support_check; // an enumerated stream type, or 0 for none
    uint32_t services_id;   // listed in the full report
    bool reported;          // its own subscribe and unsubscribe report it
    bool unsubscribe_requires_slot;
    const char* subscribe_name;
    const char* unsubscribe_name;
};

enum host_stream_index : uint32_t {
    STREAM_GAZE_POINT,
    STREAM_ADVANCED_GAZE,
    STREAM_GAZE_ORIGIN,
    STREAM_EYE_POSITION_NORMALIZED,
    STREAM_USER_PRESENCE,
    STREAM_WEARABLE,
    STREAM_IMAGE_COLLECTION,
    STREAM_DIAGNOSTICS_IMAGE,
};

constexpr host_stream streams[] = {
    {PLATMOD_SLOT_GAZE_POINT, SOURCE_GAZE, nullptr, nullptr, 0, ONSP_STREAM_GAZE_POINT, true, false,
     "platmod_stream_gaze_point_subscribe", "platmod_stream_gaze_point_unsubscribe"},
    {PLATMOD_SLOT_ADVANCED_GAZE, SOURCE_GAZE, nullptr, nullptr, 0, ONSP_STREAM_ADVANCED_GAZE, false, false,
     "platmod_stream_advanced_gaze_subscribe", "platmod_stream_advanced_gaze_unsubscribe"},
    {PLATMOD_SLOT_GAZE_ORIGIN, SOURCE_GAZE, nullptr, nullptr, 0, ONSP_STREAM_GAZE_ORIGIN, true, false,
     "platmod_stream_gaze_origin_subscribe", "platmod_stream_gaze_origin_unsubscribe"},
    {PLATMOD_SLOT_EYE_POSITION_NORMALIZED, SOURCE_GAZE, nullptr, nullptr, 0, ONSP_STREAM_EYE_POSITION_NORMALIZED, true,
     false, "platmod_stream_eye_position_normalized_subscribe", "platmod_stream_eye_position_normalized_unsubscribe"},
    {PLATMOD_SLOT_USER_PRESENCE, SOURCE_PRESENCE, &tracker_presence_subscribe, &tracker_presence_unsubscribe, 0,
     ONSP_STREAM_USER_PRESENCE, true, false, "platmod_stream_user_presence_subscribe",
     "platmod_stream_user_presence_unsubscribe"},
    {PLATMOD_SLOT_WEARABLE, SOURCE_TRACKER, &tracker_wearable_subscribe, &tracker_wearable_unsubscribe,
     TRACKER_ENUMERATED_STREAM_WEARABLE, ONSP_STREAM_WEARABLE, true, false,
     "platmod_compound_stream_wearable_subscribe", "platmod_compound_stream_wearable_unsubscribe"},
    {PLATMOD_SLOT_IMAGE_COLLECTION, SOURCE_TRACKER, &tracker_image_collection_subscribe,
     &tracker_image_collection_unsubscribe, TRACKER_ENUMERATED_STREAM_IMAGE_COLLECTION, 0, false, false,
     "platmod_stream_image_collection_subscribe", "platmod_stream_image_collection_unsubscribe"},
    {PLATMOD_SLOT_DIAGNOSTICS_IMAGE, SOURCE_TRACKER, &tracker_diagnostics_image_subscribe,
     &tracker_diagnostics_image_unsubscribe, 0, ONSP_STREAM_DIAGNOSTICS_IMAGE, false, true,
     "platmod_stream_diagnostics_image_subscribe", "platmod_stream_diagnostics_image_unsubscribe"},
};

// The full report's order; the custom stream and the image collection are never listed.
constexpr struct {
    platmod_slot slot;
    uint32_t services_id;
} full_report[] = {
    {PLATMOD_SLOT_HEAD_POSE, ONSP_STREAM_HEAD_POSE},
    {PLATMOD_SLOT_GAZE_POINT, ONSP_STREAM_GAZE_POINT},
    {PLATMOD_SLOT_ADVANCED_GAZE, ONSP_STREAM_ADVANCED_GAZE},
    {PLATMOD_SLOT_GAZE_ORIGIN, ONSP_STREAM_GAZE_ORIGIN},
    {PLATMOD_SLOT_EYE_POSITION_NORMALIZED, ONSP_STREAM_EYE_POSITION_NORMALIZED},
    {PLATMOD_SLOT_USER_PRESENCE, ONSP_STREAM_USER_PRESENCE},
    {PLATMOD_SLOT_WEARABLE, ONSP_STREAM_WEARABLE},
    {PLATMOD_SLOT_DIAGNOSTICS_IMAGE, ONSP_STREAM_DIAGNOSTICS_IMAGE},
    {PLATMOD_SLOT_DIGITAL_SYNCPORT, ONSP_STREAM_DIGITAL_SYNCPORT},
    {PLATMOD_SLOT_GAZE_RAW, ONSP_STREAM_GAZE_RAW},
    {PLATMOD_SLOT_FOVEATED_GAZE_POINT, ONSP_STREAM_FOVEATED_GAZE_POINT},
    {PLATMOD_SLOT_IMAGE, ONSP_STREAM_IMAGE},
    {PLATMOD_SLOT_CLEAN_IR, ONSP_STREAM_CLEAN_IR},
};

bool uses_gaze(const platmod_t* p, const host_stream& s) {
    return s.source == SOURCE_GAZE || (s.source == SOURCE_PRESENCE && p->presence_source != PLATMOD_SOURCE_TRACKER);
}

bool host_subscription_holds(tracker_error result) {
    return map_host_subscription(result) == PLATMOD_ERROR_NO_ERROR;
}

uint32_t subscribe_stream(platmod_t* p, const host_stream& s, platmod_any_fn fn, void* user) {
    if (slot_set(p, s.slot)) return PLATMOD_FAIL(p, PLATMOD_ERROR_ALREADY_SUBSCRIBED, s.subscribe_name);
    if (s.support_check != 0 && !stream_type_supported(p, s.support_check)) {
        return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUPPORTED, s.subscribe_name);
    }
    const tracker_error result =
        uses_gaze(p, s) ? gaze_subscription_acquire(p, &host_subscription_holds) : s.subscribe(p->tracker);
    platmod_error mapped = map_host_subscription(result);
    if (s.slot == PLATMOD_SLOT_DIAGNOSTICS_IMAGE && result == TRACKER_ERROR_OPERATION_FAILED) {
        mapped = PLATMOD_ERROR_OPERATION_FAILED;
    }
    if (mapped != PLATMOD_ERROR_NO_ERROR) return PLATMOD_FAIL(p, mapped, s.subscribe_name);
    if (result == TRACKER_ERROR_NO_ERROR && s.reported) (void)services_report_subscribed(p, s.services_id);
    sif_lock_guard callbacks(p->callback_mutex);
    slot_store(p, s.slot, fn, user);
    if (s.slot == PLATMOD_SLOT_USER_PRESENCE) {
        {
            sif_lock_guard data(p->data_mutex);
            p->last_delivered_presence = presence_subscribed;
            p->presence_state = presence_subscribed;
        }
        const platmod_user_presence_t first{0, PLATMOD_PRESENCE_UNKNOWN, 0};
        reinterpret_cast<platmod_user_presence_fn>(fn)(&first, user);
    }
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t unsubscribe_stream(platmod_t* p, const host_stream& s) {
    if (!slot_set(p, s.slot)) {
        return s.unsubscribe_requires_slot ? PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUBSCRIBED, s.unsubscribe_name)
                                           : PLATMOD_ERROR_NO_ERROR;
    }
    slot_clear_locked(p, s.slot);
    if (s.reported) (void)services_report_unsubscribed(p, s.services_id);
    const tracker_error result = uses_gaze(p, s) ? gaze_subscription_release(p) : s.unsubscribe(p->tracker);
    return PLATMOD_FAIL(p, map_host_release(result), s.unsubscribe_name);
}

} // namespace

void slot_store(platmod_t* p, platmod_slot slot, platmod_any_fn fn, void* user) {
    p->slots[slot] = {fn, user};
    if (slot == PLATMOD_SLOT_DIGITAL_SYNCPORT) {
        std::atomic_ref<uint8_t>(p->syncport_slot_set).store(fn != nullptr ? 1 : 0, std::memory_order_release);
    }
}

void slot_store_locked(platmod_t* p, platmod_slot slot, platmod_any_fn fn, void* user) {
    sif_lock_guard callbacks(p->callback_mutex);
    slot_store(p, slot, fn, user);
}

void slot_clear_locked(platmod_t* p, platmod_slot slot) {
    slot_store_locked(p, slot, nullptr, nullptr);
}

tracker_error gaze_subscription_acquire(platmod_t* p, bool (*holds)(tracker_error result)) {
    if (++p->gaze_references != 1) return TRACKER_ERROR_NO_ERROR;
    {
        sif_lock_guard data(p->data_mutex);
        p->presence_countdown = presence_skip_samples;
    }
    const tracker_error result = tracker_gaze_subscribe(p->tracker);
    if (!holds(result)) --p->gaze_references;
    return result;
}

tracker_error gaze_subscription_release(platmod_t* p) {
    if (--p->gaze_references != 0) return TRACKER_ERROR_NO_ERROR;
    return tracker_gaze_unsubscribe(p->tracker);
}

bool services_report_subscription_change(platmod_t* p, const uint32_t* added, uint32_t added_count,
                                         const uint32_t* removed, uint32_t removed_count) {
    return legacy_service_notify_stream_status(&p->services, added, static_cast<int32_t>(added_count), removed,
                                               static_cast<int32_t>(removed_count)) == LEGACY_SERVICE_OK;
}

bool services_report_subscribed(platmod_t* p, uint32_t services_stream_id) {
    return p->services_connected != 0 && services_report_subscription_change(p, &services_stream_id, 1, nullptr, 0);
}

bool services_report_unsubscribed(platmod_t* p, uint32_t services_stream_id) {
    return p->services_connected != 0 && services_report_subscription_change(p, nullptr, 0, &services_stream_id, 1);
}

bool services_report_all_subscriptions(platmod_t* p) {
    if (p->services_connected == 0) return false;
    sif_lock_guard callbacks(p->callback_mutex);
    uint32_t added[std::size(full_report)];
    uint32_t count = 0;
    for (const auto& entry : full_report) {
        if (slot_set(p, entry.slot)) added[count++] = entry.services_id;
    }
    return count == 0 || services_report_subscription_change(p, added, count, nullptr, 0);
}

uint32_t platmod_stream_gaze_point_subscribe(platmod_t* p, uint64_t, platmod_gaze_point_fn fn, void* user) {
    return subscribe_stream(p, streams[STREAM_GAZE_POINT], any(fn), user);
}
uint32_t platmod_stream_gaze_point_unsubscribe(platmod_t* p, uint64_t) {
    return unsubscribe_stream(p, streams[STREAM_GAZE_POINT]);
}
uint32_t platmod_stream_advanced_gaze_subscribe(platmod_t* p, uint64_t, platmod_advanced_gaze_fn fn, void* user) {
    return subscribe_stream(p, streams[STREAM_ADVANCED_GAZE], any(fn), user);
}
uint32_t platmod_stream_advanced_gaze_unsubscribe(platmod_t* p, uint64_t) {
    return unsubscribe_stream(p, streams[STREAM_ADVANCED_GAZE]);
}
uint32_t platmod_stream_gaze_origin_subscribe(platmod_t* p, uint64_t, platmod_eye_pair_fn fn, void* user) {
    return subscribe_stream(p, streams[STREAM_GAZE_ORIGIN], any(fn), user);
}
uint32_t platmod_stream_gaze_origin_unsubscribe(platmod_t* p, uint64_t) {
    return unsubscribe_stream(p, streams[STREAM_GAZE_ORIGIN]);
}
uint32_t platmod_stream_eye_position_normalized_subscribe(platmod_t* p, uint64_t, platmod_eye_pair_fn fn, void* user) {
    return subscribe_stream(p, streams[STREAM_EYE_POSITION_NORMALIZED], any(fn), user);
}
uint32_t platmod_stream_eye_position_normalized_unsubscribe(platmod_t* p, uint64_t) {
    return unsubscribe_stream(p, streams[STREAM_EYE_POSITION_NORMALIZED]);
}
uint32_t platmod_stream_user_presence_subscribe(platmod_t* p, uint64_t, platmod_user_presence_fn fn, void* user) {
    return subscribe_stream(p, streams[STREAM_USER_PRESENCE], any(fn), user);
}
uint32_t platmod_stream_user_presence_unsubscribe(platmod_t* p, uint64_t) {
    return unsubscribe_stream(p, streams[STREAM_USER_PRESENCE]);
}
uint32_t platmod_compound_stream_wearable_subscribe(platmod_t* p, uint64_t, platmod_wearable_fn fn, void* user) {
    return subscribe_stream(p, streams[STREAM_WEARABLE], any(fn), user);
}
uint32_t platmod_compound_stream_wearable_unsubscribe(platmod_t* p, uint64_t) {
    return unsubscribe_stream(p, streams[STREAM_WEARABLE]);
}
uint32_t platmod_stream_image_collection_subscribe(platmod_t* p, uint64_t, platmod_image_collection_fn fn, void* user) {
    return subscribe_stream(p, streams[STREAM_IMAGE_COLLECTION], any(fn), user);
}
uint32_t platmod_stream_image_collection_unsubscribe(platmod_t* p, uint64_t) {
    return unsubscribe_stream(p, streams[STREAM_IMAGE_COLLECTION]);
}
uint32_t platmod_stream_diagnostics_image_subscribe(platmod_t* p, uint64_t, platmod_diagnostics_image_fn fn,
                                                    void* user) {
    return subscribe_stream(p, streams[STREAM_DIAGNOSTICS_IMAGE], any(fn), user);
}
uint32_t platmod_stream_diagnostics_image_unsubscribe(platmod_t* p, uint64_t) {
    return unsubscribe_stream(p, streams[STREAM_DIAGNOSTICS_IMAGE]);
}

uint32_t platmod_stream_custom_subscribe(platmod_t* p, uint64_t, uint32_t custom_stream_id, platmod_custom_data_fn fn,
                                         void* user) {
    constexpr const char* name = "platmod_stream_custom_subscribe";
    if (slot_set(p, PLATMOD_SLOT_CUSTOM)) return PLATMOD_FAIL(p, PLATMOD_ERROR_ALREADY_SUBSCRIBED, name);
    if (!stream_type_supported(p, TRACKER_ENUMERATED_STREAM_CUSTOM) || custom_stream_id != 0) {
        return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUPPORTED, name);
    }
    const tracker_error result = tracker_custom_stream_subscribe(p->tracker);
    if (result == TRACKER_ERROR_FIRMWARE_NO_RESPONSE) return PLATMOD_ERROR_CONNECTION_FAILED;
    if (result == TRACKER_ERROR_TOO_MANY_SUBSCRIBERS) return PLATMOD_FAIL(p, PLATMOD_ERROR_OPERATION_FAILED, name);
    if (result != TRACKER_ERROR_NO_ERROR) return PLATMOD_REQUEST_FAIL(p, result, name);
    slot_store_locked(p, PLATMOD_SLOT_CUSTOM, any(fn), user);
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_stream_custom_unsubscribe(platmod_t* p, uint64_t, uint32_t custom_stream_id) {
    constexpr const char* name = "platmod_stream_custom_unsubscribe";
    if (!slot_set(p, PLATMOD_SLOT_CUSTOM)) return PLATMOD_ERROR_NO_ERROR;
    if (custom_stream_id != 0) return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUPPORTED, name);
    slot_clear_locked(p, PLATMOD_SLOT_CUSTOM);
    return PLATMOD_FAIL(p, map_host_release(tracker_custom_stream_unsubscribe(p->tracker)), name);
}

bool platmod_head_pose_available(const platmod_t* p) {
    return p->services_connected != 0 &&
           legacy_service_has_capability(&p->services, LEGACY_SERVICE_CAPABILITY_HEAD_POSE) != 0;
}

uint32_t platmod_stream_head_pose_subscribe(platmod_t* p, uint64_t, platmod_head_pose_fn fn, void* user) {
    constexpr const char* name = "platmod_stream_head_pose_subscribe";
    {
        sif_lock_guard callbacks(p->callback_mutex);
        if (slot_set(p, PLATMOD_SLOT_HEAD_POSE)) return PLATMOD_FAIL(p, PLATMOD_ERROR_ALREADY_SUBSCRIBED, name);
    }
    if (!platmod_head_pose_available(p)) return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUPPORTED, name);
    const legacy_service_result result = legacy_service_headpose_start(&p->services);
    if (result == LEGACY_SERVICE_OK) (void)services_report_subscribed(p, ONSP_STREAM_HEAD_POSE);
    switch (result) {
    case LEGACY_SERVICE_OK:
    case LEGACY_SERVICE_CONNECTION_FAILED:
    case LEGACY_SERVICE_ALREADY_STARTED:
    case LEGACY_SERVICE_TIMED_OUT: slot_store_locked(p, PLATMOD_SLOT_HEAD_POSE, any(fn), user); return 0;
    case LEGACY_SERVICE_FAILURE: return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_AVAILABLE, name);
    case LEGACY_SERVICE_NOT_SUPPORTED: return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUPPORTED, name);
    default: return PLATMOD_FAIL(p, PLATMOD_ERROR_INTERNAL, name);
    }
}

uint32_t platmod_stream_head_pose_unsubscribe(platmod_t* p, uint64_t) {
    constexpr const char* name = "platmod_stream_head_pose_unsubscribe";
    {
        sif_lock_guard callbacks(p->callback_mutex);
        if (!slot_set(p, PLATMOD_SLOT_HEAD_POSE)) return PLATMOD_ERROR_NO_ERROR;
        slot_store(p, PLATMOD_SLOT_HEAD_POSE, nullptr, nullptr);
    }
    (void)services_report_unsubscribed(p, ONSP_STREAM_HEAD_POSE);
    switch (legacy_service_headpose_stop(&p->services)) {
    case LEGACY_SERVICE_OK:
    case LEGACY_SERVICE_CONNECTION_FAILED:
    case LEGACY_SERVICE_NOT_STARTED:
    case LEGACY_SERVICE_TIMED_OUT: return PLATMOD_ERROR_NO_ERROR;
    case LEGACY_SERVICE_FAILURE: return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_AVAILABLE, name);
    case LEGACY_SERVICE_NOT_SUPPORTED: return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUPPORTED, name);
    default: return PLATMOD_FAIL(p, PLATMOD_ERROR_INTERNAL, name);
    }
}
