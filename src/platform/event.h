#pragma once
// Kernel events, groups of objects that share one readiness, and waiting on several handles at once.

#include <cstdint>

#include "platform/status.h"

enum plat_event_mode : uint32_t {
    PLAT_EVENT_AUTO_RESET = 0,   // a wait that returns it consumes the signal
    PLAT_EVENT_MANUAL_RESET = 1, // stays set until reset
};

struct plat_event {
    intptr_t native; // a HANDLE on Windows, an eventfd on Linux; -1 when closed
    uint32_t mode;
};

[[nodiscard]] bool plat_event_create(plat_event* event, plat_event_mode mode, bool initially_set);
// Harmless on a closed event.
void plat_event_close(plat_event* event);
[[nodiscard]] bool plat_event_set(plat_event* event);
[[nodiscard]] bool plat_event_reset(plat_event* event);
// Looks without waiting. An auto-reset event that is set is consumed by looking.
[[nodiscard]] bool plat_event_poll(plat_event* event);
[[nodiscard]] plat_wait_handle plat_event_wait_handle(const plat_event* event);

// One readiness shared by several pipes: set while any member has a completed accept or read waiting, so that
// one wait covers them all. On Windows the members' overlapped operations signal one manual-reset event; on
// Linux the members' descriptors sit in one epoll set.
struct plat_wait_group {
    intptr_t native; // -1 when closed
};

[[nodiscard]] bool plat_wait_group_create(plat_wait_group* group);
void plat_wait_group_close(plat_wait_group* group);
// True when any member was ready. On Windows this also resets the shared event, which the members set again on
// their next completion; on Linux readiness is level-triggered and persists until the members are processed.
[[nodiscard]] bool plat_wait_group_take(plat_wait_group* group);
[[nodiscard]] plat_wait_handle plat_wait_group_wait_handle(const plat_wait_group* group);

inline constexpr uint32_t plat_wait_max_handles = 64;
inline constexpr uint32_t plat_wait_forever = 0xFFFFFFFF;

enum plat_wait_result : uint32_t {
    PLAT_WAIT_SIGNALLED = 0,
    PLAT_WAIT_TIMED_OUT = 1,
    PLAT_WAIT_FAILED = 2, // the wait itself failed, or the list was empty or longer than plat_wait_max_handles
};

// Waits until one handle is ready and stores its position; the first ready one in list order wins. Readiness of
// auto-reset events is consumed, all else is left as it is.
[[nodiscard]] plat_wait_result plat_wait_any(const plat_wait_handle* handles, uint32_t count, uint32_t timeout_ms,
                                             uint32_t* index);
