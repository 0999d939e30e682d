#pragma once
// One device of the service: every fixed resource its traffic passes through. No message is allocated while
// the device runs: requests, responses, timesync answers and packages are pool messages that travel through the
// rings (or, embedded, to a client by pointer) and come back to the pool.

#include <cstdint>

#include "corlane_ipc_service/device_state.h"
#include "corlane_ipc_service/property_cache.h"
#include "corlane_ipc_service/ring_buffer.h"
#include "corlane_ipc_service/server.h"
#include "corlane_ipc_service/service.h"
#include "corlane_protocol/clp_packet.h"

inline constexpr int32_t device_message_count = 192;
// Stream samples leave this many messages to requests, responses and notifications, so that a burst cannot
// starve them.
inline constexpr int32_t device_message_reserve = 16;
inline constexpr int32_t device_subscriptions_max = 118;
inline constexpr uint64_t device_text_bytes = 256;

enum subscription_kind : uint32_t {
    SUBSCRIPTION_KIND_PROPERTY = 0,
    SUBSCRIPTION_KIND_STREAM = 1,
    SUBSCRIPTION_KIND_CUSTOM_STREAM = 2,
    SUBSCRIPTION_KIND_COMPOUND_STREAM = 3,
};

struct subscription_entry_t {
    uint64_t handle; // the subscription client's
    uint32_t kind;   // subscription_kind
    uint32_t id;
};

struct clis_device_t {
    clp_packet messages[device_message_count];
    // 1 where the message's blobs were allocated by the service; others point into someone else's memory.
    uint8_t owns_buffers[device_message_count];
    ring_buffer_t message_pool;
    ring_buffer_t subscription_ring;
    ring_buffer_t command_request_ring;
    ring_buffer_t command_response_ring;
    ring_buffer_t timesync_request_ring;
    ring_buffer_t timesync_response_ring;
    ring_buffer_t invalid_handle_ring; // subscription handles whose subscriptions must go; no message
    sif_mutex* subscription_lock;      // guards subscriptions and subscription_count; never held over a module call
    subscription_entry_t subscriptions[device_subscriptions_max];
    int32_t subscription_count;
    sif_mutex* package_sender_lock; // one package sender at a time: it guards the copy below
    subscription_entry_t subscriptions_copy[device_subscriptions_max];
    clis_device_state_t state;
    property_cache_t property_cache;
    sif_mutex* calibration_lock; // guards calibration_owner and calibration_started
    uint64_t calibration_owner;  // the subscription handle of the client that started it, or clis_no_client
    uint8_t calibration_started;
    sif_mutex* field_of_use_lock; // guards field_of_use_subscribed
    uint8_t field_of_use_subscribed;
    clis_t* service;
    server_t* server;
    char command_url[device_text_bytes];
    char timesync_url[device_text_bytes];
    char subscription_url[device_text_bytes];
    char device_id[device_text_bytes];
    alignas(8) uint8_t sif_storage[sif_context_size(8, 2, 1)];
    sif_context* sif;
    sif_event* command_wake;
    sif_event* command_stop;
    sif_thread* command_thread; // standalone
    clis_log_sink log;
    sif_mutex* link_lock; // guards next
    clis_device_t* next;
};

[[nodiscard]] bool clis_device_create(clis_t* service, const device_change_package_t* package);
void device_readd(clis_device_t* device, const device_change_package_t* package);
// Removed, or the service is going: a client-started calibration is stopped, rings and table emptied, and the
// state marked absent with a server restart pending.
void device_reset(clis_device_t* device);
// Frees the device and returns the next of the list.
[[nodiscard]] clis_device_t* device_destroy(clis_device_t* device);

// A free message, or NULL. Stream samples ask with `for_stream_sample`, which leaves the reserve untouched.
[[nodiscard]] clp_packet* device_take_message(clis_device_t* device, bool for_stream_sample);
// Frees what the message owns, zeroes it and puts it back in the pool. A message that is not one of the
// device's own cannot go back: the first form says so in `failure`, the second logs the common text.
void device_return_message(clis_device_t* device, clp_packet* message, const char* failure);
void device_return_message(clis_device_t* device, clp_packet* message);
// From now on the message's blobs (by the owned-buffer table) are the service's to free.
void device_adopt_buffers(clis_device_t* device, const clp_packet* message);
[[nodiscard]] int32_t device_free_messages(clis_device_t* device);
// Returns the service allocator's buffers that a message of this operation and id owns.
void free_message_payload(clp_packet* message, const custom_alloc* alloc);
