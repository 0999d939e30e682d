// Cuts the link at every message of a device's whole life: the service drops the client instead of answering
// that request or sending that package. The step that meets the cut answers with its documented code within its
// time-out, the steps after it with a code, nothing wrong reaches the application, and then the life's own
// reconnection, or a new device, works. CI cuts at the first and last few messages and every stride-th between;
// ZORVA_FAULT_SWEEP=full in the environment cuts at every one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "corlane_peer.h"

namespace {

// A lost link fails every request, creation and processing, but a subscription or unsubscription counts it as
// done (reconnection starts what the slots hold), and destruction has nothing to lose. A creation whose service
// answered keeps the device whatever its clock exchanges meet; the loss shows at the next processing. A clock
// exchange reports every failure of its channel as an internal one.
zorva_error_t expected_on_cut(const step_record& step, uint64_t n) {
    const std::string& name = step.name;
    const auto ends_with = [&](const char* tail) {
        const std::size_t size = std::strlen(tail);
        return name.size() >= size && name.compare(name.size() - size, size, tail) == 0;
    };
    if (ends_with("subscribe") || name == "device_destroy") return ZORVA_ERROR_NO_ERROR;
    if (name == "device_create" && n > step.traffic_before + 1) return ZORVA_ERROR_NO_ERROR;
    if (name == "update_timesync") return ZORVA_ERROR_INTERNAL;
    return ZORVA_ERROR_CONNECTION_FAILED;
}

void check_life(life_peer& peer, uint64_t n, const life_record& life) {
    const std::string what = "cut at message " + std::to_string(n) + "\n" + life.describe();
    EXPECT_TRUE(life.wrong.empty()) << what;
    EXPECT_EQ(life.live_blocks, 0) << what;
    const step_record* cut = life.step_with_traffic(n);
    ASSERT_NE(cut, nullptr) << what;
    EXPECT_EQ(cut->result, expected_on_cut(*cut, n)) << what;
    if (cut->name == "device_create" && cut->result == ZORVA_ERROR_NO_ERROR) {
        EXPECT_EQ(life.step("stream")->result, ZORVA_ERROR_CONNECTION_FAILED) << what;
    }
    EXPECT_LE(cut->elapsed_us, cut->timeout_us) << what;
    bool before_cut = true;
    for (const step_record& s : life.steps) {
        if (&s == cut) before_cut = false;
        if (before_cut) {
            EXPECT_EQ(s.result, ZORVA_ERROR_NO_ERROR) << s.name << " before the " << what;
        }
        const bool coded = s.result == ZORVA_ERROR_NO_ERROR || s.result == expected_on_cut(s, n) ||
                           s.result == ZORVA_ERROR_CALIBRATION_NOT_STARTED;
        EXPECT_TRUE(coded) << s.name << " gave " << s.result << " with " << what;
    }
    const step_record* reconnect = life.step("reconnect");
    if (reconnect != nullptr && cut->traffic_after <= reconnect->traffic_before) {
        EXPECT_EQ(reconnect->result, ZORVA_ERROR_NO_ERROR) << what;
        EXPECT_EQ(life.step("stream_after_reconnect")->result, ZORVA_ERROR_NO_ERROR) << what;
    }
    EXPECT_EQ(check_a_fresh_device(peer), "") << what;
}

TEST(link_cuts, ThroughTheLifeOfADeviceOnAnExternalService) {
    corlane_peer peer;
    ASSERT_TRUE(peer.started());
    peer.service().cut_at(0);
    counting_allocator counting;
    const life_record clean = live_a_life(peer, counting);
    ASSERT_TRUE(clean.wrong.empty()) << clean.describe();
    const uint64_t total = peer.traffic();
    ASSERT_GT(total, 0u);
    const std::vector<uint64_t> points = sweep_points(total, std::max<uint64_t>(1, total / 20));
    for (const uint64_t n : points) {
        peer.service().cut_at(n);
        counting_allocator allocator;
        const life_record life = live_a_life(peer, allocator);
        peer.service().cut_at(0);
        check_life(peer, n, life);
        if (::testing::Test::HasFailure()) return;
    }
    std::printf("cut at %zu of %llu messages\n", points.size(), static_cast<unsigned long long>(total));
}

} // namespace
