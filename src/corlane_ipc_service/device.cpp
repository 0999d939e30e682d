/*
 * Builds, resets and frees a device, and moves its fixed set of messages out of and back into the
 * pool. Creation zeroes the memory, names the device, makes its locks and rings, fills the pool,
 * starts the server and last links the device into the service's list; once the memory exists, a
 * step that fails tears everything down through device_destroy. A taken message comes back through
 * device_return_message, which frees owned blobs and zeroes it; the traffic rings' callbacks lead
 * there too. The command thread, made for a standalone service, sleeps until woken and then runs
 * device_process_commands.
 */
#include "corlane_ipc_service/device.h"

#include <cstdio>
#include <cstring>

#include "corlane_ipc_service/clis_log.h"
#include "corlane_ipc_service/device_context.h"
#include "corlane_ipc_service/device_traffic.h"
#include "legacy_ztp/platmod/platmod.h"

namespace {

// Gives the message's place in device->messages, or -1 for one that is not there: &messages[5]
// gives 5, while one past the end is 192, not below device_message_count, and so gives -1. The
// same index selects the message's flag in owns_buffers.
int32_t index_of(const clis_device_t* device, const clp_packet* message) {
    const std::ptrdiff_t index = message - device->messages;
    return index >= 0 && index < device_message_count ? static_cast<int32_t>(index) : -1;
}

// The ring callbacks: the ring's context is the device.
template <const char* Warning>
void warn_dropped(ring_buffer_entry_t* /*entry*/, void* context) {
    if (context != nullptr) {
        auto* device = static_cast<clis_device_t*>(context);
        CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device), "%s", Warning);
    }
}

// Sends a message that leaves a traffic ring back to the pool, so that the device does not lose
// it. Entries without a message are skipped.
template <const char* Failure>
void return_entry(ring_buffer_entry_t* entry, void* context) {
    if (context != nullptr && entry->message != nullptr) {
        device_return_message(static_cast<clis_device_t*>(context), entry->message, Failure);
    }
}

// Named arrays, because a string literal cannot be a template argument. A text used as one gets a
// callback of its own, since the callback's two parameters leave no room for it; lost_message is
// passed as an ordinary argument instead.
constexpr char pool_overflow[] = "Message pool overflow";
constexpr char dropped_subscription[] = "Dropped subscription package";
constexpr char dropped_request[] = "Dropped request package";
constexpr char dropped_response[] = "Dropped response package";
constexpr char dropped_timesync_request[] = "Dropped timesync request";
constexpr char dropped_timesync_response[] = "Dropped timesync response";
constexpr char dropped_invalid_handle[] = "Dropped invalid handle (possible dangling subscription)";
constexpr char lost_subscription[] = "Failed to return message (subscription) to message pool";
constexpr char lost_request[] = "Failed to return message (command_request) to message pool";
constexpr char lost_response[] = "Failed to return message (command_response) to message pool";
constexpr char lost_timesync_request[] = "Failed to return message (timesync_request) to message pool";
constexpr char lost_timesync_response[] = "Failed to return message (timesync_response) to message pool";
constexpr char lost_message[] = "Failed to return message to message pool";

// One row for each ring, so that create_rings and device_destroy walk the same list. on_removed is
// null for the invalid handle ring, whose entries carry no message, and for the pool, whose
// messages already are where return_entry would send them.
struct ring_setup {
    ring_buffer_t clis_device_t::*ring;
    ring_buffer_entry_fn on_removed;
    ring_buffer_entry_fn on_discarded;
    const char* failure;
};

// In creation order; the pool last, so that the traffic rings can return their messages into it at teardown.
const ring_setup rings[] = {
    {&clis_device_t::subscription_ring, &return_entry<lost_subscription>, &warn_dropped<dropped_subscription>,
     "Failed to create subscription buffer when creating device"},
    {&clis_device_t::command_request_ring, &return_entry<lost_request>, &warn_dropped<dropped_request>,
     "Failed to create command request buffer when creating device"},
    {&clis_device_t::command_response_ring, &return_entry<lost_response>, &warn_dropped<dropped_response>,
     "Failed to create command response buffer when creating device"},
    {&clis_device_t::invalid_handle_ring, nullptr, &warn_dropped<dropped_invalid_handle>,
     "Failed to create invalid handle buffer when creating device"},
    {&clis_device_t::timesync_request_ring, &return_entry<lost_timesync_request>,
     &warn_dropped<dropped_timesync_request>, "Failed to create timesync request buffer when creating device"},
    {&clis_device_t::timesync_response_ring, &return_entry<lost_timesync_response>,
     &warn_dropped<dropped_timesync_response>, "Failed to create timesync response buffer when creating device"},
    {&clis_device_t::message_pool, nullptr, &warn_dropped<pool_overflow>,
     "Failed to create message pool when creating device"},
};

// Leaves out the pool, which must keep its messages: they are the device's whole supply.
void clear_traffic_rings(clis_device_t* device) {
    ring_buffer_clear(&device->subscription_ring);
    ring_buffer_clear(&device->command_request_ring);
    ring_buffer_clear(&device->command_response_ring);
    ring_buffer_clear(&device->invalid_handle_ring);
    ring_buffer_clear(&device->timesync_request_ring);
    ring_buffer_clear(&device->timesync_response_ring);
}

void free_blob(clp_blob& blob, const custom_alloc* alloc) {
    if (blob.size != 0 && blob.data != nullptr) {
        alloc->free_func(alloc->ctx, const_cast<uint8_t*>(blob.data));
    }
    // Reset even when nothing was freed, so that a second pass over the same record finds size 0
    // and does not free the data twice.
    blob = {};
}

void command_thread_proc(sif_thread* /*thread*/, const char* /*name*/, void* user) {
    auto* device = static_cast<clis_device_t*>(user);
    CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device), "Command processing thread started");
    // A zero timeout only polls the stop event, and a non-zero result means it is not signalled
    // yet. The stop is looked at again only after a full step, so a thread that device_destroy
    // wakes from its wait runs one more step before it ends.
    while (sif_event_wait(device->command_stop, 0, 0) != 0) {
        sif_event_wait_infinite(device->command_wake, 0);
        device_process_commands(device);
    }
    CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device), "Command processing thread shutting down");
}

// Logs first, because the log sink lives in the device, and then frees the device. The caller must
// return at once without touching the device or destroying it again.
bool fail(clis_device_t* device, const char* category_text, const char* text) {
    CLIS_LOG(&device->log, LOG_LEVEL_ERROR, category_text, "%s", text);
    (void)device_destroy(device);
    return false;
}

// Needs device->sif. A false result means that fail has already freed the device; the same holds
// for create_rings and name_device.
bool create_locks(clis_device_t* device) {
    sif_mutex** locks[] = {&device->subscription_lock, &device->calibration_lock, &device->field_of_use_lock,
                           &device->link_lock, &device->package_sender_lock};
    for (sif_mutex** lock : locks) {
        *lock = sif_mutex_create(device->sif);
        if (*lock == nullptr) {
            return fail(device, category(device), "Failed to create sif_mutex when creating device");
        }
    }
    for (sif_event** event : {&device->command_wake, &device->command_stop}) {
        *event = sif_event_create(device->sif, 1);
        if (*event == nullptr) {
            return fail(device, category(device), "Failed to create sif_event when creating device");
        }
    }
    return true;
}

bool create_rings(clis_device_t* device) {
    for (const ring_setup& setup : rings) {
        if (!ring_buffer_create(&(device->*setup.ring), setup.on_removed, setup.on_discarded, device)) {
            return fail(device, category(device), setup.failure);
        }
    }
    // All 192 messages start out in the pool, tied to no client. The pool must be able to hold
    // them all at once, or a push fails here and creation ends.
    for (clp_packet& message : device->messages) {
        const ring_buffer_entry_t entry{clis_no_client, &message};
        if (!ring_buffer_push(&device->message_pool, &entry)) {
            return fail(device, category(device), "Failed to initialize message pool when creating device");
        }
    }
    return true;
}

// command_url follows from the server name and the id alone, so it can be worked out from these
// two, while the other two urls get a newly generated UUID.
bool name_device(clis_device_t* device, const char* id) {
    clis_t* service = device->service;
    // The caller has checked that the name and the id fit together.
    const std::size_t name_length = std::strlen(service->server_name);
    const std::size_t id_length = std::strlen(id);
    std::memcpy(device->command_url, service->server_name, name_length);
    // The extra byte copies the terminator as well.
    std::memcpy(device->command_url + name_length, id, id_length + 1);
    std::memcpy(device->device_id, id, id_length + 1);
    constexpr char internal_prefix[] = "clp-internal://";
    // sizeof counts the terminator, so the prefix is 16 - 1 = 15 characters long and leaves 256 -
    // 15 = 241 bytes for the UUID text.
    constexpr std::size_t prefix_length = sizeof internal_prefix - 1;
    struct {
        char* url;
        const char* failure;
    } const urls[] = {{device->subscription_url, "Failed to generate subscription server url"},
                      {device->timesync_url, "Failed to generate timesync server url"}};
    for (const auto& entry : urls) {
        std::memcpy(entry.url, internal_prefix, prefix_length);
        if (!clis_generate_uuid_string(entry.url + prefix_length, device_text_bytes - prefix_length)) {
            return fail(device, "GENERAL", entry.failure);
        }
    }
    return true;
}

} // namespace

// The operation, and then the id or response_id, select the member of the record whose blobs are
// freed; a combination not listed here frees nothing. It must run before the message is cleared,
// which would lose both the selectors and the pointers.
void free_message_payload(clp_packet* message, const custom_alloc* alloc) {
    if (message == nullptr || alloc == nullptr || alloc->free_func == nullptr) {
        return;
    }
    clp_packet_record& record = message->record;
    switch (message->operation) {
    case CLP_OPERATION_ENUM_STREAM_PACKAGE:
        switch (message->id) {
        case CLP_STREAM_ENUM_CUSTOM: free_blob(record.stream.custom.data, alloc); break;
        case CLP_STREAM_ENUM_IMAGE_COLLECTION: free_blob(record.stream.image_collection.pixels, alloc); break;
        case CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE:
            free_blob(record.stream.wearable_limited_image.images[0].data, alloc);
            free_blob(record.stream.wearable_limited_image.images[1].data, alloc);
            break;
        case CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE: free_blob(record.stream.diagnostics_image.image, alloc); break;
        case CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE:
            free_blob(record.stream.secondary_camera_image.image, alloc);
            break;
        default: break;
        }
        break;
    case CLP_OPERATION_ENUM_COMMAND_REQUEST:
        switch (message->id) {
        case CLP_COMMAND_ENUM_CONNECT:
            free_blob(record.command_request.connect.executable_directory, alloc);
            free_blob(record.command_request.connect.executable_name, alloc);
            break;
        case CLP_COMMAND_ENUM_CUSTOM_COMMAND: free_blob(record.command_request.custom_command.data, alloc); break;
        case CLP_COMMAND_ENUM_CALIBRATION_APPLY: free_blob(record.command_request.calibration, alloc); break;
        default: break;
        }
        break;
    case CLP_OPERATION_ENUM_COMMAND_RESPONSE:
        // A response's first word is its status; the command it answers is the second.
        switch (message->response_id) {
        case CLP_COMMAND_ENUM_CUSTOM_COMMAND: free_blob(record.command_response.custom_command.data, alloc); break;
        case CLP_COMMAND_ENUM_CALIBRATION_RETRIEVE: free_blob(record.command_response.calibration, alloc); break;
        case CLP_COMMAND_ENUM_DIAGNOSTIC_IMAGES_RETRIEVE: {
            clp_diagnostic_images& images = record.command_response.diagnostic_images;
            // The count is part of the message, so the array's size bounds the loop too: a larger
            // count still visits only the entries that exist. The log files below are handled
            // alike.
            for (int32_t at = 0; at < images.count && at < clp_diagnostic_images_max; ++at) {
                free_blob(images.images[at].image, alloc);
            }
            break;
        }
        case CLP_COMMAND_ENUM_LOGS_RETRIEVE: {
            clp_log_files& logs = record.command_response.logs;
            for (int32_t at = 0; at < logs.count && at < clp_log_files_max; ++at) {
                free_blob(logs.files[at].contents, alloc);
            }
            break;
        }
        default: break;
        }
        break;
    default: break;
    }
}

clp_packet* device_take_message(clis_device_t* device, bool for_stream_sample) {
    if (device == nullptr) {
        return nullptr;
    }
    ring_buffer_entry_t entry{};
    // With 16 messages left, a stream sample gets NULL while a request still gets a message; with
    // 17 either gets one.
    const int32_t keep = for_stream_sample ? device_message_reserve : 0;
    return ring_buffer_pop_newest(&device->message_pool, keep, &entry) ? entry.message : nullptr;
}

void device_return_message(clis_device_t* device, clp_packet* message) {
    device_return_message(device, message, lost_message);
}

void device_return_message(clis_device_t* device, clp_packet* message, const char* failure) {
    if (device == nullptr || message == nullptr) {
        return;
    }
    const int32_t index = index_of(device, message);
    // A foreign message is left as it is, neither freed nor zeroed, because it has no flag here
    // that tells who owns its blobs.
    if (index < 0) {
        CLIS_LOG(&device->log, LOG_LEVEL_ERROR, category(device), "%s", failure);
        return;
    }
    // Blobs in someone else's memory must not reach the allocator, hence the flag. They are freed
    // ahead of the clearing below, which would lose their pointers, and the flag is dropped so
    // that the next use of this message starts without ownership.
    if (device->owns_buffers[index] != 0) {
        free_message_payload(message, &device->service->alloc);
        device->owns_buffers[index] = 0;
    }
    // Pool messages are all zero while they wait; a sample wrote only its own member.
    clp_packet_clear_used(message);
    // The push comes last: once the message is in the pool another thread may take it, so by then
    // it has to be zeroed and its flag down.
    const ring_buffer_entry_t entry{clis_no_client, message};
    if (!ring_buffer_push(&device->message_pool, &entry)) {
        CLIS_LOG(&device->log, LOG_LEVEL_ERROR, category(device), "%s", failure);
    }
}

// Meant for blobs that came from the service's allocator, since device_return_message hands them
// to that allocator's free function. A null or foreign message is ignored.
void device_adopt_buffers(clis_device_t* device, const clp_packet* message) {
    const int32_t index = device != nullptr && message != nullptr ? index_of(device, message) : -1;
    if (index >= 0) {
        device->owns_buffers[index] = 1;
    }
}

int32_t device_free_messages(clis_device_t* device) {
    return device != nullptr ? ring_buffer_count(&device->message_pool) : 0;
}

bool clis_device_create(clis_t* service, const device_change_package_t* package) {
    if (service == nullptr || package == nullptr) {
        return false;
    }
    const char* id = package->description.device_id;
    char bounded_id[device_text_bytes];
    // The precision stops reading after 255 characters, so a longer id is cut and the copy is
    // terminated in any case.
    std::snprintf(bounded_id, sizeof bounded_id, "%.*s", static_cast<int>(sizeof bounded_id - 1), id);
    CLIS_LOG(&service->log, LOG_LEVEL_INFORMATION, "GENERAL", "Creating new device (device_id : '%s')", bounded_id);
    auto* device = static_cast<clis_device_t*>(service->alloc.malloc_func(service->alloc.ctx, sizeof(clis_device_t)));
    if (device == nullptr) {
        CLIS_LOG(&service->log, LOG_LEVEL_ERROR, "GENERAL",
                 "Failed to allocate memory for new device (device_id : '%s', size : %d)", bounded_id,
                 static_cast<int>(sizeof(clis_device_t)));
        return false;
    }
    // device_destroy may run after any of the steps below and tells by null members what was never
    // made, so the zeroing has to come before the first of them.
    std::memset(static_cast<void*>(device), 0, sizeof *device);
    device->service = service;
    device->log = service->log;
    device->calibration_owner = clis_no_client;
    const std::size_t length = std::strlen(service->server_name) + std::strlen(bounded_id);
    // The joined text needs a byte for its terminator: a name of 20 and an id of 235 characters
    // make 255 and pass, one character more makes 256 and is refused.
    if (length >= device_text_bytes) {
        CLIS_LOG(&service->log, LOG_LEVEL_ERROR, "GENERAL",
                 "Failed to instantiate new device, server name too long (server_name : %s%s, length : %d, "
                 "max_length : %d",
                 service->server_name, bounded_id, static_cast<int>(length), static_cast<int>(device_text_bytes));
        (void)device_destroy(device);
        return false;
    }
    if (!name_device(device, bounded_id)) {
        return false;
    }
    // sif_storage in the device is sized with the same 8, 2 and 1, so the two places must change
    // together. The locks, events and thread below are made from this context.
    device->sif = sif_context_create(8, 2, 1, device->sif_storage, sizeof device->sif_storage);
    if (device->sif == nullptr) {
        return fail(device, category(device), "Failed to create sif_context when creating device");
    }
    if (!device_state_create(device->sif, &device->state)) {
        return fail(device, category(device), "Failed to create device state when creating device");
    }
    if (!property_cache_create(device->sif, &device->property_cache)) {
        return fail(device, category(device), "Failed to create property cache when creating device");
    }
    if (!create_locks(device) || !create_rings(device)) {
        return false;
    }
    device_state_clear_restart_pending(&device->state);
    clear_traffic_rings(device);
    property_cache_clear(&device->property_cache);
    device_state_update(&device->state, package);
    // Without standalone no thread is made here, and device_process_commands has to be called from
    // elsewhere. The thread starts ahead of the server, so it is there when the first request
    // arrives; if the server then fails, device_destroy joins it.
    if (service->standalone != 0) {
        device->command_thread =
            sif_thread_create(device->sif, &command_thread_proc, nullptr, "device process command thread", device);
        if (device->command_thread == nullptr) {
            return fail(device, category(device), "Failed to create command processing thread");
        }
    }
    const server_config config{device->command_url, device->subscription_url, device->timesync_url,
                               &device->log,        &service->transport_log,  &service->alloc,
                               service->usage,      service->standalone == 0};
    if (!server_create(&device->server, &config)) {
        return fail(device, category(device), "Failed to create server");
    }
    CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device), "Server created");
    // The device becomes visible in the list only when it is complete. The list lock is taken
    // before the link lock, an order to keep wherever both are held, since the opposite order
    // could deadlock.
    sif_lock_guard list_guard(service->device_list_lock);
    sif_lock_guard link_guard(device->link_lock);
    device->next = service->first_device;
    service->first_device = device;
    return true;
}

// Reuses a device that already exists: its locks, thread, server and urls stay. Old traffic and
// cached properties go before the new description is applied, so that they are not taken for the
// returned device's.
void device_readd(clis_device_t* device, const device_change_package_t* package) {
    if (device == nullptr || package == nullptr) {
        return;
    }
    clear_traffic_rings(device);
    property_cache_clear(&device->property_cache);
    device_state_update(&device->state, package);
}

void device_reset(clis_device_t* device) {
    if (device == nullptr) {
        return;
    }
    bool was_started = false;
    {
        // The flag is read and cleared under one hold of the lock, so of two concurrent resets
        // only one sees the calibration as started. The module is called after the lock is
        // released.
        sif_lock_guard guard(device->calibration_lock);
        was_started = device->calibration_started != 0;
        device->calibration_started = 0;
        device->calibration_owner = clis_no_client;
    }
    platmod_t* module = module_of(device);
    // This has to come before device_state_reset, which replaces the module handle with the
    // invalid one.
    if (was_started) {
        (void)platmod_command_calibration_stop(module, handle_of(device));
    }
    clear_traffic_rings(device);
    {
        sif_lock_guard guard(device->subscription_lock);
        // The count alone empties the table; entries beyond it are not looked at.
        device->subscription_count = 0;
    }
    device_state_reset(&device->state, platmod_invalid_device_handle(module));
}

// Does not unlink the device, so the caller must take the returned next as the new link. It also
// serves half-built devices, whose server, sif and thread may still be null.
clis_device_t* device_destroy(clis_device_t* device) {
    if (device == nullptr) {
        return nullptr;
    }
    if (device->command_thread != nullptr) {
        // Stop is signalled before wake. The other way round, the thread could wake, find no stop
        // yet and go back to waiting, and the join would not end.
        sif_event_signal(device->command_stop);
        sif_event_signal(device->command_wake);
        sif_thread_join(device->command_thread);
        device->command_thread = nullptr;
    }
    // Goes after the thread, which uses the server while it handles commands, and before the
    // rings, into which the server's client events push.
    server_destroy(device->server);
    device->server = nullptr;
    device_state_destroy(&device->state);
    property_cache_destroy(&device->property_cache);
    for (const ring_setup& setup : rings) {
        ring_buffer_destroy(&(device->*setup.ring));
    }
    if (device->sif != nullptr) {
        sif_context_destroy(device->sif); // deletes the locks and events it still holds
    }
    // Read before the free, as the link is part of the memory being released.
    clis_device_t* next = device->next;
    const custom_alloc alloc = device->service->alloc;
    alloc.free_func(alloc.ctx, device);
    return next;
}
