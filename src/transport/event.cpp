#include <atomic>
#include <new>

#include "transport/memory.h"
#include "transport/waitable.h"

namespace {

std::atomic_ref<uint32_t> set_mark(transport_event* event) {
    return std::atomic_ref<uint32_t>(event->header.event_set);
}

} // namespace

transport_error transport_event_create(transport_event** out, void* memory, uint64_t memory_size, const log_sink* log) {
    if (out == nullptr || memory == nullptr || memory_size < transport_event_memory_bytes ||
        !is_aligned_for<transport_event>(memory)) {
        return TRANSPORT_ERROR_INVALID_PARAMETER;
    }
    auto* event = new (memory) transport_event{};
    event->header = {TRANSPORT_WAITABLE_EVENT, 0, event};
    if (log != nullptr) event->log = *log;
    if (!plat_event_create(&event->event, PLAT_EVENT_AUTO_RESET, false)) return TRANSPORT_ERROR_CONNECTION_FAILED;
    *out = event;
    return TRANSPORT_ERROR_NO_ERROR;
}

transport_error transport_event_destroy(transport_event* event) {
    if (event == nullptr) return TRANSPORT_ERROR_INVALID_PARAMETER;
    plat_event_close(&event->event);
    return TRANSPORT_ERROR_NO_ERROR;
}

transport_error transport_event_set(transport_event* event) {
    if (event == nullptr) return TRANSPORT_ERROR_INVALID_PARAMETER;
    if (set_mark(event).exchange(1) != 0) return TRANSPORT_ERROR_NO_ERROR;
    if (plat_event_set(&event->event)) return TRANSPORT_ERROR_NO_ERROR;
    set_mark(event).store(0);
    return TRANSPORT_ERROR_CONNECTION_FAILED;
}

transport_error transport_event_reset(transport_event* event) {
    if (event == nullptr) return TRANSPORT_ERROR_INVALID_PARAMETER;
    const bool reset = plat_event_reset(&event->event);
    transport_event_consumed(event);
    return reset ? TRANSPORT_ERROR_NO_ERROR : TRANSPORT_ERROR_CONNECTION_FAILED;
}

void transport_event_consumed(transport_event* event) {
    // Only after the system's event is empty: cleared before, a set in between would be skipped and then taken,
    // and every later set skipped with it. A set that lands between the two is one the consumer takes anyway.
    set_mark(event).store(0);
}

transport_waitable* transport_event_get_waitable(transport_event* event) {
    return event != nullptr ? &event->header : nullptr;
}
