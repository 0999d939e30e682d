#pragma once
// Kernel events, groups of objects that share one readiness, and waiting on several handles at once.

#include <cstddef>
#include <cstdint>

#include "platform/status.h"

enum plat_event_mode : uint32_t {
    PLAT_EVENT_AUTO_RESET = 0,   // a wait that returns it consumes the signal
    PLAT_EVENT_MANUAL_RESET = 1, // stays set until reset
};

// A HANDLE on Windows; an eventfd and its mode on Linux.
inline constexpr std::size_t plat_event_bytes = 8;

struct plat_event {
    alignas(8) unsigned char storage[plat_event_bytes];
};

[[nodiscard]] bool plat_event_create(plat_event* event, plat_event_mode mode, bool initially_set);
// Harmless on a closed or cleared event.
void plat_event_close(plat_event* event);
[[nodiscard]] bool plat_event_set(plat_event* event);
[[nodiscard]] bool plat_event_reset(plat_event* event);
// Looks without waiting. An auto-reset event that is set is consumed by looking.
[[nodiscard]] bool plat_event_poll(plat_event* event);
[[nodiscard]] plat_wait_handle plat_event_wait_handle(const plat_event* event);
// Marks an event in zeroed memory as holding nothing.
void plat_event_clear(plat_event* event);

// One readiness shared by several pipe readers, so that one wait covers them all: it is ready while any member
// has an accept or a read that its owner should look at. On Windows the members' overlapped operations signal
// one manual-reset event; on Linux the members' descriptors sit in one epoll set, and a member leaves the set
// when nothing more can come from it (a reader whose writer has gone, a listener that no reader accepts on), so
// that it cannot keep the group ready for ever.
struct plat_wait_group {
    intptr_t native; // an epoll descriptor, -1 when closed; on Windows an event, a null handle when closed
};

// On Windows it is created ready, so that its owner's first look covers every member; on Linux a member with
// something to take makes it ready by itself.
[[nodiscard]] bool plat_wait_group_create(plat_wait_group* group);
void plat_wait_group_close(plat_wait_group* group);
void plat_wait_group_clear(plat_wait_group* group);
// True when the group was ready. On Windows this also resets the shared event, which members set again on their
// next completion; on Linux readiness is level-triggered and lasts until the members are processed.
[[nodiscard]] bool plat_wait_group_take(plat_wait_group* group);
// Makes the group ready again, for an owner that stops before it has looked at every member. On Linux readiness
// lasts while a member has something, so there is nothing to do.
void plat_wait_group_wake(plat_wait_group* group);
[[nodiscard]] plat_wait_handle plat_wait_group_wait_handle(const plat_wait_group* group);

inline constexpr uint32_t plat_wait_max_handles = 64;
inline constexpr uint32_t plat_wait_forever = 0xFFFFFFFF;

enum plat_wait_result : uint32_t {
    PLAT_WAIT_SIGNALLED = 0,
    PLAT_WAIT_TIMED_OUT = 1,
    PLAT_WAIT_FAILED = 2, // the wait itself failed, or the list was empty or longer than plat_wait_max_handles
};

// Waits until one handle is ready and stores its position; the first ready one in list order wins. Readiness of
// auto-reset events is consumed, all else is left as it is. Not alertable. With `maybe_ready`, a signalled or
// timed-out wait also sets bit i there for every handle i that may have been ready when it returned: on Linux
// those the system found ready, on Windows the reported one and every one after it, which it did not look at.
// A handle whose bit is clear had nothing when the wait returned.
[[nodiscard]] plat_wait_result plat_wait_any(const plat_wait_handle* handles, uint32_t count, uint32_t timeout_ms,
                                             uint32_t* index, uint64_t* maybe_ready = nullptr);

// A wait that watches the same few handles time after time, as a waiter on one device does. On Linux it keeps the
// handles of its last wait registered in an epoll set, so that waiting on the same list again costs one system
// call, and registers a list anew whenever it differs from the last one (other handles, another order, other
// flags, or a descriptor closed since, whose number may now name another object). On Windows it holds nothing.
inline constexpr uint32_t plat_wait_set_max_handles = 8;
#if defined(_WIN32)
inline constexpr std::size_t plat_wait_set_bytes = 8;
#else
inline constexpr std::size_t plat_wait_set_bytes = 16 + plat_wait_set_max_handles * 12;
#endif

struct plat_wait_set {
    alignas(8) unsigned char storage[plat_wait_set_bytes];
};

// False when the system gives no epoll set; the set is still usable then, and waits as plat_wait_any does.
[[nodiscard]] bool plat_wait_set_create(plat_wait_set* set);
// Harmless on a closed or cleared set.
void plat_wait_set_close(plat_wait_set* set);
// Marks a set in zeroed memory as holding nothing.
void plat_wait_set_clear(plat_wait_set* set);
// Answers as plat_wait_any over the same list, `maybe_ready` included. Any thread may call it: one that finds
// another thread waiting through the set, or brings more than plat_wait_set_max_handles, waits as plat_wait_any.
// Windows always does.
[[nodiscard]] plat_wait_result plat_wait_set_any(plat_wait_set* set, const plat_wait_handle* handles, uint32_t count,
                                                 uint32_t timeout_ms, uint32_t* index, uint64_t* maybe_ready = nullptr);
