// The client object in caller memory: what it builds, what it owns, and the one payload buffer that the frame
// reader borrows for large messages so that a stream of them costs no allocation each.
#include <new>

#include "context/tls_slot.h"
#include "legacy_ztp/tracker/tracker_engine.h"
#include "legacy_ztp/tracker/tracker_log.h"
#include "transport/memory.h"

namespace {

constexpr int32_t tracker_mutexes = 1;
constexpr int32_t tracker_events = 1;
static_assert(sif_context_size(tracker_mutexes, tracker_events, 0) <= tracker_sif_bytes);

tracker_error create_failed(tracker_t* tracker, const log_sink* sink, tracker_error code) {
    tracker_destroy(tracker);
    return static_cast<tracker_error>(tracker_log_error(sink, code, __FILE__, "tracker_create", __LINE__));
}

} // namespace

void* ztp_reader_alloc_hook(void* user, uint64_t size) {
    auto* tracker = static_cast<tracker_t*>(user);
    if (tracker->cached_payload_idle != nullptr) {
        if (tracker->cached_payload_capacity >= size) {
            tracker->cached_payload_idle = nullptr;
            return tracker->cached_payload;
        }
        tracker_free(tracker, tracker->cached_payload);
        tracker->cached_payload_idle = nullptr;
        tracker->cached_payload = nullptr;
        tracker->cached_payload_capacity = 0;
    }
    auto* buffer = static_cast<uint8_t*>(tracker_alloc(tracker, size));
    if (buffer != nullptr && tracker->cached_payload == nullptr) {
        tracker->cached_payload = buffer;
        tracker->cached_payload_capacity = size;
    }
    return buffer;
}

void ztp_reader_free_hook(void* user, void* pointer) {
    auto* tracker = static_cast<tracker_t*>(user);
    if (pointer != nullptr && pointer == tracker->cached_payload) {
        tracker->cached_payload_idle = tracker->cached_payload;
        return;
    }
    tracker_free(tracker, pointer);
}

tracker_error tracker_create(tracker_t** out, const tracker_params* params, const custom_alloc* allocator,
                             const log_sink* sink, void* memory, uint64_t memory_size, void* connect_user) {
    const auto refuse = [&](int line) {
        return static_cast<tracker_error>(
            tracker_log_error(sink, TRACKER_ERROR_INVALID_PARAMETER, __FILE__, "tracker_create", line));
    };
    if (out == nullptr || params == nullptr || memory == nullptr) return refuse(__LINE__);
    if (memory_size < tracker_memory_bytes || !is_aligned_for<tracker_t>(memory)) return refuse(__LINE__);
    *out = nullptr;
    auto* tracker = new (memory) tracker_t{};

    tracker->sif =
        sif_context_create(tracker_mutexes, tracker_events, 0, tracker->sif_memory, sizeof tracker->sif_memory);
    if (tracker->sif == nullptr) return create_failed(tracker, sink, TRACKER_ERROR_INTERNAL);
    if (!tls_slot_alloc(&tracker->tls_index)) return create_failed(tracker, sink, TRACKER_ERROR_INTERNAL);
    tracker->has_tls_index = 1;
    tracker->mutex = sif_mutex_create(tracker->sif);
    if (tracker->mutex == nullptr) return create_failed(tracker, sink, TRACKER_ERROR_INTERNAL);
    if (transport_event_create(&tracker->data_event, tracker->data_event_memory, sizeof tracker->data_event_memory,
                               sink) != TRANSPORT_ERROR_NO_ERROR ||
        transport_event_create(&tracker->wake_event, tracker->wake_event_memory, sizeof tracker->wake_event_memory,
                               sink) != TRANSPORT_ERROR_NO_ERROR) {
        return create_failed(tracker, sink, TRACKER_ERROR_INTERNAL);
    }
    tracker->send_buffer = tracker->inline_send_buffer;
    tracker->send_buffer_capacity = sizeof tracker->inline_send_buffer;
    tracker->params = *params;
    tracker->params.url[sizeof tracker->params.url - 1] = '\0';
    tracker->params.realm_key[sizeof tracker->params.realm_key - 1] = '\0';
    if (allocator != nullptr) {
        if (allocator->malloc_func == nullptr || allocator->free_func == nullptr) {
            return create_failed(tracker, sink, TRACKER_ERROR_INVALID_PARAMETER);
        }
        tracker->has_allocator = 1;
        tracker->allocator = *allocator;
    }
    if (sink != nullptr) tracker->log = *sink;
    tracker->log.source_tag = "tracker";

    tracker_error connected = TRACKER_ERROR_NO_ERROR;
    {
        const sif_lock_guard guard(tracker->mutex);
        connected = tracker_connect(tracker, tracker->params.on_connected, connect_user);
    }
    if (connected != TRACKER_ERROR_NO_ERROR) return create_failed(tracker, sink, connected);
    *out = tracker;
    return TRACKER_ERROR_NO_ERROR;
}

tracker_error tracker_destroy(tracker_t* tracker) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (tracker->wake_event != nullptr) (void)transport_event_set(tracker->wake_event);
    if (tracker->mutex != nullptr) {
        const sif_lock_guard guard(tracker->mutex);
        tracker_disconnect(tracker);
    } else {
        tracker_disconnect(tracker);
    }
    // The reader has given back whatever it borrowed, so the cached buffer is idle now.
    tracker_free(tracker, tracker->cached_payload);
    tracker->cached_payload = tracker->cached_payload_idle = nullptr;
    tracker_free(tracker, tracker->large_payload);
    tracker->large_payload = nullptr;
    if (tracker->mutex != nullptr) sif_mutex_destroy(tracker->mutex);
    tracker->mutex = nullptr;
    if (tracker->sif != nullptr) sif_context_destroy(tracker->sif);
    tracker->sif = nullptr;
    if (tracker->send_buffer != nullptr && tracker->send_buffer != tracker->inline_send_buffer) {
        tracker_free(tracker, tracker->send_buffer);
    }
    tracker->send_buffer = nullptr;
    if (tracker->has_tls_index != 0) tls_slot_free(tracker->tls_index);
    tracker->has_tls_index = 0;
    if (tracker->data_event != nullptr) transport_event_destroy(tracker->data_event);
    if (tracker->wake_event != nullptr) transport_event_destroy(tracker->wake_event);
    tracker->data_event = tracker->wake_event = nullptr;
    return TRACKER_ERROR_NO_ERROR;
}

uint32_t tracker_get_protocol_version(const tracker_t* tracker) {
    return tracker != nullptr ? tracker->protocol_version.load() : 0;
}
