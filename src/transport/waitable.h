#pragma once
// What one thread can wait on at once: connections, pipe servers and plain events, all behind one header.

#include <atomic>
#include <cstdint>

#include "context/log_sink.h"
#include "platform/event.h"
#include "transport/errors.h"

enum transport_waitable_kind : uint32_t {
    TRANSPORT_WAITABLE_EVENT = 0,      // a transport_event
    TRANSPORT_WAITABLE_CONNECTION = 1, // a transport_t
    TRANSPORT_WAITABLE_SERVER = 2,     // a transport_server_t
};

// The first thing in every object that can be waited on; its object points back to that object.
struct transport_waitable {
    uint32_t kind;
    // Only a transport_event uses it, for its set mark: in the room that the object pointer's alignment leaves
    // here anyway, the event still fits the 56 bytes that its callers customarily give it. 0 for other kinds.
    uint32_t event_set;
    void* object;
};

// A kernel event that other threads set to wake a waiter. Auto-reset: the wait that returns it consumes the set.
// Its header's event_set is 1 from a set until a wait or a reset consumes it, so that setting an event already
// set costs no system call; any thread may change it, always atomically.
struct transport_event {
    transport_waitable header;
    log_sink log; // kept with the object; the transport writes no log lines
    plat_event event;
};

inline constexpr uint64_t transport_event_memory_bytes = 56;
static_assert(sizeof(transport_event) <= transport_event_memory_bytes, "an event fits the memory callers give it");
static_assert(std::atomic_ref<uint32_t>::required_alignment <= alignof(uint32_t),
              "the set mark can be changed atomically where it lies");

// Builds the event, not set, in `memory` (at least transport_event_memory_bytes, 8-aligned) and stores it through
// `out`. 3 for NULL `out` or `memory`, too little or misaligned memory; 4 when the system gives no event, and
// then `out` is not written.
[[nodiscard]] transport_error transport_event_create(transport_event** out, void* memory, uint64_t memory_size,
                                                     const log_sink* log);
// Closes the event; the memory stays the caller's. 3 for NULL.
transport_error transport_event_destroy(transport_event* event);
// Any thread may set an event at any time. 4 when the system refuses; 3 for NULL.
[[nodiscard]] transport_error transport_event_set(transport_event* event);
[[nodiscard]] transport_error transport_event_reset(transport_event* event);
[[nodiscard]] transport_waitable* transport_event_get_waitable(transport_event* event);
// Marks the event unset once the system's event has been emptied; for the transport's own waits.
void transport_event_consumed(transport_event* event);

inline constexpr int32_t transport_wait_max_handles = 64;

// Waits, not alertable, until one of `count` waitables is ready or `timeout_us` has passed, and stores the
// position of the ready one (the first in list order when several are) through `index` when given. The time is
// taken in whole milliseconds: below 1000 us it is a poll, and 0xFFFFFFFF ms or more waits without limit. An
// event's readiness is consumed by the wait that reports it; a connection or a server stays ready until it is
// processed.
// 0; 2 on time-out; 3 for a NULL list, a negative count, a waitable without object, of unknown kind, or more
// than transport_wait_max_handles; 1 for an empty list, an object of a form that cannot be waited on, or a
// failing wait. One thread waits on a given set at a time, and none of it may be destroyed meanwhile.
// With `maybe_ready`, a wait that gives 0 or 2 sets bit i there for each waitable i that may have been ready
// when it returned; one whose bit is clear had nothing then (plat_wait_any).
// With `set`, a waiter that watches the same waitables time after time waits through it (plat_wait_set_any),
// with the same answers.
[[nodiscard]] transport_error transport_wait_any(transport_waitable* const* list, int32_t count, uint64_t timeout_us,
                                                 uint32_t* index, uint64_t* maybe_ready = nullptr,
                                                 plat_wait_set* set = nullptr);
