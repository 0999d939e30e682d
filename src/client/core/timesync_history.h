#pragma once
// The last clock exchanges of a device and the offset they give: of the samples within 30 s, the one whose round
// trip, weighted by its age, is smallest; the newest wins ties.

#include <cstdint>

struct timesync_sample {
    int64_t request_time_us;
    int64_t response_time_us;
    int64_t round_trip_us;
    int64_t tracker_time_us;
    int64_t offset_us; // added to a tracker time, gives ours
};

inline constexpr int32_t timesync_history_slots = 11; // one stays empty, so it holds 10
inline constexpr int32_t timesync_history_samples = timesync_history_slots - 1;
inline constexpr int64_t timesync_round_trip_max_us = 6000;
inline constexpr int64_t timesync_age_max_us = 30000000;
inline constexpr int64_t timesync_age_step_us = 30000;

// Samples from `read` up to, not including, `write`, oldest first.
struct timesync_history {
    timesync_sample slots[timesync_history_slots];
    int32_t read;
    int32_t write;
};

void timesync_history_clear(timesync_history* history);
[[nodiscard]] int32_t timesync_history_count(const timesync_history* history);

// Records one exchange and gives the offset now in force; false, changing nothing, when its round trip is too long
// to record.
[[nodiscard]] bool timesync_history_add(timesync_history* history, int64_t request_time_us, int64_t response_time_us,
                                        int64_t tracker_time_us, int64_t* offset_us);
