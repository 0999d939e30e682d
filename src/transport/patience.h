#pragma once
// Waiting for a step of connecting to finish, in short slices between which the caller's idle function runs.

#include <cstdint>

#include "platform/status.h"
#include "transport/client.h"

inline constexpr uint32_t connect_slice_ms = 5;

struct idle_call {
    transport_idle_fn fn;
    void* user;
};

// Milliseconds on the monotonic counter; 0 when it cannot be read.
[[nodiscard]] uint64_t counter_ms();

// The time in whole milliseconds, capped to what a wait can be given.
[[nodiscard]] uint32_t milliseconds_of(int64_t timeout_us);
[[nodiscard]] uint32_t milliseconds_of(uint64_t timeout_us);

// A step answers PLAT_PENDING and names the handle to wait on while it is not done, or its outcome.
struct wait_step {
    plat_status (*poll)(void* state, plat_wait_handle* handle);
    void* state;
};

// Polls `step` until it is done, waiting on its handle in between: in slices of at most connect_slice_ms with
// the idle function called before each when there is one, else in one wait. The step's outcome, or
// PLAT_TIMED_OUT when `timeout_ms` ran out first, or PLAT_FAILED when a wait failed.
[[nodiscard]] plat_status wait_patiently(uint32_t timeout_ms, idle_call idle, wait_step step);

// The same for a callable step: plat_status(plat_wait_handle*).
template <typename Step>
[[nodiscard]] plat_status wait_patiently(uint32_t timeout_ms, idle_call idle, Step& step) {
    const auto poll = [](void* state, plat_wait_handle* handle) { return (*static_cast<Step*>(state))(handle); };
    return wait_patiently(timeout_ms, idle, wait_step{poll, &step});
}
