#include "transport/patience.h"

#include <algorithm>

#include "platform/clock.h"
#include "platform/event.h"

namespace {

constexpr uint64_t microseconds_per_millisecond = 1000;

} // namespace

uint64_t counter_ms() {
    uint64_t frequency = 0;
    uint64_t counts = 0;
    if (!plat_counter_frequency(&frequency) || !plat_counter_read(&counts)) return 0;
    return counts / frequency * 1000 + counts % frequency * 1000 / frequency;
}

uint32_t milliseconds_of(uint64_t timeout_us) {
    return static_cast<uint32_t>(std::min<uint64_t>(timeout_us / microseconds_per_millisecond, plat_wait_forever));
}

uint32_t milliseconds_of(int64_t timeout_us) {
    return timeout_us <= 0 ? 0 : milliseconds_of(static_cast<uint64_t>(timeout_us));
}

plat_status wait_patiently(uint32_t timeout_ms, idle_call idle, wait_step step) {
    const uint64_t deadline = counter_ms() + timeout_ms;
    for (;;) {
        plat_wait_handle handle{};
        const plat_status status = step.poll(step.state, &handle);
        if (status != PLAT_PENDING) return status;
        const uint64_t now = counter_ms();
        if (now >= deadline) return PLAT_TIMED_OUT;
        uint64_t slice = deadline - now;
        if (idle.fn != nullptr) {
            idle.fn(idle.user);
            slice = std::min<uint64_t>(slice, connect_slice_ms);
        }
        uint32_t index = 0;
        if (plat_wait_any(&handle, 1, static_cast<uint32_t>(slice), &index) == PLAT_WAIT_FAILED) return PLAT_FAILED;
    }
}
