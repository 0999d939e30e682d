#pragma once
// The monotonic counter that every duration of the library is measured with.

#include <cstdint>

// Counts per second of plat_counter_read; false when the system cannot say.
[[nodiscard]] bool plat_counter_frequency(uint64_t* counts_per_second);
// The counter's current value from an arbitrary fixed point; false when it cannot be read.
[[nodiscard]] bool plat_counter_read(uint64_t* counts);
void plat_sleep_ms(uint32_t milliseconds);

// Local calendar time with the zone's offset from UTC at that moment.
struct plat_calendar_time {
    int32_t year;
    int32_t month; // 1 to 12
    int32_t day;   // 1 to 31
    int32_t hour;
    int32_t minute;
    int32_t second;
    int32_t utc_offset_minutes; // east of UTC positive
};
[[nodiscard]] bool plat_local_time(plat_calendar_time* out);
