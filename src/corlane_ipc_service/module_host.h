#pragma once
// Between the platform module and the device list: the module reports devices through a callback, from any
// thread; the host queues each report and the service applies it on its own schedule, so that no device is
// created or reset inside a call into the module.

#include <cstdint>

#include "corlane_ipc_service/device_state.h"
#include "sif/sif.h"
#include "transport/waitable.h"

struct clis_t;

inline constexpr int32_t module_queue_capacity = 16; // one slot stays free

struct device_change_queue {
    alignas(8) uint8_t sif_storage[sif_context_size(1, 0, 0)];
    sif_context* sif;
    sif_mutex* mutex; // guards the slots and both indices
    device_change_package_t slots[module_queue_capacity];
    int32_t read;
    int32_t write;
};

struct clis_module_t {
    device_change_queue queue;
    clis_t* service;
    alignas(8) uint8_t sif_storage[sif_context_size(0, 2, 1)];
    sif_context* sif;
    sif_event* wake;
    sif_event* stop;
    sif_thread* thread; // standalone: applies reports as they arrive
    // Set after every applied report, so that a client step waiting on the pipes listens to a new device now.
    alignas(8) uint8_t event_storage[transport_event_memory_bytes];
    transport_event* event;
    device_change_package_t applying; // the report being applied; too large for a thread's stack
};

[[nodiscard]] bool module_create(clis_t* service, clis_module_t** out, bool standalone);
// Stops the thread and reports what is still queued as dropped.
void module_destroy(clis_module_t* host);
// The module's device-change callback; `user` is the host.
void module_queue_device_change(platmod_t* module, uint64_t device_handle,
                                const platmod_device_description_t* description, void* user);
// Applies every queued report, oldest first.
void module_process_device_changes(clis_module_t* host);
