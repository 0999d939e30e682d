#pragma once
// The device: the application's handle on one tracker, served by a corlane service through a CLP client. It keeps
// what the service announced at connection, the subscription slots that the dispatch reads, the notification
// queue of initial values, and the offset from the tracker's clock to ours. A legacy tracker's device also owns
// the service that serves it, hosted in this process, and the platform module beneath that service.
//
// Lock order, always: api_mutex, then the client's channel locks, then the module's locks (a client waiting for
// an answer pumps the in-process service, which calls the module), then callback_mutex, then notification_mutex.
// callback_mutex guards the slots and is held across each delivery, but never across a request: a delivery on one
// thread must not wait up to 30 s for another thread's answer. api_mutex keeps the slots while a request runs.
// The module delivers its own records with its locks held and the callback mark set, so nothing it calls takes
// a device lock.

#include <zorva/zorva.h>
#include <zorva/zorva_internal.h>

#include <atomic>
#include <cstdint>

#include "client/core/notification_queue.h"
#include "client/core/timesync_history.h"
#include "clp_client/clp_client.h"
#include "context/api.h"
#include "corlane_ipc_service/clis.h"
#include "corlane_protocol/clp_command_records.h"
#include "legacy_ztp/platmod/platmod.h"
#include "platform/event.h"
#include "sif/sif.h"

// An application callback of any kind; each slot's user knows its real type.
using any_callback = void (*)();

template <typename Callback>
[[nodiscard]] any_callback as_any(Callback callback) {
    return reinterpret_cast<any_callback>(callback);
}
template <typename Callback>
[[nodiscard]] Callback as_callback(any_callback callback) {
    return reinterpret_cast<Callback>(callback);
}

struct callback_slot {
    any_callback callback; // in use when not NULL
    void* user;
};

struct stream_slot {
    any_callback callback;
    void* user;
    uint32_t wire_id; // the CLP stream or compound stream that feeds the slot
};

struct custom_stream_slot {
    uint32_t id;
    any_callback callback;
    void* user;
};

inline constexpr uint32_t device_url_bytes = 256;
inline constexpr int32_t device_custom_streams_max = ZORVA_MAX_CUSTOM_STREAMS;
inline constexpr uint64_t device_sif_storage_bytes = 1024;
static_assert(sif_context_size(3, 2, 0) <= device_sif_storage_bytes);

struct zorva_device_t {
    zorva_api_t* api;
    alignas(8) unsigned char sif_storage[device_sif_storage_bytes];
    sif_context* sif;
    sif_mutex* callback_mutex; // slots change and callbacks run under it
    sif_mutex* api_mutex;      // serialises the API's operations on the device
    platmod_t* module;         // a legacy tracker's platform module, at the start of module_block; else NULL
    void* module_block;
    clis_t* service; // the in-process service on the module; NULL for an external service
    char url[device_url_bytes];
    clp_client_t* client; // in client_memory once the client first connected
    alignas(8) unsigned char client_memory[clp_client_memory_given];
    clp_connect_response connect_info; // replaced at each connection, under api_mutex
    sif_mutex* notification_mutex;     // guards notifications
    notification_queue notifications;
    uint8_t calibration_started; // under api_mutex; cleared at every connection
    timesync_history timesync;   // under api_mutex
    // Read without a lock by the dispatch while an exchange under api_mutex replaces it.
    std::atomic<int64_t> time_offset_us;
    callback_slot notifications_slot;
    callback_slot property_slots[CLP_PROPERTYCOUNT];
    stream_slot stream_slots[CLP_STREAMCOUNT];
    stream_slot compound_slots[CLP_COMPOUNDSTREAMCOUNT];
    custom_stream_slot custom_stream_slots[device_custom_streams_max];
    int32_t custom_stream_count;
    // What a wait on this device alone watched last, kept registered with the system for the next such wait.
    plat_wait_set wait_set;
};

// The checks that open every operation on a device, in this order, before it takes any lock: its arguments
// (ZORVA_ERROR_INVALID_PARAMETER), then the calling thread, which must not be inside a callback of the API
// (ZORVA_ERROR_CALLBACK_IN_PROGRESS: the delivery holds a mutex the operation would wait for). Unreported.
[[nodiscard]] inline zorva_error_t device_entry_refusal(const zorva_device_t* device, bool arguments_ok) {
    if (!arguments_ok) return ZORVA_ERROR_INVALID_PARAMETER;
    if (api_callback_in_progress(device->api)) return ZORVA_ERROR_CALLBACK_IN_PROGRESS;
    return ZORVA_ERROR_NO_ERROR;
}

// Makes a connected device, or returns a DEVICE_ERROR_* code with *out NULL and nothing left behind.
[[nodiscard]] uint32_t device_create(zorva_api_t* api, zorva_device_t** out, const char* url, uint32_t field_of_use);
// Releases everything the device holds; a partly built device too.
void device_teardown(zorva_device_t* device);
// The client's report of a successful CONNECT: keeps the client and what the service offers.
void device_on_client_connected(clp_client_t* client, const clp_connect_response* response, void* device);
// What an in-process device's client runs while it waits: one step of the service. NULL does nothing.
void device_pump_service(void* device);

// A device time in microseconds as a time of the API's clock.
[[nodiscard]] inline int64_t device_pc_time(const zorva_device_t* device, int64_t device_time_us) {
    return device_time_us + device->time_offset_us.load(std::memory_order_relaxed);
}

// Whether `list` holds `id` among its first `count` entries.
[[nodiscard]] bool id_list_holds(const uint32_t* list, int32_t count, uint32_t id);
