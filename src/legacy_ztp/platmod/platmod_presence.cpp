// Presence estimated from gaze for the generation whose tracker has no presence stream: a user is present when
// each eye was seen in more than 90 % of the samples of the last 300 ms, away when in at most about 10 %; once
// away, only the last 50 ms count, so that a returning user is noticed at once.

#include <bit>

#include "legacy_ztp/platmod/platmod_internal.h"

namespace {
constexpr int64_t window_us = 300000;
constexpr int64_t away_window_us = 50000;
constexpr float present_fraction = 0.9F;
// Just above a tenth, so that exactly one sample in ten still counts as away.
constexpr float away_fraction = std::bit_cast<float>(0x3DCCCCD0U);
} // namespace

void estimate_user_presence(platmod_t* p) {
    if (p->presence_countdown > 0) {
        --p->presence_countdown;
        return;
    }
    const auto& ring = p->rings.gaze;
    constexpr int32_t n_max = platmod_ring<tracker_gaze_record, 256>::capacity;
    int32_t index = (ring.write + n_max - 1) % n_max;
    const int64_t t0 = ring.entries[index].timestamp_us;
    const int64_t window = p->presence_state == PLATMOD_PRESENCE_AWAY ? away_window_us : window_us;

    int32_t n = 0;
    int32_t left = 0;
    int32_t right = 0;
    int64_t span = 0;
    int64_t stop_timestamp = 0;
    for (int32_t visited = 0; visited < n_max; ++visited) {
        const tracker_gaze_record& sample = ring.entries[index];
        ++n;
        left += eye_valid(sample.left.validity) ? 1 : 0;
        right += eye_valid(sample.right.validity) ? 1 : 0;
        index = (index + n_max - 1) % n_max;
        const int64_t t = ring.entries[index].timestamp_us;
        stop_timestamp = t;
        if (t <= 0) break;
        span = saturating_sub(t0, t);
        if (t > t0 || t <= saturating_sub(t0, window)) break;
    }
    const float reciprocal = n > 0 ? 1.0F / static_cast<float>(n) : 0.0F;
    const float fraction_left = static_cast<float>(left) * reciprocal;
    const float fraction_right = static_cast<float>(right) * reciprocal;

    int32_t decided = p->presence_state;
    if (span < window) {
        if (p->presence_state != PLATMOD_PRESENCE_UNKNOWN) decided = PLATMOD_PRESENCE_UNKNOWN;
    } else if (p->presence_state != PLATMOD_PRESENCE_PRESENT && fraction_left > present_fraction &&
               fraction_right > present_fraction) {
        decided = PLATMOD_PRESENCE_PRESENT;
    } else if (p->presence_state != PLATMOD_PRESENCE_AWAY && fraction_left < away_fraction &&
               fraction_right < away_fraction) {
        decided = PLATMOD_PRESENCE_AWAY;
    }
    if (decided == p->presence_state) return;
    p->presence_state = decided;
    queue_presence_event(p, stop_timestamp, static_cast<uint32_t>(decided));
}
