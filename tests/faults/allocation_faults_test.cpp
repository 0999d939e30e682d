// Fails the n-th allocation of a device's whole life, once and from then on. Each time every call answers with a
// code or a correct result, nothing wrong reaches the application, every block comes back, a single failure
// leaves a device that reconnects and streams, and a new device works. CI tries the first and last few n and
// every stride-th between; ZORVA_FAULT_SWEEP=full in the environment tries every n.

#include <gtest/gtest.h>

#include <algorithm>

#include "corlane_peer.h"
#include "tracker_peer.h"

namespace {

// What a call may answer when an allocation fails under it or before it: no memory, a link that could not be
// kept, an internal failure, or what follows from an earlier failed step (no subscription, no calibration).
constexpr zorva_error_t allowed[] = {
    ZORVA_ERROR_NO_ERROR, ZORVA_ERROR_ALLOCATION_FAILED,       ZORVA_ERROR_CONNECTION_FAILED,
    ZORVA_ERROR_INTERNAL, ZORVA_ERROR_CALIBRATION_NOT_STARTED, ZORVA_ERROR_NOT_SUBSCRIBED,
};

bool is_allowed(zorva_error_t result) {
    return std::find(std::begin(allowed), std::end(allowed), result) != std::end(allowed);
}

enum class failing {
    once,
    from_then_on
};

void check_life(life_peer& peer, uint64_t n, failing how, const life_record& life) {
    const std::string what = std::string(how == failing::once ? "only" : "from") + " allocation " + std::to_string(n) +
                             "\n" + life.describe();
    EXPECT_TRUE(life.wrong.empty()) << what;
    EXPECT_EQ(life.live_blocks, 0) << what;
    const step_record* failed = life.step_with_allocation(n);
    bool before_failure = true;
    for (const step_record& s : life.steps) {
        if (&s == failed) before_failure = false;
        EXPECT_TRUE(is_allowed(s.result)) << s.name << " gave " << s.result << " with " << what;
        if (before_failure) {
            EXPECT_EQ(s.result, ZORVA_ERROR_NO_ERROR) << s.name << " with " << what;
        }
    }
    if (life.steps.front().result == ZORVA_ERROR_NO_ERROR) {
        EXPECT_EQ(life.steps.back().name, "api_destroy") << what;
        EXPECT_EQ(life.steps.back().result, ZORVA_ERROR_NO_ERROR) << what;
    }
    // One failure before the reconnection is healed by it.
    const step_record* reconnect = life.step("reconnect");
    if (how == failing::once && reconnect != nullptr && failed != nullptr &&
        failed->allocations_after <= reconnect->allocations_before) {
        EXPECT_EQ(reconnect->result, ZORVA_ERROR_NO_ERROR) << what;
    }
    EXPECT_EQ(check_a_fresh_device(peer), "") << what;
}

void sweep(life_peer& peer) {
    counting_allocator counting;
    const life_record clean = live_a_life(peer, counting);
    ASSERT_TRUE(clean.wrong.empty()) << clean.describe();
    ASSERT_EQ(clean.live_blocks, 0);
    for (const step_record& s : clean.steps) ASSERT_EQ(s.result, ZORVA_ERROR_NO_ERROR) << clean.describe();
    const uint64_t total = counting.requests();
    ASSERT_GT(total, 0u);
    const std::vector<uint64_t> points = sweep_points(total, std::max<uint64_t>(1, total / 8));
    for (const failing how : {failing::once, failing::from_then_on}) {
        for (const uint64_t n : points) {
            counting_allocator allocator;
            if (how == failing::once) {
                allocator.fail_at(n);
            } else {
                allocator.fail_from(n);
            }
            check_life(peer, n, how, live_a_life(peer, allocator));
            if (::testing::Test::HasFailure()) return;
        }
    }
    std::printf("tried %zu of %llu allocations, once and from then on\n", points.size(),
                static_cast<unsigned long long>(total));
}

TEST(allocation_faults, ThroughTheLifeOfADeviceOnAnExternalService) {
    corlane_peer peer;
    ASSERT_TRUE(peer.started());
    sweep(peer);
}

TEST(allocation_faults, ThroughTheLifeOfAnInProcessDeviceOnALegacyTracker) {
    tracker_peer peer;
    ASSERT_TRUE(peer.started());
    sweep(peer);
}

} // namespace
