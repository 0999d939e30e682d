#pragma once
// The client's layout in the caller's memory, for the client's own files: what it owns, the buffers it builds
// requests in and keeps answers in, its lock and its events.

#include <atomic>
#include <cstdint>

#include "context/log_sink.h"
#include "legacy_ztp/tracker/tracker.h"
#include "legacy_ztp/wire/message_reader.h"
#include "sif/sif.h"
#include "transport/client.h"
#include "transport/waitable.h"

inline constexpr uint32_t tracker_send_buffer_inline_bytes = 1024;
inline constexpr uint32_t tracker_response_area_bytes = 12000;
inline constexpr uint64_t tracker_sif_bytes = 664;

struct tracker_t {
    tracker_params params;
    uint8_t has_allocator;
    custom_alloc allocator;
    log_sink log; // the caller's sink with the source tag "tracker"
    uint32_t transaction_id;
    uint32_t timesync_sequence;
    // Written by every connect under the lock, read by the request gates without it.
    std::atomic<uint32_t> protocol_version;
    transport_t* connection;
    alignas(8) uint8_t connection_memory[transport_memory_given];
    alignas(8) uint8_t inline_send_buffer[tracker_send_buffer_inline_bytes];
    uint8_t* send_buffer;
    uint64_t send_buffer_capacity;
    ztp_message_reader* reader; // &message_reader while connected, else null
    ztp_message_reader message_reader;
    alignas(8) uint8_t response_area[tracker_response_area_bytes];
    uint8_t* large_payload;
    uint64_t large_payload_capacity;
    sif_context* sif;
    alignas(8) uint8_t sif_memory[tracker_sif_bytes];
    sif_mutex* mutex;
    transport_event* data_event; // set after each pass that handled a message that is not a response
    alignas(8) uint8_t data_event_memory[transport_event_memory_bytes];
    transport_event* wake_event;         // set by requests before they lock, to end an outside wait
    std::atomic<uint32_t> wake_requests; // requests and reconnects waiting for the lock
    alignas(8) uint8_t wake_event_memory[transport_event_memory_bytes];
    transport_t* timesync_connection;
    alignas(8) uint8_t timesync_connection_memory[transport_memory_given];
    uint8_t* cached_payload_idle;
    uint8_t* cached_payload;
    uint64_t cached_payload_capacity;
    uint32_t tls_index;
    uint8_t has_tls_index;
    sif_mutex* held_wait_lock; // taken by tracker_acquire_wait_handles for an outside wait
    uint64_t held_wait_thread; // the thread that took it
};

static_assert(sizeof(tracker_t) <= tracker_memory_bytes, "the client fits the memory its callers give");
static_assert(alignof(tracker_t) <= 8, "8-aligned memory holds the client");
