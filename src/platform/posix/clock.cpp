#include "platform/clock.h"

#include <time.h>

namespace {
constexpr uint64_t nanoseconds_per_second = 1000000000;
}

bool plat_counter_frequency(uint64_t* counts_per_second) {
    *counts_per_second = nanoseconds_per_second;
    return true;
}

bool plat_counter_read(uint64_t* counts) {
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC, &now) != 0) return false;
    *counts = static_cast<uint64_t>(now.tv_sec) * nanoseconds_per_second + static_cast<uint64_t>(now.tv_nsec);
    return true;
}

void plat_sleep_ms(uint32_t milliseconds) {
    timespec left{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&left, &left) != 0) {
    }
}

bool plat_local_time(plat_calendar_time* out) {
    const time_t now = time(nullptr);
    tm local{};
    if (now == static_cast<time_t>(-1) || localtime_r(&now, &local) == nullptr) return false;
    *out = {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int32_t>(local.tm_gmtoff / 60)};
    return true;
}
