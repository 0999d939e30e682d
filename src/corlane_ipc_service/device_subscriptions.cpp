// The subscription table: which client receives which packages, and the module subscription that the first
// subscriber of an item makes and its last subscriber ends.

#include "corlane_ipc_service/clis_log.h"
#include "corlane_ipc_service/device_context.h"
#include "corlane_ipc_service/device_data.h"
#include "corlane_ipc_service/device_traffic.h"
#include "legacy_ztp/platmod/platmod.h"

namespace {

// One module subscription: how to start and end it. Items the module cannot deliver have no table row.
struct module_item {
    // Lookup key together with id. Ids are numbered within their kind, so a stream and a property
    // may share a number and both fields have to match.
    uint32_t kind;
    uint32_t id;
    // The device is handed to the module as the callback's context. Unsubscribing names no
    // callback and no context, so the module is told nothing about individual clients; counting
    // them is the job of the subscription table.
    uint32_t (*subscribe)(platmod_t* module, uint64_t handle, void* device);
    uint32_t (*unsubscribe)(platmod_t* module, uint64_t handle);
};

// The module functions are template arguments and not parameters, so the lambdas below capture
// nothing and can convert to the plain function pointers that module_item stores.
template <auto Subscribe, auto Unsubscribe, auto Callback>
constexpr module_item stream_item(uint32_t kind, uint32_t id) {
    return {
        kind, id,
        [](platmod_t* module, uint64_t handle, void* device) { return Subscribe(module, handle, Callback, device); },
        [](platmod_t* module, uint64_t handle) { return Unsubscribe(module, handle); }};
}

// Items this module cannot deliver take their callback in the module's untyped slot form; the module refuses
// them (3), a module that has them calls the callback as the type of its record.
template <auto Subscribe, auto Unsubscribe, auto Callback>
constexpr module_item untyped_item(uint32_t kind, uint32_t id) {
    return {kind, id,
            [](platmod_t* module, uint64_t handle, void* device) {
                // The cast only gets the callback through the untyped slot. Whoever calls it has
                // to convert it back to its real type first, because a call through platmod_any_fn
                // would be undefined behaviour.
                return Subscribe(module, handle, reinterpret_cast<platmod_any_fn>(Callback), device);
            },
            [](platmod_t* module, uint64_t handle) { return Unsubscribe(module, handle); }};
}

// The kind is the one clients subscribe with, which can differ from the module's view: user
// presence is a stream for the module but a property here. Custom streams and the field of use
// have no row, because subscribe_module and unsubscribe_module handle them before they search. The
// order of rows has no meaning, but a kind and id listed twice would make the second row
// unreachable.
const module_item module_items[] = {
    stream_item<&platmod_stream_head_pose_subscribe, &platmod_stream_head_pose_unsubscribe, &head_pose_callback>(
        SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_HEADPOSE),
    stream_item<&platmod_stream_gaze_point_subscribe, &platmod_stream_gaze_point_unsubscribe, &gaze_point_callback>(
        SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_GAZE_POINT),
    stream_item<&platmod_stream_gaze_origin_subscribe, &platmod_stream_gaze_origin_unsubscribe, &gaze_origin_callback>(
        SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_GAZE_ORIGIN),
    stream_item<&platmod_stream_eye_position_normalized_subscribe, &platmod_stream_eye_position_normalized_unsubscribe,
                &eye_position_normalized_callback>(SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_EYE_POSITION_NORMALIZED),
    stream_item<&platmod_stream_advanced_gaze_subscribe, &platmod_stream_advanced_gaze_unsubscribe,
                &advanced_gaze_callback>(SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_ADVANCED_GAZE),
    stream_item<&platmod_stream_image_collection_subscribe, &platmod_stream_image_collection_unsubscribe,
                &image_collection_callback>(SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_IMAGE_COLLECTION),
    untyped_item<&platmod_stream_low_freq_head_position_subscribe, &platmod_stream_low_freq_head_position_unsubscribe,
                 &low_frequency_head_position_callback>(SUBSCRIPTION_KIND_STREAM,
                                                        CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_POSITION),
    untyped_item<&platmod_stream_low_freq_head_rotation_subscribe, &platmod_stream_low_freq_head_rotation_unsubscribe,
                 &low_frequency_head_rotation_callback>(SUBSCRIPTION_KIND_STREAM,
                                                        CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_ROTATION),
    untyped_item<&platmod_stream_multiple_faces_position_subscribe, &platmod_stream_multiple_faces_position_unsubscribe,
                 &multiple_faces_position_callback>(SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION),
    untyped_item<&platmod_stream_wearable_limited_image_subscribe, &platmod_stream_wearable_limited_image_unsubscribe,
                 &wearable_limited_image_callback>(SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE),
    untyped_item<&platmod_stream_wearable_foveated_gaze_subscribe, &platmod_stream_wearable_foveated_gaze_unsubscribe,
                 &wearable_foveated_callback>(SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_WEARABLE_FOVEATED),
    stream_item<&platmod_stream_diagnostics_image_subscribe, &platmod_stream_diagnostics_image_unsubscribe,
                &diagnostics_image_callback>(SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE),
    untyped_item<&platmod_stream_secondary_camera_image_subscribe, &platmod_stream_secondary_camera_image_unsubscribe,
                 &secondary_camera_image_callback>(SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE),
    stream_item<&platmod_compound_stream_wearable_subscribe, &platmod_compound_stream_wearable_unsubscribe,
                &wearable_callback>(SUBSCRIPTION_KIND_COMPOUND_STREAM, CLP_COMPOUND_STREAM_ENUM_WEARABLE),
    untyped_item<&platmod_compound_stream_user_position_guide_subscribe,
                 &platmod_compound_stream_user_position_guide_unsubscribe, &user_position_guide_callback>(
        SUBSCRIPTION_KIND_COMPOUND_STREAM, CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ),
    untyped_item<&platmod_compound_stream_wearable_consumer_subscribe,
                 &platmod_compound_stream_wearable_consumer_unsubscribe, &wearable_consumer_callback>(
        SUBSCRIPTION_KIND_COMPOUND_STREAM, CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER),
    untyped_item<&platmod_compound_stream_wearable_advanced_subscribe,
                 &platmod_compound_stream_wearable_advanced_unsubscribe, &wearable_advanced_callback>(
        SUBSCRIPTION_KIND_COMPOUND_STREAM, CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED),
    stream_item<&platmod_property_display_area_subscribe, &platmod_property_display_area_unsubscribe,
                &display_area_changed_callback>(SUBSCRIPTION_KIND_PROPERTY, CLP_PROPERTY_ENUM_DISPLAY_AREA),
    stream_item<&platmod_property_power_save_active_subscribe, &platmod_property_power_save_active_unsubscribe,
                &power_save_active_callback>(SUBSCRIPTION_KIND_PROPERTY, CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE),
    stream_item<&platmod_property_device_paused_subscribe, &platmod_property_device_paused_unsubscribe,
                &device_paused_changed_callback>(SUBSCRIPTION_KIND_PROPERTY, CLP_PROPERTY_ENUM_DEVICE_PAUSED),
    stream_item<&platmod_property_exclusive_mode_subscribe, &platmod_property_exclusive_mode_unsubscribe,
                &exclusive_mode_callback>(SUBSCRIPTION_KIND_PROPERTY, CLP_PROPERTY_ENUM_EXCLUSIVE_MODE),
    stream_item<&platmod_property_calibration_id_subscribe, &platmod_property_calibration_id_unsubscribe,
                &calibration_id_callback>(SUBSCRIPTION_KIND_PROPERTY, CLP_PROPERTY_ENUM_CALIBRATION_ID),
    stream_item<&platmod_property_calibration_active_subscribe, &platmod_property_calibration_active_unsubscribe,
                &calibration_active_callback>(SUBSCRIPTION_KIND_PROPERTY, CLP_PROPERTY_ENUM_CALIBRATION_ACTIVE),
    stream_item<&platmod_stream_user_presence_subscribe, &platmod_stream_user_presence_unsubscribe,
                &user_presence_callback>(SUBSCRIPTION_KIND_PROPERTY, CLP_PROPERTY_ENUM_USER_PRESENCE),
    untyped_item<&platmod_property_face_id_state_subscribe, &platmod_property_face_id_state_unsubscribe,
                 &face_id_state_callback>(SUBSCRIPTION_KIND_PROPERTY, CLP_PROPERTY_ENUM_FACE_ID_STATE),
    untyped_item<&platmod_property_face_id_parameters_subscribe, &platmod_property_face_id_parameters_unsubscribe,
                 &face_id_parameters_callback>(SUBSCRIPTION_KIND_PROPERTY, CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS),
    stream_item<&platmod_property_track_box_subscribe, &platmod_property_track_box_unsubscribe,
                &track_box_combined_gaze_callback>(SUBSCRIPTION_KIND_PROPERTY,
                                                   CLP_PROPERTY_ENUM_TRACK_BOX_COMBINED_GAZE),
    stream_item<&platmod_property_enabled_eye_subscribe, &platmod_property_enabled_eye_unsubscribe,
                &enabled_eye_callback>(SUBSCRIPTION_KIND_PROPERTY, CLP_PROPERTY_ENUM_ENABLED_EYE),
    untyped_item<&platmod_property_display_id_subscribe, &platmod_property_display_id_unsubscribe,
                 &display_id_callback>(SUBSCRIPTION_KIND_PROPERTY, CLP_PROPERTY_ENUM_DISPLAY_ID),
};

// A linear search that returns a pointer into the constant table, so the result stays valid for
// the life of the process.
const module_item* find_item(uint32_t kind, uint32_t id) {
    for (const module_item& item : module_items) {
        if (item.kind == kind && item.id == id) {
            return &item;
        }
    }
    // Both callers turn null into PLATMOD_ERROR_NOT_SUPPORTED.
    return nullptr;
}

// Removes the client's entry of this kind and id; the last entry takes its place.
bool remove_entry(clis_device_t* device, uint64_t handle, uint32_t kind, uint32_t id, bool* others_hold) {
    bool removed = false;
    *others_hold = false;
    // The removal and the search for other holders share one locked pass, so others_hold describes
    // the table as it was when the entry left it.
    sif_lock_guard guard(device->subscription_lock);
    // The index does not advance on a removal, since the entry moved into the gap has not been
    // looked at yet. With entries A, B, C and A removed, the table becomes C, B and the loop
    // examines C at index 0 next.
    for (int32_t at = 0; at < device->subscription_count;) {
        subscription_entry_t& entry = device->subscriptions[at];
        if (entry.kind != kind || entry.id != id) {
            ++at;
        } else if (entry.handle == handle) {
            // When the match is itself the last entry, this assigns it to itself and the lower
            // count alone removes it.
            entry = device->subscriptions[--device->subscription_count];
            removed = true;
        } else {
            *others_hold = true;
            ++at;
        }
    }
    return removed;
}

// The field of use is computed by the service from its clients and not by the module, so a flag on
// the device stands in for the module subscription. The lock is held to the end, which keeps the
// flag and the cached value in step against another subscriber.
uint32_t subscribe_field_of_use(clis_device_t* device) {
    sif_lock_guard guard(device->field_of_use_lock);
    if (device->field_of_use_subscribed != 0) {
        // clis_device_subscribe takes this answer as success and keeps the client's entry.
        return PLATMOD_ERROR_ALREADY_SUBSCRIBED;
    }
    device->field_of_use_subscribed = 1;
    // The subscriber finds the current value in its response, read from the cache: a package as well would give
    // it twice, so the value only goes into the cache here.
    clp_property_value value{};
    value.field_of_use = static_cast<uint32_t>(server_max_field_of_use(device->server));
    (void)property_cache_set(&device->property_cache, CLP_PROPERTY_ENUM_FIELD_OF_USE, &value);
    return PLATMOD_ERROR_NO_ERROR;
}

// Called for the first subscriber of an item. The special cases come before the table search
// because they have no row there and would otherwise be answered as not supported.
uint32_t subscribe_module(clis_device_t* device, uint32_t kind, uint32_t id) {
    // The invalid property succeeds without a module call, so the client gets an entry that no
    // package will match by way of the module.
    if (kind == SUBSCRIPTION_KIND_PROPERTY && id == CLP_PROPERTY_ENUM_INVALID) {
        return PLATMOD_ERROR_NO_ERROR;
    }
    if (kind == SUBSCRIPTION_KIND_PROPERTY && id == CLP_PROPERTY_ENUM_FIELD_OF_USE) {
        return subscribe_field_of_use(device);
    }
    // The id is the custom stream's own number and goes to the module unchecked against the table.
    // One callback serves them all, and the sender tells the packages apart by the stream id in
    // their record.
    if (kind == SUBSCRIPTION_KIND_CUSTOM_STREAM) {
        return platmod_stream_custom_subscribe(module_of(device), handle_of(device), id, &custom_callback, device);
    }
    const module_item* item = find_item(kind, id);
    return item != nullptr ? item->subscribe(module_of(device), handle_of(device), device)
                           : PLATMOD_ERROR_NOT_SUPPORTED;
}

// What the protocol does not name, and the invalid ids: no module could have an operation to end them, so an
// unsubscription refuses them at once and without a line.
bool beyond_the_protocol(uint32_t kind, uint32_t id) {
    // The upper bounds are the last ids of each enumeration. A stream or property added after them
    // would be refused on unsubscription until its bound here is moved, even if module_items has a
    // row for it. Compound streams have no bound: an unknown one fails later, in find_item.
    switch (kind) {
    case SUBSCRIPTION_KIND_STREAM:
        return id == CLP_STREAM_ENUM_INVALID || id > CLP_STREAM_ENUM_WEARABLE_INCREASE_EYE_RELIEF;
    case SUBSCRIPTION_KIND_PROPERTY: return id == CLP_PROPERTY_ENUM_INVALID || id > CLP_PROPERTY_ENUM_DISPLAY_ID;
    case SUBSCRIPTION_KIND_CUSTOM_STREAM:
    case SUBSCRIPTION_KIND_COMPOUND_STREAM: return false;
    default: return true;
    }
}

// The counterpart of subscribe_module, reached when the last holder of an item has left. The
// caller has already removed the table entry, so the result affects the answer and the log but not
// the table.
uint32_t unsubscribe_module(clis_device_t* device, uint32_t kind, uint32_t id) {
    if (kind == SUBSCRIPTION_KIND_CUSTOM_STREAM) {
        return platmod_stream_custom_unsubscribe(module_of(device), handle_of(device), id);
    }
    if (kind == SUBSCRIPTION_KIND_PROPERTY && id == CLP_PROPERTY_ENUM_FIELD_OF_USE) {
        uint32_t result = PLATMOD_ERROR_NOT_SUBSCRIBED;
        {
            // The inner scope lets go of the lock before the cache is touched.
            sif_lock_guard guard(device->field_of_use_lock);
            if (device->field_of_use_subscribed != 0) {
                device->field_of_use_subscribed = 0;
                result = PLATMOD_ERROR_NO_ERROR;
            }
        }
        // The cached value is dropped whether or not a subscription was ended, so a later reader
        // cannot take a value that is no longer being kept up to date.
        property_cache_invalidate(&device->property_cache, id);
        return result;
    }
    const module_item* item = find_item(kind, id);
    if (item == nullptr) {
        // Streams and properties have their own name tables to log from; a compound stream without
        // a row gets the same answer without a line.
        if (kind == SUBSCRIPTION_KIND_STREAM || kind == SUBSCRIPTION_KIND_PROPERTY) {
            const char* name = kind == SUBSCRIPTION_KIND_STREAM ? clp_stream_string(id) : clp_property_string(id);
            CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device),
                     "Device failed to unsubscribe to %s, no matching platmod function", name);
        }
        return PLATMOD_ERROR_NOT_SUPPORTED;
    }
    const uint32_t result = item->unsubscribe(module_of(device), handle_of(device));
    // Streams have no cached value to drop. A property's is dropped even when the module reports
    // an error.
    if (kind == SUBSCRIPTION_KIND_PROPERTY) {
        property_cache_invalidate(&device->property_cache, id);
    }
    return result;
}

} // namespace

// Records the client first and asks the module second. The entry is in place before the module can
// deliver, so the earliest package already finds its subscriber, and the module is called without
// subscription_lock held. If the module refuses, the entry is taken out again. The caller gets a
// protocol error code, not the module's.
uint32_t clis_device_subscribe(clis_device_t* device, uint64_t handle, uint32_t kind, uint32_t id) {
    if (device == nullptr) {
        return CLP_ERROR_ENUM_INTERNAL;
    }
    if (kind == SUBSCRIPTION_KIND_STREAM && id == CLP_STREAM_ENUM_CUSTOM) {
        return CLP_ERROR_ENUM_INTERNAL; // custom streams are subscribed by their own kind
    }
    // Stays true when no other client holds the item, which makes this call the one that has to
    // reach the module.
    bool first = true;
    {
        sif_lock_guard guard(device->subscription_lock);
        for (int32_t at = 0; at < device->subscription_count; ++at) {
            const subscription_entry_t& entry = device->subscriptions[at];
            if (entry.kind == kind && entry.id == id) {
                if (entry.handle == handle) {
                    return CLP_ERROR_ENUM_ALREADY_SUBSCRIBED;
                }
                first = false;
            }
        }
        // Checked after the search, so a client repeating a subscription hears that it already has
        // it even when the table is full. The check also keeps the index of the write below inside
        // the array.
        if (device->subscription_count >= device_subscriptions_max) {
            CLIS_LOG(&device->log, LOG_LEVEL_ERROR, category(device),
                     "Failed to subscribe to stream/property, too many subscribers");
            return CLP_ERROR_ENUM_INTERNAL;
        }
        device->subscriptions[device->subscription_count++] = {handle, kind, id};
    }
    const usage_statistics_sink_t* usage = device->server->usage;
    // The item is already flowing for somebody else. If one client holds the gaze point and a
    // second asks for it, the second needs just the table entry and its usage report.
    if (!first) {
        usage_report_subscription(usage, handle, kind, id, true);
        return CLP_ERROR_ENUM_NO_ERROR;
    }
    const uint32_t result = subscribe_module(device, kind, id);
    const char* name = clp_subscription_string(kind, id);
    if (result == PLATMOD_ERROR_NO_ERROR) {
        CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device), "Device subscribed to %s", name);
        usage_report_subscription(usage, handle, kind, id, true);
        return CLP_ERROR_ENUM_NO_ERROR;
    }
    CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device), "Failed to subscribe to %s with error %s", name,
             platmod_error_name(result));
    // The module already delivers the item, so the entry stays and the client is told it
    // succeeded, although the warning above has been logged.
    if (result == PLATMOD_ERROR_ALREADY_SUBSCRIBED) {
        return CLP_ERROR_ENUM_NO_ERROR;
    }
    // Who else holds the item does not matter for the rollback, so the answer is discarded.
    bool others = false;
    (void)remove_entry(device, handle, kind, id, &others);
    return platmod_to_clp_error(result);
}

// Removes the client's entry first and ends the module subscription if nobody else holds the item.
// The entry stays removed whatever the module answers, so a second attempt gets
// CLP_ERROR_ENUM_NOT_SUBSCRIBED.
uint32_t clis_device_unsubscribe(clis_device_t* device, uint64_t handle, uint32_t kind, uint32_t id) {
    if (device == nullptr) {
        return CLP_ERROR_ENUM_INTERNAL;
    }
    bool others = false;
    if (!remove_entry(device, handle, kind, id, &others)) {
        return CLP_ERROR_ENUM_NOT_SUBSCRIBED;
    }
    const usage_statistics_sink_t* usage = device->server->usage;
    // Other clients still need the item, so the module subscription has to survive. With two
    // holders, the first to leave returns here and the second goes on to the module.
    if (others) {
        usage_report_subscription(usage, handle, kind, id, false);
        return CLP_ERROR_ENUM_NO_ERROR;
    }
    if (kind == SUBSCRIPTION_KIND_STREAM && id == CLP_STREAM_ENUM_CUSTOM) {
        return CLP_ERROR_ENUM_INTERNAL;
    }
    // The invalid property can get this far, because subscribe_module accepts it. Its entry is
    // gone by now and the client hears that the item is not supported.
    if (beyond_the_protocol(kind, id)) {
        return CLP_ERROR_ENUM_NOT_SUPPORTED;
    }
    // From here on this client was the last holder, and the module is called after remove_entry
    // has released subscription_lock.
    const uint32_t result = unsubscribe_module(device, kind, id);
    if (result == PLATMOD_ERROR_NO_ERROR) {
        CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device), "Device unsubscribed to %s",
                 clp_subscription_string(kind, id));
        usage_report_subscription(usage, handle, kind, id, false);
    }
    return platmod_to_clp_error(result);
}
