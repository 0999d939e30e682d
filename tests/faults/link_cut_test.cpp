// Cuts the link at every message of a device's whole life: the service drops the client instead of answering
// that request or sending that package. The step that meets the cut answers with its documented code within its
// time-out, the steps after it with a code, nothing wrong reaches the application, and then the life's own
// reconnection, or a new device, works. CI cuts at the first and last few messages and every stride-th between;
// ZORVA_FAULT_SWEEP=full in the environment cuts at every one.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "corlane_peer.h"
#include "tracker_peer.h"

namespace {

// A lost link fails every request, creation and processing: the service is lost, or the service hosted in the
// process lost its tracker, its driver. A subscription or unsubscription counts the loss as done (reconnection
// starts what the slots hold), and destruction has nothing to lose. A clock exchange reports every failure of
// its channel as an internal one.
bool documented_on_cut(const std::string& name, zorva_error_t result) {
    const auto ends_with = [&](const char* tail) {
        const std::size_t size = std::strlen(tail);
        return name.size() >= size && name.compare(name.size() - size, size, tail) == 0;
    };
    if (ends_with("subscribe") || name == "device_destroy") return result == ZORVA_ERROR_NO_ERROR;
    if (name == "update_timesync") return result == ZORVA_ERROR_INTERNAL;
    return result == ZORVA_ERROR_CONNECTION_FAILED || result == ZORVA_ERROR_CONNECTION_FAILED_DRIVER;
}

// A creation or reconnection whose first message went through may also succeed when what was cut came late:
// an external service's clock exchanges, or an in-process device's last restart of a stream at the tracker. The
// loss then shows at the next processing.
const char* kept_after_cut(const step_record& cut, uint64_t n) {
    if (cut.result != ZORVA_ERROR_NO_ERROR || n == cut.traffic_before + 1) return nullptr;
    if (cut.name == "device_create") return "stream";
    if (cut.name == "reconnect") return "stream_after_reconnect";
    return nullptr;
}

void check_life(life_peer& peer, uint64_t n, const life_record& life) {
    const std::string what = "cut at message " + std::to_string(n) + "\n" + life.describe();
    EXPECT_TRUE(life.wrong.empty()) << what;
    EXPECT_EQ(life.live_blocks, 0) << what;
    const step_record* cut = life.step_with_traffic(n);
    ASSERT_NE(cut, nullptr) << what;
    const step_record* reconnect = life.step("reconnect");
    const bool cut_before_reconnect = reconnect != nullptr && cut->traffic_after <= reconnect->traffic_before;
    if (!peer.device_needs_link()) {
        // Requests do not pass this link; processing reports its loss until a reconnection restores it, and a
        // reconnection that loses it again says so.
        for (const step_record& s : life.steps) {
            const bool reports = s.name == "stream" || s.name == "stream_after_reconnect" || &s == cut;
            const bool lost = reports && s.result == ZORVA_ERROR_CONNECTION_FAILED;
            EXPECT_TRUE(s.result == ZORVA_ERROR_NO_ERROR || lost) << s.name << " with " << what;
        }
        if (cut_before_reconnect) {
            EXPECT_EQ(life.step("stream_after_reconnect")->result, ZORVA_ERROR_NO_ERROR) << what;
        }
        EXPECT_EQ(check_a_fresh_device(peer), "") << what;
        return;
    }
    if (const char* next = kept_after_cut(*cut, n)) {
        EXPECT_TRUE(documented_on_cut(next, life.step(next)->result)) << what;
    } else {
        EXPECT_TRUE(documented_on_cut(cut->name, cut->result)) << what;
    }
    EXPECT_LE(cut->elapsed_us, cut->timeout_us) << what;
    bool before_cut = true;
    for (const step_record& s : life.steps) {
        if (&s == cut) before_cut = false;
        if (before_cut) {
            EXPECT_EQ(s.result, ZORVA_ERROR_NO_ERROR) << s.name << " before the " << what;
        }
        const bool coded = s.result == ZORVA_ERROR_NO_ERROR || documented_on_cut(s.name, s.result) ||
                           s.result == ZORVA_ERROR_CALIBRATION_NOT_STARTED;
        EXPECT_TRUE(coded) << s.name << " gave " << s.result << " with " << what;
    }
    if (cut_before_reconnect) {
        EXPECT_EQ(reconnect->result, ZORVA_ERROR_NO_ERROR) << what;
        EXPECT_EQ(life.step("stream_after_reconnect")->result, ZORVA_ERROR_NO_ERROR) << what;
    }
    EXPECT_EQ(check_a_fresh_device(peer), "") << what;
}

void sweep(life_peer& peer) {
    peer.cut_at(0);
    counting_allocator counting;
    const life_record clean = live_a_life(peer, counting);
    ASSERT_TRUE(clean.wrong.empty()) << clean.describe();
    for (const step_record& s : clean.steps) ASSERT_EQ(s.result, ZORVA_ERROR_NO_ERROR) << clean.describe();
    const uint64_t total = peer.traffic();
    ASSERT_GT(total, 0u);
    const std::vector<uint64_t> points = sweep_points(total, std::max<uint64_t>(1, total / 10));
    for (const uint64_t n : points) {
        peer.cut_at(n);
        counting_allocator allocator;
        const life_record life = live_a_life(peer, allocator);
        peer.cut_at(0);
        check_life(peer, n, life);
        if (::testing::Test::HasFailure()) return;
    }
    std::printf("cut at %zu of %llu messages\n", points.size(), static_cast<unsigned long long>(total));
}

TEST(link_cuts, ThroughTheLifeOfADeviceOnAnExternalService) {
    corlane_peer peer;
    ASSERT_TRUE(peer.started());
    sweep(peer);
}

TEST(link_cuts, ThroughTheLifeOfAnInProcessDeviceOnALegacyTracker) {
    tracker_peer peer;
    ASSERT_TRUE(peer.started());
    sweep(peer);
}

TEST(link_cuts, ThroughTheLifeOfAnInProcessDeviceOnTheServicesEndpoint) {
    tracker_peer peer(tracker_link::services);
    ASSERT_TRUE(peer.started());
    sweep(peer);
}

// Found by the sweep: a tracker that could not be reconnected lists no streams, and the unsubscription was refused
// as unsupported, so that the next good reconnection started the stream again for a callback given up.
TEST(link_cuts, AnInProcessDeviceThatCouldNotReconnectStillGivesUpItsSubscriptions) {
    tracker_peer peer;
    ASSERT_TRUE(peer.started());
    zorva_api_t* api = nullptr;
    ASSERT_EQ(zorva_api_create(&api, nullptr, nullptr), ZORVA_ERROR_NO_ERROR);
    zorva_device_t* device = nullptr;
    ASSERT_EQ(zorva_device_create(api, peer.url().c_str(), ZORVA_FIELD_OF_USE_INTERACTIVE, &device),
              ZORVA_ERROR_NO_ERROR);
    int delivered = 0;
    ASSERT_EQ(zorva_gaze_point_subscribe(
                  device, [](const zorva_gaze_point_t*, void* user) { ++*static_cast<int*>(user); }, &delivered),
              ZORVA_ERROR_NO_ERROR);

    // The link drops when the reconnected tracker is asked for its streams, after the module forgot them.
    sim_tracker_faults faults = sim_tracker_get_faults(peer.sim());
    faults.drop_on = {ZTP_OPCODE_ENUMERATE_STREAM_TYPES};
    sim_tracker_set_faults(peer.sim(), faults);
    EXPECT_EQ(zorva_device_reconnect(device), ZORVA_ERROR_CONNECTION_FAILED);
    EXPECT_EQ(zorva_gaze_point_unsubscribe(device), ZORVA_ERROR_NO_ERROR);

    faults.drop_on.clear();
    sim_tracker_set_faults(peer.sim(), faults);
    ASSERT_EQ(zorva_device_reconnect(device), ZORVA_ERROR_NO_ERROR);
    ASSERT_TRUE(peer.send_gaze(1, 3));
    for (int i = 0; i < 5; ++i) {
        (void)zorva_wait_for_callbacks(1, &device);
        EXPECT_EQ(zorva_device_process_callbacks(device), ZORVA_ERROR_NO_ERROR);
    }
    EXPECT_EQ(delivered, 0);
    EXPECT_EQ(zorva_device_destroy(device), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(zorva_api_destroy(api), ZORVA_ERROR_NO_ERROR);
}

} // namespace
