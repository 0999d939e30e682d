#include "client/core/device_callbacks.h"

#include <cstring>

#include "client/core/clp_results.h"
#include "client/core/device.h"
#include "client/core/device_dispatch.h"
#include "client/core/device_subscriptions.h"
#include "client/core/device_timesync.h"
#include "context/api.h"
#include "transport/waitable.h"

namespace {

// Each system wait is one whole slice; only the decision to wait again looks at what is left of the budget.
constexpr uint64_t wait_slice_us = 100000;
constexpr int64_t wait_budget_us = 100000;
constexpr int32_t wait_devices_max = 256;

// Starts that the reconnection makes: a subscription the service already holds is no failure, and no other
// failure lets the reconnection go on.
constexpr notification_start_rule restart_rule{CLP_ERROR_ENUM_ALREADY_SUBSCRIBED, CLP_ERROR_ENUM_NO_ERROR};

bool restarted(clp_error_enum result) {
    return result == CLP_ERROR_ENUM_NO_ERROR || result == restart_rule.also_started;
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
    if (device->service != nullptr) {
        uint32_t processed = 0;
        {
            const callback_guard delivering(device->api);
            processed = platmod_process(device->module, device->time_offset_us.load(std::memory_order_relaxed));
        }
        if (processed != 0) return DEVICE_LOG_ERROR(device->api, DEVICE_ERROR_CONNECTION_FAILED);
        // What the module handed the service goes to the client now, to be read below.
        clis_process_subscriptions(device->service);
    }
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
    const uint32_t result = device_error_from_clp(processed);
    return result == DEVICE_ERROR_NO_ERROR ? result : DEVICE_LOG_ERROR(device->api, result);
}

bool device_has_pending_data(zorva_device_t* device) {
    if (device->module != nullptr && platmod_has_pending_data(device->module) != 0) return true;
    const sif_lock_guard lock(device->notification_mutex);
    return device->notifications.count > 0;
}

namespace {

// What one device lends a wait. The module's handles stay lent, and its locks held, until `module_held` is
// cleared by giving them back, which happens once.
struct wait_entry {
    zorva_device_t* device;
    transport_waitable* module_handles[platmod_wait_handle_count]; // tracker, its wake and data events, services
    transport_waitable* client;
    bool module_held;
};

enum module_handle : int32_t {
    MODULE_TRACKER = 0,
    MODULE_WAKE = 1,
    MODULE_DATA = 2,
    MODULE_SERVICES = 3,
};

// What a handle of the list is to its entry, where that matters once the wait returns.
enum handle_role : uint8_t {
    ROLE_OTHER = 0,
    ROLE_WAKE = 1,     // the module's wake event
    ROLE_SERVICES = 2, // the module's services connection
};

struct wait_list {
    transport_waitable* handles[transport_wait_max_handles];
    int32_t owners[transport_wait_max_handles]; // the entry each handle came from
    handle_role roles[transport_wait_max_handles];
    int32_t count;
};

void add_handle(wait_list& list, transport_waitable* handle, int32_t owner, handle_role role) {
    if (handle == nullptr) return;
    list.handles[list.count] = handle;
    list.owners[list.count] = owner;
    list.roles[list.count++] = role;
}

// A module whose tracker is lent is watched on its connection and wake event (and the services connection);
// one that lent only its data event, on that event.
bool watches_tracker(const wait_entry& entry) {
    return entry.module_handles[MODULE_TRACKER] != nullptr && entry.module_handles[MODULE_WAKE] != nullptr;
}

int32_t handles_of(const wait_entry& entry) {
    const transport_waitable* const* module = entry.module_handles;
    const int32_t from_module = watches_tracker(entry) ? 2 + (module[MODULE_SERVICES] != nullptr ? 1 : 0)
                                                       : (module[MODULE_DATA] != nullptr ? 1 : 0);
    return from_module + (entry.client != nullptr ? 1 : 0);
}

// The entries' handles, within transport_wait_max_handles as the acquisition counted them.
void build_list(const wait_entry* entries, int32_t entry_count, wait_list& list) {
    list.count = 0;
    for (int32_t i = 0; i < entry_count; ++i) {
        transport_waitable* const* module = entries[i].module_handles;
        if (watches_tracker(entries[i])) {
            add_handle(list, module[MODULE_TRACKER], i, ROLE_OTHER);
            add_handle(list, module[MODULE_WAKE], i, ROLE_WAKE);
            add_handle(list, module[MODULE_SERVICES], i, ROLE_SERVICES);
        } else {
            add_handle(list, module[MODULE_DATA], i, ROLE_OTHER);
        }
        add_handle(list, entries[i].client, i, ROLE_OTHER);
    }
}

void give_back_module(wait_entry& entry, bool services_quiet = false) {
    if (!entry.module_held) return;
    platmod_release_wait_handles(entry.device->module, services_quiet);
    entry.module_held = false;
    entry.module_handles[MODULE_TRACKER] = nullptr;
    entry.module_handles[MODULE_WAKE] = nullptr;
    entry.module_handles[MODULE_SERVICES] = nullptr;
}

bool any_pending(int32_t device_count, zorva_device_t* const* devices) {
    for (int32_t i = 0; i < device_count; ++i) {
        if (device_has_pending_data(devices[i])) return true;
    }
    return false;
}

} // namespace

device_wait_result device_wait_for_callbacks(int32_t device_count, zorva_device_t* const* devices) {
    if (any_pending(device_count, devices)) return DEVICE_WAIT_READY;
    // Devices beyond what one wait can hold are not waited on; their data waits for the next call.
    const int32_t considered = device_count < wait_devices_max ? device_count : wait_devices_max;
    wait_entry entries[wait_devices_max];
    int32_t entry_count = 0;
    int32_t handle_count = 0;
    bool overflowed = false;
    // Each lent handle may hold a lock until the wait ends, so nothing is kept beyond what one system wait takes:
    // once the list is full, a device that lends more makes the wait fail, and one that lends none does not.
    for (int32_t i = 0; i < considered && !overflowed; ++i) {
        wait_entry entry{devices[i], {}, clp_client_acquire_waitable(devices[i]->client), false};
        if (devices[i]->module != nullptr) {
            entry.module_held = platmod_acquire_wait_handles(devices[i]->module, entry.module_handles) == 0;
            if (!entry.module_held) std::memset(entry.module_handles, 0, sizeof entry.module_handles);
        }
        const int32_t lent = handles_of(entry);
        if (lent > 0 && handle_count + lent <= transport_wait_max_handles) {
            entries[entry_count++] = entry;
            handle_count += lent;
            continue;
        }
        overflowed = lent > 0;
        if (entry.client != nullptr) clp_client_release_waitable(entry.device->client);
        give_back_module(entry);
    }
    zorva_api_t* api = devices[0]->api;
    device_wait_result result = overflowed ? DEVICE_WAIT_FAILED : DEVICE_WAIT_READY;
    wait_list list;
    list.count = 0;
    // The handles that may have had something when the last wait returned; the services connections among the
    // others need no look by the processing that follows.
    uint64_t maybe_ready = ~uint64_t{0};
    int64_t budget_us = wait_budget_us;
    uint64_t before_us = sif_clock_us(api->sif);
    // Only one device's handles are watched the same way time after time; a wait over several takes the plain road.
    plat_wait_set* kept = entry_count == 1 ? &entries[0].device->wait_set : nullptr;
    // Once the budget is spent nothing waits again, whatever the last slice took.
    while (budget_us > 0 && !overflowed) {
        build_list(entries, entry_count, list);
        if (list.count == 0) break;
        uint32_t signalled = 0;
        maybe_ready = ~uint64_t{0};
        const transport_error waited =
            transport_wait_any(list.handles, list.count, wait_slice_us, &signalled, &maybe_ready, kept);
        if (waited == TRANSPORT_ERROR_TIMED_OUT) {
            result = DEVICE_WAIT_TIMED_OUT;
            break;
        }
        if (waited != TRANSPORT_ERROR_NO_ERROR) {
            result = DEVICE_WAIT_FAILED;
            break;
        }
        if (list.roles[signalled] != ROLE_WAKE) break;
        // Another thread needs that tracker: it gets the module back at once, and the wait goes on without it
        // unless something is already there to process.
        give_back_module(entries[list.owners[signalled]]);
        if (any_pending(device_count, devices)) break;
        const uint64_t now_us = sif_clock_us(api->sif);
        budget_us -= static_cast<int64_t>(now_us - before_us);
        before_us = now_us;
    }
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.roles[i] == ROLE_SERVICES && ((maybe_ready >> i) & 1U) == 0) {
            give_back_module(entries[list.owners[i]], true);
        }
    }
    for (int32_t i = 0; i < entry_count; ++i) {
        if (entries[i].client != nullptr) clp_client_release_waitable(entries[i].device->client);
        give_back_module(entries[i]);
    }
    return result;
}

void device_clear_callback_buffers(zorva_device_t* device) {
    // The module's own subscribers are no slots of the device: what its rings hold is dropped there.
    if (device->module != nullptr) platmod_clear_buffers(device->module);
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
    // The service notices its restarted module before the client connects to it again.
    if (device->service != nullptr) clis_process(device->service);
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
    if (slots.notifications_slot.callback != nullptr) {
        // A failure leaves the module's own notifications subscribed: the slot still holds the application's
        // callback, and the next reconnection starts the rest again.
        if (device_notifications_start(device, restart_rule) != CLP_ERROR_ENUM_NO_ERROR) {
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
