#include "corlane_ipc_service/module_host.h"

#include <cstring>

#include "corlane_ipc_service/clis_log.h"
#include "corlane_ipc_service/device.h"
#include "corlane_ipc_service/device_context.h"
#include "corlane_ipc_service/service.h"
#include "legacy_ztp/platmod/platmod.h"

namespace {

const char* bool_text(bool value) {
    return value ? "true" : "false";
}

void report_dropped(clis_module_t* host, const device_change_package_t& package) {
    CLIS_LOG(&host->service->log, LOG_LEVEL_WARNING, "MODULE",
             "Dropped device change package regarding device '%.255s'", package.description.device_id);
}

clis_device_t* find_device(clis_t* service, const char* id) {
    for (clis_device_t* device = clis_first_device(service); device != nullptr; device = clis_next_device(device)) {
        if (std::strncmp(device->device_id, id, device_text_bytes) == 0) {
            return device;
        }
    }
    return nullptr;
}

void apply_change(const device_change_package_t& package, clis_t* service) {
    const clis_log_sink* log = &service->log;
    const uint64_t invalid = platmod_invalid_device_handle(service->module);
    char id[device_text_bytes];
    std::memcpy(id, package.description.device_id, sizeof id - 1);
    id[sizeof id - 1] = '\0';
    if (package.handle == invalid) {
        CLIS_LOG(log, LOG_LEVEL_ERROR, "GENERAL", "Bad device '%s' change request, invalid handle", id);
        return;
    }
    clis_device_t* device = find_device(service, id);
    const bool upgrading = package.description.firmware_upgrading == 1;
    switch (package.description.change_kind) {
    case 0:
        if (device == nullptr) {
            if (clis_device_create(service, &package)) {
                CLIS_LOG(log, LOG_LEVEL_INFORMATION, "GENERAL", "Device '%s' added (fw_upgrading : %s)", id,
                         bool_text(upgrading));
            } else {
                CLIS_LOG(log, LOG_LEVEL_ERROR, "GENERAL", "Failed to add device '%s'", id);
            }
        } else if (handle_of(device) == invalid) {
            CLIS_LOG(log, LOG_LEVEL_INFORMATION, "GENERAL",
                     "Device '%s' re-added (fw_upgrading : %s, pending_shutdown %s)", id, bool_text(upgrading),
                     bool_text(device_state_restart_pending(&device->state) != 0));
            device_readd(device, &package);
        } else {
            CLIS_LOG(log, LOG_LEVEL_ERROR, "GENERAL",
                     "Failed to add device '%s', device with same unique identifier already exists", id);
        }
        return;
    case 1:
        if (device == nullptr) {
            CLIS_LOG(log, LOG_LEVEL_WARNING, "GENERAL", "Device '%s' removed, but device was unknown to the runtime.",
                     id);
        } else if (handle_of(device) != package.handle) {
            CLIS_LOG(log, LOG_LEVEL_INFORMATION, "GENERAL", "Device '%s' removal failed, handle mismatch", id);
        } else {
            CLIS_LOG(log, LOG_LEVEL_INFORMATION, "GENERAL", "Device '%s' removed", id);
            device_reset(device);
        }
        return;
    default:
        CLIS_LOG(log, LOG_LEVEL_WARNING, "GENERAL", "Device '%s' reported unknown state (0x%x).", id,
                 package.description.change_kind);
        return;
    }
}

void device_manager_proc(sif_thread* /*thread*/, const char* /*name*/, void* user) {
    auto* host = static_cast<clis_module_t*>(user);
    CLIS_LOG(&host->service->log, LOG_LEVEL_INFORMATION, "MODULE", "Device manager thread started");
    while (sif_event_wait(host->stop, 0, 0) != 0) {
        sif_event_wait_infinite(host->wake, 0);
        module_process_device_changes(host);
    }
    CLIS_LOG(&host->service->log, LOG_LEVEL_INFORMATION, "MODULE", "Device manager thread shutting down");
}

bool fail(clis_module_t* host, const char* text) {
    CLIS_LOG(&host->service->log, LOG_LEVEL_ERROR, "MODULE", "%s", text);
    module_destroy(host);
    return false;
}

} // namespace

bool module_create(clis_t* service, clis_module_t** out, bool standalone) {
    if (service == nullptr) {
        return false;
    }
    if (out == nullptr) {
        CLIS_LOG(&service->log, LOG_LEVEL_ERROR, "GENERAL", "Invalid parameter (module)");
        return false;
    }
    *out = nullptr;
    auto* host = static_cast<clis_module_t*>(service->alloc.malloc_func(service->alloc.ctx, sizeof(clis_module_t)));
    if (host == nullptr) {
        CLIS_LOG(&service->log, LOG_LEVEL_ERROR, "GENERAL", "Failed to allocate data for module! (size : %d)",
                 static_cast<int>(sizeof(clis_module_t)));
        return false;
    }
    std::memset(static_cast<void*>(host), 0, sizeof *host);
    host->service = service;
    host->sif = sif_context_create(0, 2, 1, host->sif_storage, sizeof host->sif_storage);
    if (host->sif == nullptr) {
        return fail(host, "Failed to create sif context");
    }
    host->wake = sif_event_create(host->sif, 1);
    host->stop = sif_event_create(host->sif, 1);
    if (host->wake == nullptr || host->stop == nullptr) {
        return fail(host, "Failed to create sif_event when creating module");
    }
    device_change_queue& queue = host->queue;
    queue.sif = sif_context_create(1, 0, 0, queue.sif_storage, sizeof queue.sif_storage);
    queue.mutex = queue.sif != nullptr ? sif_mutex_create(queue.sif) : nullptr;
    if (queue.mutex == nullptr) {
        return fail(host, "Failed to create device_list_change buffer");
    }
    if (transport_event_create(&host->event, host->event_storage, sizeof host->event_storage,
                               &service->transport_log) != TRANSPORT_ERROR_NO_ERROR) {
        host->event = nullptr;
        return fail(host, "Failed to create device_list_change event");
    }
    if (standalone) {
        host->thread = sif_thread_create(host->sif, &device_manager_proc, nullptr, "device manager thread", host);
        if (host->thread == nullptr) {
            return fail(host, "Failed to create device manager thread");
        }
    }
    *out = host;
    return true;
}

void module_destroy(clis_module_t* host) {
    if (host == nullptr) {
        return;
    }
    if (host->thread != nullptr) {
        sif_event_signal(host->stop);
        sif_event_signal(host->wake);
        sif_thread_join(host->thread);
        host->thread = nullptr;
    }
    if (host->sif != nullptr) {
        sif_context_destroy(host->sif);
    }
    device_change_queue& queue = host->queue;
    for (; queue.read != queue.write; queue.read = (queue.read + 1) % module_queue_capacity) {
        report_dropped(host, queue.slots[queue.read]);
    }
    if (queue.sif != nullptr) {
        sif_context_destroy(queue.sif);
    }
    if (host->event != nullptr) {
        (void)transport_event_destroy(host->event);
    }
    const custom_alloc alloc = host->service->alloc;
    alloc.free_func(alloc.ctx, host);
}

void module_queue_device_change(platmod_t* /*module*/, uint64_t device_handle,
                                const platmod_device_description_t* description, void* user) {
    auto* host = static_cast<clis_module_t*>(user);
    if (host == nullptr || description == nullptr) {
        return;
    }
    device_change_queue& queue = host->queue;
    bool dropped = false;
    int32_t dropped_slot = 0;
    {
        sif_lock_guard guard(queue.mutex);
        device_change_package_t& slot = queue.slots[queue.write];
        slot.handle = device_handle;
        slot.description = *description;
        queue.write = (queue.write + 1) % module_queue_capacity;
        if (queue.write == queue.read) {
            dropped = true;
            dropped_slot = queue.read;
            queue.read = (queue.read + 1) % module_queue_capacity;
        }
    }
    if (dropped) {
        // The slot still holds the oldest report until the next report after this one.
        report_dropped(host, queue.slots[dropped_slot]);
    }
    sif_event_signal(host->wake);
}

void module_process_device_changes(clis_module_t* host) {
    if (host == nullptr) {
        return;
    }
    device_change_queue& queue = host->queue;
    for (;;) {
        {
            sif_lock_guard guard(queue.mutex);
            if (queue.read == queue.write) {
                return;
            }
            host->applying = queue.slots[queue.read];
            std::memset(static_cast<void*>(&queue.slots[queue.read]), 0, sizeof queue.slots[queue.read]);
            queue.read = (queue.read + 1) % module_queue_capacity;
        }
        apply_change(host->applying, host->service);
        (void)transport_event_set(host->event);
    }
}
