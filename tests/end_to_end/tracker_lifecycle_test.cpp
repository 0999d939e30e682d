// A legacy tracker's device as a whole: what its creation leaves behind when it fails, and how its waits meet
// its queued values and other threads' requests.

#include <zorva/zorva_config.h>
#include <zorva/zorva_internal.h>
#include <zorva/zorva_streams.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tracker_fixture.h"

namespace {

using tracker_lifecycle = tracker_device;

TEST_P(tracker_lifecycle, EveryFailedAllocationLeavesNothingBehind) {
    expect_every_failed_allocation_leaves_nothing([this] { return connect(); });
}

TEST_P(tracker_lifecycle, ATrackerThatCannotBeReachedFailsTheCreationCleanly) {
    // The address is read while the tracker still runs, since url() asks the tracker object for
    // it.
    const std::string absent = url();
    sim_tracker_stop(tracker);
    // TearDown passes this pointer to sim_tracker_stop again, so a pointer left to the stopped
    // tracker would be stopped twice.
    tracker = nullptr;
    EXPECT_EQ(zorva_device_create(api, absent.c_str(), ZORVA_FIELD_OF_USE_INTERACTIVE, &device),
              ZORVA_ERROR_CONNECTION_FAILED);
    EXPECT_EQ(device, nullptr);
}

TEST_P(tracker_lifecycle, AQueuedValueEndsTheWaitAtOnce) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    std::vector<uint32_t> fields;
    const zorva_field_of_use_callback_t on_field = [](uint32_t field, void* user) {
        static_cast<std::vector<uint32_t>*>(user)->push_back(field);
    };
    // Subscribing queues the current value for the new subscriber, here the interactive use that
    // connect() asked for. That is the value the wait below finds.
    ASSERT_EQ(zorva_field_of_use_subscribe(device, on_field, &fields), ZORVA_ERROR_NO_ERROR);
    // Nothing comes from the tracker: only the queued value can end the wait with something to process.
    EXPECT_EQ(zorva_wait_for_callbacks(1, &device), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_device_process_callbacks(device), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(fields, std::vector<uint32_t>{ZORVA_FIELD_OF_USE_INTERACTIVE});
    // The one queued value has been delivered, so the same wait now runs into its time limit. This
    // shows that the first wait ended because of the value.
    EXPECT_EQ(zorva_wait_for_callbacks(1, &device), ZORVA_ERROR_TIMED_OUT);
}

TEST_P(tracker_lifecycle, RequestsGoThroughWhileAnotherThreadWaitsAndProcesses) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    std::atomic<int> samples{0};
    const zorva_gaze_point_callback_t on_point = [](const zorva_gaze_point_t*, void* user) {
        static_cast<std::atomic<int>*>(user)->fetch_add(1);
    };
    ASSERT_EQ(zorva_gaze_point_subscribe(device, on_point, &samples), ZORVA_ERROR_NO_ERROR);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    // From here to the join only EXPECT is used: an ASSERT that returned early would destroy a
    // joinable std::thread, which terminates the process.
    std::thread waiter([&] {
        while (!stop.load()) {
            const zorva_error_t waited = zorva_wait_for_callbacks(1, &device);
            // A timeout is normal here, as a wait may fall between two samples.
            if (waited != ZORVA_ERROR_NO_ERROR && waited != ZORVA_ERROR_TIMED_OUT) failures.fetch_add(1);
            if (zorva_device_process_callbacks(device) != ZORVA_ERROR_NO_ERROR) failures.fetch_add(1);
        }
    });
    for (int i = 0; i < 20; ++i) {
        sim_tracker_emit(tracker, TRACKER_STREAM_GAZE, 1);
        uint32_t eye = 9;
        EXPECT_EQ(zorva_get_enabled_eye(device, &eye), ZORVA_ERROR_NO_ERROR) << i;
        EXPECT_EQ(eye, static_cast<uint32_t>(ZORVA_EYE_BOTH));
    }
    // The limit turns a lost sample into a failed count instead of an endless loop.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (samples.load() < 20 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
    // The flag is read only between rounds, so the join may last one more wait and one more
    // processing.
    stop = true;
    waiter.join();
    EXPECT_EQ(samples.load(), 20);
    EXPECT_EQ(failures.load(), 0);
}

TEST_P(tracker_lifecycle, ClearingDropsWhatArrivedForTheModulesSubscribersToo) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    gaze_subscribers gaze;
    subscribe_gaze(gaze);
    const std::vector<zorva_gaze_raw_t>& raw = gaze.raw.records;
    const std::vector<zorva_gaze_point_t>& points = gaze.points.records;
    sim_tracker_emit(tracker, TRACKER_STREAM_GAZE, 1);
    // A sample written on a local link is waiting at the library's end of it.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Clearing before the sample has been sent would find nothing to drop, and the sample would
    // then reach the subscribers afterwards and fail the test.
    while (sim_tracker_frames_sent(tracker, TRACKER_STREAM_GAZE) == 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
    }
    ASSERT_EQ(sim_tracker_frames_sent(tracker, TRACKER_STREAM_GAZE), 1u);
    ASSERT_EQ(zorva_device_clear_callback_buffers(device), ZORVA_ERROR_NO_ERROR);
    // Several rounds give a sample that survived the clearing, at any stage on its way, the chance
    // to show itself.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(zorva_device_process_callbacks(device), ZORVA_ERROR_NO_ERROR);
    EXPECT_TRUE(raw.empty());
    EXPECT_TRUE(points.empty());
    // Both subscriptions stay.
    sim_tracker_emit(tracker, TRACKER_STREAM_GAZE, 1);
    // Only the second sample may count: with the first merely delayed, the sizes below could be 2.
    EXPECT_EQ(process_until([&] { return gaze.hold(1); }), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(raw.size(), 1u);
    EXPECT_EQ(points.size(), 1u);
}

// Each test above runs once over TCP and once over pipes. Without this line the parameterised
// tests have no values to run with.
ZORVA_TRACKER_ROADS(tracker_lifecycle);

} // namespace
