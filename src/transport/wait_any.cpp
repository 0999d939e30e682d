/*
 * Turns a list of mixed waitables into an array of system handles, waits on them in one call and
 * maps the signalled position back to its waitable. handle_of chooses the cast by the header's
 * kind, so kind and object must agree. Every entry is resolved before the wait, so a bad one fails
 * the call without waiting. When the reported waitable is an event, its set mark is cleared here
 * too.
 */
#include "transport/client.h"
#include "transport/patience.h"
#include "transport/server.h"
#include "transport/waitable.h"

namespace {

// The one system handle that stands for a waitable; 3 or 1 when there is none.
transport_error handle_of(const transport_waitable* waitable, plat_wait_handle* handle) {
    if (waitable == nullptr || waitable->object == nullptr) return TRANSPORT_ERROR_INVALID_PARAMETER;
    switch (waitable->kind) {
    case TRANSPORT_WAITABLE_EVENT:
        *handle = plat_event_wait_handle(&static_cast<const transport_event*>(waitable->object)->event);
        return TRANSPORT_ERROR_NO_ERROR;
    case TRANSPORT_WAITABLE_CONNECTION:
        return transport_connection_wait_handle(static_cast<const transport_t*>(waitable->object), handle)
                   ? TRANSPORT_ERROR_NO_ERROR
                   : TRANSPORT_ERROR_INTERNAL;
    case TRANSPORT_WAITABLE_SERVER:
        return transport_server_wait_handle(static_cast<const transport_server_t*>(waitable->object), handle)
                   ? TRANSPORT_ERROR_NO_ERROR
                   : TRANSPORT_ERROR_INTERNAL;
    default: return TRANSPORT_ERROR_INVALID_PARAMETER;
    }
}

} // namespace

transport_error transport_wait_any(transport_waitable* const* list, int32_t count, uint64_t timeout_us, uint32_t* index,
                                   uint64_t* maybe_ready, plat_wait_set* set) {
    if (list == nullptr || count < 0) return TRANSPORT_ERROR_INVALID_PARAMETER;
    plat_wait_handle handles[transport_wait_max_handles];
    for (int32_t i = 0; i < count; ++i) {
        // Stops before a write past the array: with count 65, entries 0 to 63 are resolved and i
        // == 64 returns. A bad entry among the first 64 is reported before the excess is noticed.
        if (i == transport_wait_max_handles) return TRANSPORT_ERROR_INVALID_PARAMETER;
        const transport_error found = handle_of(list[i], &handles[i]);
        if (found != TRANSPORT_ERROR_NO_ERROR) return found;
    }
    // An empty list passes the loop untouched, so the system wait is not called without handles.
    if (count == 0) return TRANSPORT_ERROR_INTERNAL;
    uint32_t ready = 0;
    const auto handle_count = static_cast<uint32_t>(count);
    const uint32_t timeout_ms = milliseconds_of(timeout_us);
    const plat_wait_result waited = set != nullptr
                                        ? plat_wait_set_any(set, handles, handle_count, timeout_ms, &ready, maybe_ready)
                                        : plat_wait_any(handles, handle_count, timeout_ms, &ready, maybe_ready);
    switch (waited) {
    case PLAT_WAIT_SIGNALLED:
        // Each waitable gives one handle, so the handle's position is the waitable's.
        if (list[ready]->kind == TRANSPORT_WAITABLE_EVENT) {
            // Were the mark left at 1, the next set would take the event for already set, skip the
            // system call and wake nobody.
            transport_event_consumed(static_cast<transport_event*>(list[ready]->object));
        }
        if (index != nullptr) *index = ready;
        return TRANSPORT_ERROR_NO_ERROR;
    case PLAT_WAIT_TIMED_OUT: return TRANSPORT_ERROR_TIMED_OUT;
    default: return TRANSPORT_ERROR_INTERNAL;
    }
}
