#include "client/core/timesync_history.h"

#include <algorithm>

void timesync_history_clear(timesync_history* history) {
    history->write = history->read;
}

int32_t timesync_history_count(const timesync_history* history) {
    const int32_t count = history->write - history->read;
    return count < 0 ? count + timesync_history_slots : count;
}

bool timesync_history_add(timesync_history* history, int64_t request_time_us, int64_t response_time_us,
                          int64_t tracker_time_us, int64_t* offset_us) {
    const int64_t round_trip = response_time_us - request_time_us;
    if (round_trip > timesync_round_trip_max_us) return false;
    const timesync_sample added{request_time_us, response_time_us, round_trip, tracker_time_us,
                                (request_time_us + response_time_us) / 2 - tracker_time_us};
    history->slots[history->write] = added;
    history->write = (history->write + 1) % timesync_history_slots;
    if (history->write == history->read) history->read = (history->read + 1) % timesync_history_slots;

    // From the newest back: an older sample wins only when its weighted round trip is strictly smaller.
    int64_t best = added.round_trip_us;
    int64_t chosen = added.offset_us;
    for (int32_t i = timesync_history_count(history) - 1; i >= 0; --i) {
        const timesync_sample& sample = history->slots[(history->read + i) % timesync_history_slots];
        const int64_t age = added.response_time_us - sample.response_time_us;
        if (age > timesync_age_max_us) break;
        const int64_t weighted = (age / timesync_age_step_us + 1) * sample.round_trip_us;
        if (weighted < best) chosen = sample.offset_us;
        best = std::min(best, weighted);
    }
    *offset_us = chosen;
    return true;
}
