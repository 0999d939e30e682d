#include "client/core/device_callbacks.h"

#include <cstring>

#include "client/core/device.h"
#include "client/core/device_dispatch.h"
#include "client/core/device_subscriptions.h"
#include "client/core/device_timesync.h"

namespace {

// A device without a platform module brings one handle, which any data sets: one slice is the whole budget.
constexpr uint64_t wait_slice_us = 100000;
constexpr int32_t wait_devices_max = 256;

uint32_t processing_error_from_clp(clp_error_enum result) {
    switch (result) {
    case CLP_ERROR_ENUM_NO_ERROR: return DEVICE_ERROR_NO_ERROR;
    case CLP_ERROR_ENUM_CONNECTION_FAILED: return DEVICE_ERROR_CONNECTION_FAILED;
    case CLP_ERROR_ENUM_CONNECTION_FAILED_DRIVER: return DEVICE_ERROR_CONNECTION_FAILED_DRIVER;
    default: return DEVICE_ERROR_INTERNAL;
    }
}

// Starts that the reconnection makes: a subscription the service already holds is no failure.
bool restarted(clp_error_enum result) {
    return result == CLP_ERROR_ENUM_NO_ERROR || result == CLP_ERROR_ENUM_ALREADY_SUBSCRIBED;
}

// The subscriptions of a device as a whole, set aside while the queues drain into nothing.
struct saved_slots {
    callback_slot notifications_slot;
    callback_slot property_slots[CLP_PROPERTYCOUNT];
    stream_slot stream_slots[CLP_STREAMCOUNT];
    stream_slot compound_slots[CLP_COMPOUNDSTREAMCOUNT];
    custom_stream_slot custom_stream_slots[device_custom_streams_max];
    int32_t custom_stream_count;
};

// One layout for both directions of the copy.
template <typename From, typename To>
void copy_slots(From& from, To& to) {
    to.notifications_slot = from.notifications_slot;
    std::memcpy(to.property_slots, from.property_slots, sizeof to.property_slots);
    std::memcpy(to.stream_slots, from.stream_slots, sizeof to.stream_slots);
    std::memcpy(to.compound_slots, from.compound_slots, sizeof to.compound_slots);
    std::memcpy(to.custom_stream_slots, from.custom_stream_slots, sizeof to.custom_stream_slots);
    to.custom_stream_count = from.custom_stream_count;
}

} // namespace

uint32_t process_callbacks(zorva_device_t* device) {
    queued_notification queued[notification_queue_capacity];
    int32_t count = 0;
    const callback_guard delivering(device->api);
    {
        const sif_lock_guard lock(device->notification_mutex);
        count = notification_queue_take(&device->notifications, queued);
    }
    for (int32_t i = 0; i < count; ++i) {
        notification_view view;
        notification_queue_view(queued[i], &view);
        device_on_property_notification(&view, device);
    }
    const clp_error_enum processed = clp_client_process_subscriptions(device->client);
    const uint32_t result = processing_error_from_clp(processed);
    return result == DEVICE_ERROR_NO_ERROR ? result : DEVICE_LOG_ERROR(device->api, result);
}

bool device_has_pending_data(zorva_device_t* device) {
    const sif_lock_guard lock(device->notification_mutex);
    return device->notifications.count > 0;
}

device_wait_result device_wait_for_callbacks(int32_t device_count, zorva_device_t* const* devices) {
    for (int32_t i = 0; i < device_count; ++i) {
        if (device_has_pending_data(devices[i])) return DEVICE_WAIT_READY;
    }
    // Devices beyond what one wait can hold are not waited on; their data waits for the next call.
    const int32_t considered = device_count < wait_devices_max ? device_count : wait_devices_max;
    clp_client_t* lenders[wait_devices_max];
    transport_waitable* handles[wait_devices_max];
    int32_t handle_count = 0;
    for (int32_t i = 0; i < considered; ++i) {
        transport_waitable* waitable = clp_client_acquire_waitable(devices[i]->client);
        if (waitable == nullptr) continue;
        lenders[handle_count] = devices[i]->client;
        handles[handle_count++] = waitable;
    }
    device_wait_result result = DEVICE_WAIT_READY;
    if (handle_count > 0) {
        const transport_error waited = transport_wait_any(handles, handle_count, wait_slice_us, nullptr);
        if (waited == TRANSPORT_ERROR_TIMED_OUT) {
            result = DEVICE_WAIT_TIMED_OUT;
        } else if (waited != TRANSPORT_ERROR_NO_ERROR) {
            result = DEVICE_WAIT_FAILED;
        }
    }
    for (int32_t i = 0; i < handle_count; ++i) clp_client_release_waitable(lenders[i]);
    return result;
}

void device_clear_callback_buffers(zorva_device_t* device) {
    saved_slots saved;
    {
        const sif_lock_guard lock(device->callback_mutex);
        copy_slots(*device, saved);
        saved_slots empty{};
        copy_slots(empty, *device);
    }
    (void)process_callbacks(device);
    const sif_lock_guard lock(device->callback_mutex);
    copy_slots(saved, *device);
}

uint32_t device_reconnect(zorva_device_t* device) {
    zorva_api_t* api = device->api;
    if (clp_client_reconnect(device->client, &device_on_client_connected, device) != CLP_ERROR_ENUM_NO_ERROR) {
        return DEVICE_LOG_ERROR(api, DEVICE_ERROR_CONNECTION_FAILED);
    }
    device_timesync_reset(device);
    if (device->connect_info.firmware_upgrade_in_progress != 0) {
        return DEVICE_LOG_ERROR(api, DEVICE_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS);
    }
    // What to restart is read under the callback mutex; the requests go out without it, as everywhere, while
    // api_mutex keeps the slots as they are.
    saved_slots slots;
    {
        const sif_lock_guard lock(device->callback_mutex);
        copy_slots(*device, slots);
        const sif_lock_guard queue_lock(device->notification_mutex);
        device->notifications.count = 0;
    }
    clp_client_t* client = device->client;
    const clp_connect_response& info = device->connect_info;
    if (slots.notifications_slot.callback != nullptr) {
        for (int32_t i = 0; i < info.notification_property_count; ++i) {
            const uint32_t property = info.notification_properties[i];
            if (is_kept_property(property) || property == CLP_PROPERTY_ENUM_INVALID) continue;
            queued_value_target target{device, property};
            if (restarted(
                    clp_client_property_notification_start(client, property, &queue_property_initial_value, &target))) {
                continue;
            }
            for (int32_t j = 0; j < i; ++j) {
                const uint32_t started = info.notification_properties[j];
                if (!is_kept_property(started) && started != CLP_PROPERTY_ENUM_INVALID) {
                    (void)clp_client_property_notification_stop(client, started);
                }
            }
            return DEVICE_LOG_ERROR(api, DEVICE_ERROR_CONNECTION_FAILED);
        }
    }
    bool all_started = true;
    for (uint32_t property = 0; property < CLP_PROPERTYCOUNT && all_started; ++property) {
        if (slots.property_slots[property].callback == nullptr) continue;
        queued_value_target target{device, property};
        all_started =
            restarted(clp_client_property_notification_start(client, property, &queue_property_initial_value, &target));
    }
    for (uint32_t stream = 0; stream < CLP_STREAMCOUNT && all_started; ++stream) {
        if (slots.stream_slots[stream].callback == nullptr) continue;
        all_started = restarted(clp_client_stream_start(client, slots.stream_slots[stream].wire_id));
    }
    for (uint32_t compound = 0; compound < CLP_COMPOUNDSTREAMCOUNT && all_started; ++compound) {
        if (slots.compound_slots[compound].callback == nullptr) continue;
        all_started = restarted(clp_client_compound_stream_start(client, slots.compound_slots[compound].wire_id));
    }
    for (int32_t i = 0; i < slots.custom_stream_count && all_started; ++i) {
        if (slots.custom_stream_slots[i].callback == nullptr) continue;
        all_started = restarted(clp_client_custom_stream_start(client, slots.custom_stream_slots[i].id));
    }
    return all_started ? DEVICE_ERROR_NO_ERROR : DEVICE_LOG_ERROR(api, DEVICE_ERROR_CONNECTION_FAILED);
}
