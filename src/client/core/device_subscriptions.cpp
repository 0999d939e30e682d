#include "client/core/device_subscriptions.h"

#include "client/core/clp_results.h"

namespace {

constexpr uint32_t no_stream = 0xFFFFFFFF;

// Public stream ids and the CLP streams behind them; user presence, the syncport and the compound streams have
// none.
constexpr uint32_t public_streams[] = {
    CLP_STREAM_ENUM_GAZE_POINT,
    CLP_STREAM_ENUM_GAZE_ORIGIN,
    CLP_STREAM_ENUM_EYE_POSITION_NORMALIZED,
    no_stream,
    CLP_STREAM_ENUM_HEADPOSE,
    CLP_STREAM_ENUM_ADVANCED_GAZE,
    no_stream,
    CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE,
    no_stream,
    no_stream,
    no_stream,
    CLP_STREAM_ENUM_WEARABLE_FOVEATED,
};
constexpr uint32_t internal_streams[] = {
    no_stream,
    no_stream,
    CLP_STREAM_ENUM_CUSTOM,
    CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_ROTATION,
    CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_POSITION,
    CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION,
    CLP_STREAM_ENUM_IMAGE_COLLECTION,
    CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE,
    CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE,
};
constexpr uint32_t public_stream_user_position_guide = 8;
constexpr uint32_t public_stream_wearable_consumer = 9;
constexpr uint32_t public_stream_wearable_advanced = 10;
constexpr uint32_t public_stream_user_presence = 3;

template <std::size_t N>
uint32_t map_id(const uint32_t (&table)[N], uint32_t id) {
    return id < N ? table[id] : no_stream;
}

// What a platform module's tracker must list for each public stream; head pose and the syncport are the module's
// own questions, and the compound streams other than the consumer's wearable data have no tracker stream.
constexpr uint32_t module_head_pose = 0xFFFFFFFE;
constexpr uint32_t module_syncport = 0xFFFFFFFD;
constexpr uint32_t public_stream_types[] = {
    TRACKER_ENUMERATED_STREAM_GAZE,
    TRACKER_ENUMERATED_STREAM_GAZE,
    TRACKER_ENUMERATED_STREAM_GAZE,
    TRACKER_ENUMERATED_STREAM_PRESENCE,
    module_head_pose,
    TRACKER_ENUMERATED_STREAM_GAZE,
    module_syncport,
    TRACKER_ENUMERATED_STREAM_DIAGNOSTICS_IMAGE,
    no_stream,
    TRACKER_ENUMERATED_STREAM_WEARABLE,
};
constexpr uint32_t internal_stream_types[] = {
    TRACKER_ENUMERATED_STREAM_IMAGE,
    TRACKER_ENUMERATED_STREAM_CLEAN_IR,
    TRACKER_ENUMERATED_STREAM_CUSTOM,
    no_stream,
    no_stream,
    no_stream,
    TRACKER_ENUMERATED_STREAM_IMAGE_COLLECTION,
};

bool module_stream_supported(const platmod_t* module, uint32_t stream) {
    switch (const uint32_t type = map_id(public_stream_types, stream)) {
    case no_stream: return false;
    case module_head_pose: return platmod_head_pose_available(module);
    case module_syncport: return platmod_has_syncport_source(module);
    default: return stream_type_supported(module, type);
    }
}

bool slot_in_use(zorva_device_t* device, const any_callback& callback) {
    const sif_lock_guard lock(device->callback_mutex);
    return callback != nullptr;
}

uint32_t compound_of(uint32_t stream) {
    switch (stream) {
    case public_stream_user_position_guide: return CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ;
    case public_stream_wearable_consumer: return CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER;
    case public_stream_wearable_advanced: return CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED;
    default: return no_stream;
    }
}

bool streams_listed(const zorva_device_t* device, uint32_t stream) {
    return stream != no_stream &&
           id_list_holds(device->connect_info.streams, device->connect_info.stream_count, stream);
}

zorva_error_t report(const zorva_device_t* device, zorva_error_t code, const char* name, int32_t line) {
    return static_cast<zorva_error_t>(api_log_error(device->api, code, LOG_LEVEL_ERROR, __FILE__, name, line));
}

// What sets one family of stream gateways apart: its slots, its test, its ids and its requests.
struct stream_family {
    stream_slot* (*slots)(zorva_device_t*);
    bool (*supported)(const zorva_device_t*, uint32_t);
    uint32_t (*wire_id)(uint32_t);
    clp_error_enum (*start)(clp_client_t*, uint32_t);
    clp_error_enum (*stop)(clp_client_t*, uint32_t);
    const char* subscribe_name;
    const char* unsubscribe_name;
    const char* slot_subscribe_name;
    const char* slot_unsubscribe_name;
};

constexpr stream_family public_family{
    [](zorva_device_t* d) { return d->stream_slots; },
    &device_stream_supported,
    [](uint32_t id) { return map_id(public_streams, id); },
    &clp_client_stream_start,
    &clp_client_stream_stop,
    "zorva_stream_subscribe",
    "zorva_stream_unsubscribe",
    "device_stream_subscribe",
    "device_stream_unsubscribe",
};
constexpr stream_family internal_family{
    [](zorva_device_t* d) { return d->stream_slots; },
    &device_internal_stream_supported,
    [](uint32_t id) { return map_id(internal_streams, id); },
    &clp_client_stream_start,
    &clp_client_stream_stop,
    "zorva_internal_stream_subscribe",
    "zorva_internal_stream_unsubscribe",
    "device_stream_subscribe",
    "device_stream_unsubscribe",
};
constexpr stream_family compound_family{
    [](zorva_device_t* d) { return d->compound_slots; },
    &device_stream_supported,
    &compound_of,
    &clp_client_compound_stream_start,
    &clp_client_compound_stream_stop,
    "zorva_compound_stream_subscribe",
    "zorva_compound_stream_unsubscribe",
    "device_compound_stream_subscribe",
    "device_compound_stream_unsubscribe",
};

// The callback mutex guards only the slot, never a request: a delivery on another thread must not wait for a
// service's answer, and the request's channel lock must not be taken under it. api_mutex, held by every caller,
// keeps the slot from changing in between.
zorva_error_t slot_subscribe(zorva_device_t* device, const stream_family& family, uint32_t wire, any_callback callback,
                             void* user) {
    stream_slot& slot = family.slots(device)[wire];
    if (slot_in_use(device, slot.callback)) {
        return report(device, ZORVA_ERROR_ALREADY_SUBSCRIBED, family.slot_subscribe_name, __LINE__);
    }
    const clp_error_enum started = family.start(device->client, wire);
    if (!clp_result_keeps_subscription(started)) {
        return report(device, zorva_error_from_clp(started), family.slot_subscribe_name, __LINE__);
    }
    const sif_lock_guard lock(device->callback_mutex);
    slot = {callback, user, wire};
    return ZORVA_ERROR_NO_ERROR;
}

zorva_error_t slot_unsubscribe(zorva_device_t* device, const stream_family& family, uint32_t wire) {
    stream_slot& slot = family.slots(device)[wire];
    {
        const sif_lock_guard lock(device->callback_mutex);
        if (slot.callback == nullptr) {
            return report(device, ZORVA_ERROR_NOT_SUBSCRIBED, family.slot_unsubscribe_name, __LINE__);
        }
        slot = {};
    }
    const clp_error_enum stopped = family.stop(device->client, wire);
    if (clp_result_keeps_subscription(stopped)) return ZORVA_ERROR_NO_ERROR;
    return report(device, zorva_error_from_clp(stopped), family.slot_unsubscribe_name, __LINE__);
}

// The checks every gateway makes in this order, up to the lock; the rest of its checks follow under the lock,
// where the connect information cannot change.
zorva_error_t enter(zorva_device_t* device, bool argument_ok, const char* name, int32_t line) {
    const zorva_error_t refused = device_entry_refusal(device, argument_ok);
    return refused == ZORVA_ERROR_NO_ERROR ? refused : report(device, refused, name, line);
}

zorva_error_t stream_gateway(zorva_device_t* device, const stream_family& family, uint32_t id, bool subscribe,
                             any_callback callback, void* user) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    const char* name = subscribe ? family.subscribe_name : family.unsubscribe_name;
    if (const zorva_error_t refused = enter(device, !subscribe || callback != nullptr, name, __LINE__)) return refused;
    const sif_lock_guard lock(device->api_mutex);
    const uint32_t wire = family.wire_id(id);
    // A subscription the device took can always be given up, also once the device no longer lists the stream:
    // an in-process device whose tracker could not be reconnected lists none.
    const bool held = !subscribe && wire != no_stream && slot_in_use(device, family.slots(device)[wire].callback);
    if (!held && !family.supported(device, id)) return report(device, ZORVA_ERROR_NOT_SUPPORTED, name, __LINE__);
    if (wire == no_stream) return report(device, ZORVA_ERROR_INVALID_PARAMETER, name, __LINE__);
    const zorva_error_t result =
        subscribe ? slot_subscribe(device, family, wire, callback, user) : slot_unsubscribe(device, family, wire);
    return report(device, result, name, __LINE__);
}

zorva_error_t custom_streams_refusal(const zorva_device_t* device) {
    return device_internal_stream_supported(device, ZORVA_INTERNAL_STREAM_CUSTOM) ? ZORVA_ERROR_NO_ERROR
                                                                                  : ZORVA_ERROR_NOT_SUPPORTED;
}

} // namespace

bool device_stream_supported(const zorva_device_t* device, uint32_t stream) {
    if (stream == public_stream_user_presence)
        return device_property_subscribable(device, CLP_PROPERTY_ENUM_USER_PRESENCE);
    if (device->module != nullptr) return module_stream_supported(device->module, stream);
    if (streams_listed(device, map_id(public_streams, stream))) return true;
    switch (stream) {
    case public_stream_user_position_guide:
        return device_compound_listed(device, CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ);
    case public_stream_wearable_consumer:
    case public_stream_wearable_advanced:
        return device_compound_listed(device, compound_of(stream)) ||
               device_compound_listed(device, CLP_COMPOUND_STREAM_ENUM_WEARABLE);
    default: return false;
    }
}

bool device_internal_stream_supported(const zorva_device_t* device, uint32_t stream) {
    if (device->module != nullptr) {
        const uint32_t type = map_id(internal_stream_types, stream);
        return type != no_stream && stream_type_supported(device->module, type);
    }
    return streams_listed(device, map_id(internal_streams, stream));
}

// User presence counts as subscribable whenever the service announces it, however the tracker measures it.
bool device_property_subscribable(const zorva_device_t* device, uint32_t property) {
    return property < CLP_PROPERTYCOUNT && id_list_holds(device->connect_info.notification_properties,
                                                         device->connect_info.notification_property_count, property);
}

bool device_compound_listed(const zorva_device_t* device, uint32_t compound_stream) {
    const clp_connect_response& info = device->connect_info;
    for (int32_t i = 0; i < info.compound_stream_count && i < clp_compound_streams_max; ++i) {
        if (info.compound_streams[i].id == compound_stream) return true;
    }
    return false;
}

void queue_property_initial_value(const void* value, void* context) {
    const auto* target = static_cast<const queued_value_target*>(context);
    const sif_lock_guard lock(target->device->notification_mutex);
    notification_queue_append(&target->device->notifications, target->property,
                              static_cast<const clp_property_value*>(value));
}

zorva_error_t zorva_stream_subscribe(zorva_device_t* device, uint32_t stream, any_callback callback, void* user) {
    return stream_gateway(device, public_family, stream, true, callback, user);
}
zorva_error_t zorva_stream_unsubscribe(zorva_device_t* device, uint32_t stream) {
    return stream_gateway(device, public_family, stream, false, nullptr, nullptr);
}
zorva_error_t zorva_internal_stream_subscribe(zorva_device_t* device, uint32_t stream, any_callback callback,
                                              void* user) {
    return stream_gateway(device, internal_family, stream, true, callback, user);
}
zorva_error_t zorva_internal_stream_unsubscribe(zorva_device_t* device, uint32_t stream) {
    return stream_gateway(device, internal_family, stream, false, nullptr, nullptr);
}
zorva_error_t zorva_compound_stream_subscribe(zorva_device_t* device, uint32_t stream, any_callback callback,
                                              void* user) {
    return stream_gateway(device, compound_family, stream, true, callback, user);
}
zorva_error_t zorva_compound_stream_unsubscribe(zorva_device_t* device, uint32_t stream) {
    return stream_gateway(device, compound_family, stream, false, nullptr, nullptr);
}

zorva_error_t zorva_property_subscribe(zorva_device_t* device, uint32_t property, any_callback callback, void* user) {
    constexpr const char* name = "zorva_property_subscribe";
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = enter(device, callback != nullptr, name, __LINE__)) return refused;
    const sif_lock_guard api_lock(device->api_mutex);
    if (!device_property_subscribable(device, property))
        return report(device, ZORVA_ERROR_NOT_SUPPORTED, name, __LINE__);
    callback_slot& slot = device->property_slots[property];
    {
        // Filled before the start: the current value that the start brings may be delivered by another thread's
        // processing before the start returns, and must find its subscriber.
        const sif_lock_guard lock(device->callback_mutex);
        if (slot.callback != nullptr) return report(device, ZORVA_ERROR_ALREADY_SUBSCRIBED, name, __LINE__);
        slot = {callback, user};
    }
    queued_value_target target{device, property};
    const clp_error_enum started =
        clp_client_property_notification_start(device->client, property, &queue_property_initial_value, &target);
    if (clp_result_keeps_subscription(started)) return ZORVA_ERROR_NO_ERROR;
    {
        const sif_lock_guard lock(device->callback_mutex);
        slot = {};
    }
    return report(device, zorva_error_from_clp(started), name, __LINE__);
}

zorva_error_t zorva_property_unsubscribe(zorva_device_t* device, uint32_t property) {
    constexpr const char* name = "zorva_property_unsubscribe";
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = enter(device, true, name, __LINE__)) return refused;
    const sif_lock_guard api_lock(device->api_mutex);
    // As for streams, a subscription taken can be given up whatever the service announces now.
    const bool held = property < CLP_PROPERTYCOUNT && slot_in_use(device, device->property_slots[property].callback);
    if (!held && !device_property_subscribable(device, property))
        return report(device, ZORVA_ERROR_NOT_SUPPORTED, name, __LINE__);
    {
        const sif_lock_guard lock(device->callback_mutex);
        callback_slot& slot = device->property_slots[property];
        if (slot.callback == nullptr) return report(device, ZORVA_ERROR_NOT_SUBSCRIBED, name, __LINE__);
        slot = {};
        const sif_lock_guard queue_lock(device->notification_mutex);
        notification_queue_remove_first(&device->notifications, property);
    }
    const clp_error_enum stopped = clp_client_property_notification_stop(device->client, property);
    if (clp_result_keeps_subscription(stopped)) return ZORVA_ERROR_NO_ERROR;
    return report(device, zorva_error_from_clp(stopped), name, __LINE__);
}

zorva_error_t zorva_property_get(zorva_device_t* device, uint32_t property, clp_client_receiver_fn receiver,
                                 void* user) {
    constexpr const char* name = "zorva_property_get";
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = enter(device, user != nullptr && receiver != nullptr, name, __LINE__)) {
        return refused;
    }
    const sif_lock_guard lock(device->api_mutex);
    const clp_connect_response& info = device->connect_info;
    if (!id_list_holds(info.gettable_properties, info.gettable_property_count, property)) {
        return report(device, ZORVA_ERROR_NOT_SUPPORTED, name, __LINE__);
    }
    const clp_error_enum got = clp_client_property_get(device->client, property, receiver, user);
    return report(device, zorva_error_from_clp(got), name, __LINE__);
}

zorva_error_t zorva_property_set(zorva_device_t* device, uint32_t property, const clp_property_value* value) {
    constexpr const char* name = "zorva_property_set";
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = enter(device, value != nullptr, name, __LINE__)) return refused;
    const sif_lock_guard lock(device->api_mutex);
    const clp_connect_response& info = device->connect_info;
    if (!id_list_holds(info.settable_properties, info.settable_property_count, property)) {
        return report(device, ZORVA_ERROR_NOT_SUPPORTED, name, __LINE__);
    }
    const clp_error_enum set = clp_client_property_set(device->client, property, value);
    return report(device, zorva_error_from_clp(set), name, __LINE__);
}

clp_error_enum device_notifications_start(zorva_device_t* device, const notification_start_rule& rule) {
    const clp_connect_response& info = device->connect_info;
    for (int32_t i = 0; i < info.notification_property_count; ++i) {
        const uint32_t property = info.notification_properties[i];
        if (!serves_notifications_callback(property)) continue;
        queued_value_target target{device, property};
        const clp_error_enum started = clp_client_property_notification_start(
            device->client, property, notifications_initial_value_receiver(device), &target);
        if (started == CLP_ERROR_ENUM_NO_ERROR || started == rule.also_started) continue;
        if (started == rule.defers_rest) return CLP_ERROR_ENUM_NO_ERROR;
        for (int32_t j = 0; j < i; ++j) {
            const uint32_t made = info.notification_properties[j];
            if (serves_notifications_callback(made)) (void)clp_client_property_notification_stop(device->client, made);
        }
        return started;
    }
    return CLP_ERROR_ENUM_NO_ERROR;
}

zorva_error_t device_custom_stream_subscribe(zorva_device_t* device, any_callback callback, uint32_t id, void* user) {
    if (const zorva_error_t refused = device_entry_refusal(device, callback != nullptr)) return refused;
    const sif_lock_guard api_lock(device->api_mutex);
    if (const zorva_error_t refused = custom_streams_refusal(device)) return refused;
    {
        const sif_lock_guard lock(device->callback_mutex);
        for (int32_t i = 0; i < device->custom_stream_count; ++i) {
            if (device->custom_stream_slots[i].id == id) return ZORVA_ERROR_ALREADY_SUBSCRIBED;
        }
        if (device->custom_stream_count == device_custom_streams_max) return ZORVA_ERROR_TOO_MANY_SUBSCRIBERS;
    }
    const clp_error_enum started = clp_client_custom_stream_start(device->client, id);
    if (!clp_result_keeps_subscription(started)) return zorva_error_from_clp(started);
    const sif_lock_guard lock(device->callback_mutex);
    device->custom_stream_slots[device->custom_stream_count++] = {id, callback, user};
    return ZORVA_ERROR_NO_ERROR;
}

zorva_error_t device_custom_stream_unsubscribe(zorva_device_t* device, uint32_t id) {
    // Tested before any lock: a callback that calls here must not wait for the mutex its delivery holds.
    if (const zorva_error_t refused = device_entry_refusal(device, true)) return refused;
    const sif_lock_guard api_lock(device->api_mutex);
    {
        const sif_lock_guard lock(device->callback_mutex);
        int32_t found = -1;
        for (int32_t i = 0; i < device->custom_stream_count && found < 0; ++i) {
            if (device->custom_stream_slots[i].id == id) found = i;
        }
        // A subscription the device took can always be given up, also once the device no longer lists custom
        // streams: an in-process device whose tracker could not be reconnected lists none.
        if (found < 0) {
            if (const zorva_error_t refused = custom_streams_refusal(device)) return refused;
            return ZORVA_ERROR_NOT_SUBSCRIBED;
        }
        const int32_t last = --device->custom_stream_count;
        if (found != last) device->custom_stream_slots[found] = device->custom_stream_slots[last];
        device->custom_stream_slots[last] = {};
    }
    const clp_error_enum stopped = clp_client_custom_stream_stop(device->client, id);
    return clp_result_keeps_subscription(stopped) ? ZORVA_ERROR_NO_ERROR : zorva_error_from_clp(stopped);
}
