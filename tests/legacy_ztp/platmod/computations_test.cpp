// The computed streams against values worked out by hand: the One Euro filter, the 50 ms means, the foveated
// point, the presence estimator and the display transform.

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

#include "module_unit.h"

namespace {

TEST(OneEuro, FirstSamplePassesAndTheRateFollowsTheTimestamps) {
    platmod_one_euro_t f{};
    one_euro_configure(&f);
    EXPECT_EQ(one_euro_filter(&f, 0.25F, 10.0), 0.25F) << "frequency 0 gives alpha 1";
    // 8,333 us later: 1 / 0.008333 s = 120.0048 Hz.
    const float second = one_euro_filter(&f, 0.75F, 10.008333);
    EXPECT_NEAR(f.frequency_hz, 120.0048F, 0.01F);
    // By hand: dx = 0.5 * 120.0048 = 60.0024; alpha_d = 1 / (1 + 120.0048 / 6.283185) = 0.049753;
    // dx_hat = 0.049753 * 60.0024 = 2.98531; cutoff = 3.98531; alpha = 1 / (1 + 120.0048 / 25.0402) = 0.172637;
    // output = 0.25 + 0.172637 * 0.5 = 0.336319.
    EXPECT_NEAR(second, 0.336319F, 2e-6F);
    // The rate of change comes from the last raw input (0.75), not from the last output (0.336319):
    // dx = (0.5 - 0.75) * 120.0048 = -30.0012; dx_hat = 0.950247 * 2.98531 + 0.049753 * -30.0012 = 1.344118;
    // cutoff = 2.344118; alpha = 1 / (1 + 120.0048 / 14.72846) = 0.109316;
    // output = 0.890684 * 0.336319 + 0.109316 * 0.5 = 0.354212 (from the last output it would be 0.369270).
    EXPECT_NEAR(one_euro_filter(&f, 0.5F, 10.016666), 0.354212F, 2e-6F);
}

TEST(OneEuro, RepeatedTimestampKeepsTheFilterFinite) {
    platmod_one_euro_t f{};
    one_euro_configure(&f);
    (void)one_euro_filter(&f, 0.25F, 1.0);
    (void)one_euro_filter(&f, 0.30F, 1.008333);
    const float frequency = f.frequency_hz;
    const float same = one_euro_filter(&f, 0.35F, 1.008333);
    EXPECT_TRUE(std::isfinite(same));
    EXPECT_EQ(f.frequency_hz, frequency) << "no time passed, so the rate is unchanged";
    EXPECT_TRUE(std::isfinite(one_euro_filter(&f, 0.40F, 1.016666)));
}

TEST(OneEuro, WithoutTimeStampsTheStepRunsAtTheNominalOrTheLastMeasuredRate) {
    platmod_one_euro_t f{};
    one_euro_configure(&f);
    EXPECT_EQ(one_euro_filter_fixed_rate(&f, 1.0F), 1.0F) << "the first input passes";
    EXPECT_EQ(f.frequency_hz, 120.0F) << "no time seen yet: the nominal rate";
    // By hand at 120 Hz: alpha_d = 1 / (1 + 120 / 6.283185) = 0.0497547; dx = 1 * 120, dx_hat = 5.970567;
    // cutoff = 6.970567; alpha = 1 / (1 + 120 / 43.79737) = 0.2673875; output = 1 + 0.2673875 * 1 = 1.2673875.
    EXPECT_NEAR(one_euro_filter_fixed_rate(&f, 2.0F), 1.2673875F, 2e-6F);
    // dx = 0, dx_hat = 0.9502453 * 5.970567 = 5.673503; cutoff = 6.673503; alpha = 0.2589430;
    // output = 0.7410570 * 1.2673875 + 0.2589430 * 2 = 1.4570923.
    EXPECT_NEAR(one_euro_filter_fixed_rate(&f, 2.0F), 1.4570923F, 2e-6F);
    EXPECT_EQ(f.last_time_s, 0.0) << "no time stamp is invented";

    // After timed samples the measured rate stays: 10 ms apart is 100 Hz.
    platmod_one_euro_t timed{};
    one_euro_configure(&timed);
    EXPECT_EQ(one_euro_filter(&timed, 0.5F, 5.0), 0.5F);
    EXPECT_EQ(one_euro_filter(&timed, 0.5F, 5.01), 0.5F);
    const float measured = timed.frequency_hz;
    EXPECT_NEAR(measured, 100.0F, 1e-3F);
    // alpha_d = 1 / (1 + 100 / 6.283185) = 0.0591174; dx = 1 * 100, dx_hat = 5.911740; cutoff = 6.911740;
    // alpha = 1 / (1 + 100 / 43.42777) = 0.3027848; output = 0.5 + 0.3027848 * 1 = 0.8027848.
    EXPECT_NEAR(one_euro_filter_fixed_rate(&timed, 1.5F), 0.8027848F, 2e-6F);
    EXPECT_EQ(timed.frequency_hz, measured);
    EXPECT_EQ(timed.last_time_s, 5.01);
}

TEST(GazePoint, InvalidEyesGiveZeroAndLeaveTheFiltersAlone) {
    module_unit u;
    recorder<platmod_gaze_point_t> got;
    u.subscribe(PLATMOD_SLOT_GAZE_POINT, &recorder<platmod_gaze_point_t>::on, &got);
    u.gaze(sample(1000000, 2, 4, 0.9F, 0.9F));
    u.gaze(sample(1008333, 0, 3, 0.2F, 0.4F));
    drain_rings(u.p);
    ASSERT_EQ(got.records.size(), 2U);
    EXPECT_EQ(got.records[0].validity, 0U);
    EXPECT_EQ(got.records[0].x, 0.0F);
    EXPECT_EQ(got.records[0].y, 0.0F);
    // The left eye's filters never saw the invalid sample: their first input passes unchanged.
    EXPECT_EQ(got.records[1].validity, 1U);
    EXPECT_EQ(got.records[1].x, 0.2F);
    EXPECT_EQ(got.records[1].y, 0.4F);
    EXPECT_EQ(u.p->filters[2].value.initialised, 0) << "the right eye was never valid";
}

TEST(Means, FiftyMillisecondWindowPerEyeTransformedForTheOrigin) {
    module_unit u;
    recorder<platmod_eye_pair_t> origins;
    recorder<platmod_eye_pair_t> positions;
    u.subscribe(PLATMOD_SLOT_GAZE_ORIGIN, &recorder<platmod_eye_pair_t>::on, &origins);
    u.subscribe(PLATMOD_SLOT_EYE_POSITION_NORMALIZED, &recorder<platmod_eye_pair_t>::on, &positions);
    // An upright display centred at (10, 20, 30): the origin is only shifted.
    const float area[9] = {0, 40, 30, 20, 40, 30, 0, 0, 30};
    set_display_area(u.p, area);
    const struct {
        int64_t t;
        uint32_t right_validity;
        float left_x;
    } samples[] = {{1000000, 0, 1}, {1050000, 2, 3}, {1060000, 0, 5}, {1090000, 2, 10}};
    for (const auto& s : samples) {
        tracker_gaze_record r = sample(s.t, 0, s.right_validity);
        r.left.gaze_origin[0] = s.left_x;
        r.right.gaze_origin[0] = 100;
        r.left.eye_position_normalized[1] = s.left_x;
        u.gaze(r);
    }
    drain_rings(u.p);
    ASSERT_EQ(origins.records.size(), 4U);
    // Sample 2 is 50 ms after sample 1: alone. Sample 3 averages 2 and 3; sample 4 averages 2, 3 and 4.
    const float left_means[] = {1, 3, 4, 6};
    const uint32_t right_valid[] = {1, 0, 1, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(origins.records[i].left[0], left_means[i] - 10) << i;
        EXPECT_FLOAT_EQ(origins.records[i].left[1], -20) << i;
        EXPECT_FLOAT_EQ(positions.records[i].left[1], left_means[i]) << "untransformed " << i;
        EXPECT_EQ(origins.records[i].right_validity, right_valid[i]) << i;
    }
    EXPECT_FLOAT_EQ(origins.records[3].right[0], 100 - 10) << "only sample 3's right eye was valid in the window";
    EXPECT_EQ(origins.records[1].right[0], 0.0F);
}

TEST(Foveated, MovesOnlyBeyondTheThresholdAndRepeatsWhenInvalid) {
    module_unit u;
    u.p->foveated_point[0] = u.p->foveated_point[1] = FLT_MAX;
    u.p->time_offset_us = 500;
    recorder<zorva_foveated_gaze_point_t> got;
    u.subscribe(PLATMOD_SLOT_FOVEATED_GAZE_POINT, &recorder<zorva_foveated_gaze_point_t>::on, &got);
    u.gaze(sample(1000, 0, 0, 0.5F, 0.5F));
    u.gaze(sample(2000, 0, 0, 0.51F, 0.5F));  // 0.01 away: stays
    u.gaze(sample(3000, 2, 2, 0.9F, 0.9F));   // invalid: the previous point again
    u.gaze(sample(4000, 0, 0, 0.53F, 0.51F)); // 0.0316 away: moves
    drain_rings(u.p);
    ASSERT_EQ(got.records.size(), 4U);
    const float xs[] = {0.5F, 0.5F, 0.5F, 0.53F};
    const uint32_t valid[] = {1, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(got.records[i].position[0], xs[i]) << i;
        EXPECT_EQ(got.records[i].validity, valid[i]) << i;
    }
    EXPECT_EQ(got.records[0].timestamp_us, 1500) << "tracker time plus the offset";
}

// The tracker's time stamps are 64 bits of whatever it sends; at the ends of the range the module's sums and
// differences stop there rather than wrap to the other end.
TEST(TrackerTime, SumsAndDifferencesStopAtTheEndsOfTheRange) {
    constexpr int64_t most = std::numeric_limits<int64_t>::max();
    constexpr int64_t least = std::numeric_limits<int64_t>::min();
    const struct {
        int64_t tracker_us, offset_us, expected_us;
    } cases[] = {{most - 5, 1000, most}, {least + 5, -1000, least}, {100, 1000, 1100}, {100, -1000, -900}};
    for (const auto& c : cases) {
        module_unit u;
        u.p->time_offset_us = c.offset_us;
        recorder<zorva_foveated_gaze_point_t> foveated;
        static std::vector<int64_t> syncport_system_us;
        syncport_system_us.clear();
        u.subscribe(PLATMOD_SLOT_FOVEATED_GAZE_POINT, &recorder<zorva_foveated_gaze_point_t>::on, &foveated);
        u.subscribe(
            PLATMOD_SLOT_DIGITAL_SYNCPORT,
            +[](uint32_t, int64_t, int64_t system_us, void*) { syncport_system_us.push_back(system_us); }, nullptr);
        u.gaze(sample(c.tracker_us));
        const tracker_syncport_record port{c.tracker_us, 1, 0};
        (void)platmod_tracker_callbacks.digital_syncport(u.p, &port);
        drain_rings(u.p);
        ASSERT_EQ(foveated.records.size(), 1U);
        EXPECT_EQ(foveated.records[0].timestamp_us, c.expected_us) << c.tracker_us << " + " << c.offset_us;
        ASSERT_EQ(syncport_system_us.size(), 1U);
        EXPECT_EQ(syncport_system_us[0], c.expected_us) << c.tracker_us << " + " << c.offset_us;
    }

    // A sample at the start of the range still has itself inside its 50 ms.
    module_unit u;
    recorder<platmod_eye_pair_t> origins;
    u.subscribe(PLATMOD_SLOT_GAZE_ORIGIN, &recorder<platmod_eye_pair_t>::on, &origins);
    u.gaze(sample(least + 10));
    drain_rings(u.p);
    ASSERT_EQ(origins.records.size(), 1U);
    EXPECT_EQ(origins.records[0].left_validity, 1U);

    // Time that jumps back across the whole range is history shorter than the window: no verdict.
    module_unit estimating;
    estimating.p->presence_source = PLATMOD_SOURCE_FROM_GAZE;
    estimating.gaze(sample(most));
    estimating.gaze(sample(-1000));
    EXPECT_TRUE(ring_empty(estimating.p->rings.presence));
}

struct presence_case {
    const char* name;
    int valid_percent;          // both eyes valid in this share of the samples
    int samples;                // `interval_us` apart
    uint32_t expected;          // the last status queued, or ~0 for none
    int64_t interval_us = 8333; // 120 Hz
};

class PresenceEstimate : public testing::TestWithParam<presence_case> {};

TEST_P(PresenceEstimate, DecidesFromTheValidShareOfTheWindow) {
    const presence_case& c = GetParam();
    module_unit u;
    u.p->presence_source = PLATMOD_SOURCE_FROM_GAZE;
    for (int i = 0; i < c.samples; ++i) {
        const bool valid = (i % 10) < c.valid_percent / 10;
        u.gaze(sample(1000000 + static_cast<int64_t>(i) * c.interval_us, valid ? 0 : 2, valid ? 0 : 2));
    }
    const auto& ring = u.p->rings.presence;
    if (c.expected == ~0U) {
        EXPECT_EQ(ring.read, ring.write);
        return;
    }
    ASSERT_NE(ring.read, ring.write);
    EXPECT_EQ(ring.entries[(ring.write + 9) % 10].status, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PresenceEstimate,
    testing::Values(presence_case{"short_history_is_unknown_and_quiet", 100, 30, ~0U},
                    presence_case{"always_valid_is_present", 100, 60, PLATMOD_PRESENCE_PRESENT},
                    presence_case{"never_valid_is_away", 0, 60, PLATMOD_PRESENCE_AWAY},
                    // 30 ms apart, the first decision counts exactly the ten samples 1 to 10, of which only sample
                    // 10 is valid: 1/10 in single precision is 0x3DCCCCCD, just below the
                    // threshold, and would not be away against 0.1 itself.
                    presence_case{"one_in_ten_is_still_away", 10, 11, PLATMOD_PRESENCE_AWAY, 30000},
                    presence_case{"half_is_undecided", 50, 60, ~0U}),
    [](const testing::TestParamInfo<presence_case>& param) { return std::string(param.param.name); });

TEST(PresenceEstimate, PresentEventCarriesTheFirstSampleOutsideTheWindow) {
    module_unit u;
    u.p->presence_source = PLATMOD_SOURCE_FROM_GAZE;
    for (int i = 0; i < 40; ++i) u.gaze(sample(1000000 + static_cast<int64_t>(i) * 8333));
    // Sample 37 (at 1,308,321) is the first with 300 ms behind it: its window holds samples 1 to 37, and the
    // walk stops at sample 0 (1,000,000), the first outside.
    const auto& ring = u.p->rings.presence;
    ASSERT_EQ(ring.write - ring.read, 1);
    EXPECT_EQ(ring.entries[ring.read].status, PLATMOD_PRESENCE_PRESENT);
    EXPECT_EQ(ring.entries[ring.read].timestamp_us, 1000000);
}

TEST(PresenceEstimate, AwayLooksAtFiftyMillisecondsToComeBack) {
    module_unit u;
    u.p->presence_source = PLATMOD_SOURCE_FROM_GAZE;
    int64_t t = 1000000;
    for (int i = 0; i < 60; ++i, t += 8333) u.gaze(sample(t, 2, 2));
    ASSERT_EQ(u.p->presence_state, PLATMOD_PRESENCE_AWAY);
    for (int i = 0; i < 7; ++i, t += 8333) u.gaze(sample(t));
    EXPECT_EQ(u.p->presence_state, PLATMOD_PRESENCE_PRESENT) << "seven valid samples span 50 ms";
}

TEST(PresenceEstimate, ExclusiveModeStartsTheEstimatorOver) {
    module_unit u;
    u.p->presence_source = PLATMOD_SOURCE_FROM_GAZE;
    int64_t t = 1000000;
    for (int i = 0; i < 60; ++i, t += 8333) u.gaze(sample(t));
    ASSERT_EQ(u.p->presence_state, PLATMOD_PRESENCE_PRESENT);
    tracker_notification exclusive{};
    exclusive.type = TRACKER_NOTIFICATION_EXCLUSIVE_MODE_ON;
    (void)platmod_tracker_callbacks.notification(u.p, &exclusive);
    EXPECT_EQ(u.p->presence_state, PLATMOD_PRESENCE_UNKNOWN);
    const int32_t queued = u.p->rings.presence.write;
    u.gaze(sample(t));
    EXPECT_EQ(u.p->rings.presence.write, queued + 1) << "the user who stayed is reported present again";
    EXPECT_EQ(u.p->presence_state, PLATMOD_PRESENCE_PRESENT);
}

TEST(Transform, TiltedDisplayRotatesAboutXAndSubtractsTheCentre) {
    // Left edge from (0, 0, 0) up to (0, 3, 4): tilted 53.13 degrees back; theta = -atan2(4, 3).
    const float area[9] = {0, 3, 4, 6, 3, 4, 0, 0, 0};
    float m[16];
    update_display_area_transform(area, m);
    const float point[3] = {1, 3, 4};
    float out[3];
    matrix4_transform_point(m, point, out);
    // R turns (3, 4) in y-z into (5, 0); the centre (3, 1.5, 2) is subtracted unrotated.
    EXPECT_NEAR(out[0], 1 - 3, 1e-5F);
    EXPECT_NEAR(out[1], 5 - 1.5F, 1e-5F);
    EXPECT_NEAR(out[2], 0 - 2, 1e-5F);
}

TEST(Transform, WithoutADisplayAreaPointsPassUnchanged) {
    module_unit u;
    set_display_area(u.p, nullptr);
    const float point[3] = {1.5F, -2, 600};
    float out[3];
    matrix4_transform_point(u.p->transform, point, out);
    EXPECT_EQ(out[0], 1.5F);
    EXPECT_EQ(out[1], -2.0F);
    EXPECT_EQ(out[2], 600.0F);
}

} // namespace
