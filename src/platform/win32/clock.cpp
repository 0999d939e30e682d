#include "platform/clock.h"

#include <windows.h>

#include <time.h>

bool plat_counter_frequency(uint64_t* counts_per_second) {
    LARGE_INTEGER frequency;
    if (!QueryPerformanceFrequency(&frequency) || frequency.QuadPart <= 0) return false;
    *counts_per_second = static_cast<uint64_t>(frequency.QuadPart);
    return true;
}

bool plat_counter_read(uint64_t* counts) {
    LARGE_INTEGER now;
    if (!QueryPerformanceCounter(&now)) return false;
    *counts = static_cast<uint64_t>(now.QuadPart);
    return true;
}

void plat_sleep_ms(uint32_t milliseconds) {
    Sleep(milliseconds);
}

bool plat_local_time(plat_calendar_time* out) {
    const __time64_t now = _time64(nullptr);
    tm local{};
    tm universal{};
    if (now == -1 || _localtime64_s(&local, &now) != 0 || _gmtime64_s(&universal, &now) != 0) return false;
    // The runtime's "%z" gives the zone's name here, so the offset is the local time read back as if it were UTC.
    const __time64_t local_as_utc = _mkgmtime64(&local);
    if (local_as_utc == -1) return false;
    *out = {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int32_t>((local_as_utc - now) / 60)};
    return true;
}
