// Processing on one thread while others make requests, wait on the module's handles and reconnect: the locks
// must keep every ring, slot and cached value whole (ThreadSanitizer watches this test).

#include <atomic>
#include <thread>

#include "platmod_fixture.h"
#include "transport/waitable.h"

namespace {

// Four threads share one module: one processes, two wait on lent handles, and the test's own
// thread makes requests and reconnects. Between the start of the threads and the joins only EXPECT
// is used, because a failing ASSERT would return early and destroy std::thread objects that are
// still joinable, which ends the whole process.
TEST(Concurrency, ProcessingBesideRequestsWaitsAndReconnects) {
    platmod_fixture f;
    // The rates are set before the start and keep both streams flowing by themselves, since
    // nothing in this test emits samples by hand.
    f.tracker_options.state.stream_rate_hz[TRACKER_STREAM_GAZE] = 120;
    f.tracker_options.state.stream_rate_hz[TRACKER_STREAM_IMAGE] = 10;
    ASSERT_EQ(f.start(), 0U);
    // Atomics, because the callbacks raise the counts on another thread while this one polls them.
    std::atomic<uint32_t> points{0};
    std::atomic<uint32_t> images{0};
    ASSERT_EQ(
        platmod_stream_gaze_point_subscribe(
            f.module, 0, [](const platmod_gaze_point_t*, void* user) { ++*static_cast<std::atomic<uint32_t>*>(user); },
            &points),
        0U);
    ASSERT_EQ(
        platmod_ztp_image_subscribe(
            f.module, [](const zorva_image_t*, void* user) { ++*static_cast<std::atomic<uint32_t>*>(user); }, &images),
        0);

    std::atomic<bool> stop{false};
    std::thread pump([&] {
        while (!stop) {
            (void)platmod_process(f.module, 1000);
            (void)platmod_has_pending_data(f.module);
        }
    });
    // Two waiters, so that one of them is often lent only the data event.
    const auto wait = [&] {
        while (!stop) {
            transport_waitable* handles[platmod_wait_handle_count];
            // A failed acquire goes back to the loop's condition without a release, so each
            // release below answers an acquire that succeeded.
            if (platmod_acquire_wait_handles(f.module, handles) != 0) continue;
            transport_waitable* list[platmod_wait_handle_count];
            int32_t count = 0;
            // A handle that was not lent is null but keeps its place in the array. The wait gets a
            // packed list instead: a waiter lent only the data event at index 2 waits on a list of
            // one.
            for (transport_waitable* h : handles) {
                if (h != nullptr) list[count++] = h;
            }
            // With nothing lent there is nothing to wait on, but the release still has to follow.
            // The result is ignored, since an event and a timeout both just lead to the next
            // round; the timeout also lets the loop see `stop`.
            if (count > 0) (void)transport_wait_any(list, count, 2000, nullptr);
            platmod_release_wait_handles(f.module);
        }
    };
    std::thread waiter(wait);
    std::thread second_waiter(wait);

    // The API's thread: requests and subscriptions while the others run, then a reconnect.
    for (int round = 0; round < 20; ++round) {
        platmod_display_area_t area{};
        EXPECT_EQ(platmod_property_display_area_get(f.module, 0, &area), 0U);
        uint32_t value = 0;
        EXPECT_EQ(platmod_property_device_paused_get(f.module, 0, &value), 0U);
        // The same subscription is made and dropped in each of the twenty rounds, so each
        // unsubscribe must leave the slot ready for the next round while the pump may be using it.
        EXPECT_EQ(platmod_stream_gaze_origin_subscribe(
                      f.module, 0, [](const platmod_eye_pair_t*, void*) {}, nullptr),
                  0U);
        EXPECT_EQ(platmod_stream_gaze_origin_unsubscribe(f.module, 0), 0U);
        EXPECT_EQ(platmod_ztp_gaze_raw_subscribe(
                      f.module, [](const zorva_gaze_raw_t*, void*) {}, nullptr),
                  0);
        EXPECT_EQ(platmod_ztp_gaze_raw_unsubscribe(f.module), 0);
        EXPECT_EQ(platmod_property_exclusive_mode_subscribe(
                      f.module, 0, [](uint32_t, void*) {}, nullptr),
                  0U);
        EXPECT_EQ(platmod_property_exclusive_mode_unsubscribe(f.module, 0), 0U);
        platmod_clear_buffers(f.module);
        // Announcements change the cached state and the transform while the pump reads them.
        for (ztp_opcode n : {ZTP_OPCODE_NOTIFY_DISPLAY_AREA, ZTP_OPCODE_NOTIFY_EXCLUSIVE_MODE_ON,
                             ZTP_OPCODE_NOTIFY_EXCLUSIVE_MODE_OFF, ZTP_OPCODE_NOTIFY_DEVICE_PAUSED}) {
            EXPECT_TRUE(sim_tracker_notify(f.tracker, n));
        }
    }
    // Both streams must have delivered before the reconnect, or the later comparison would prove
    // nothing about a stream coming back. The deadline turns a silent stream into a failed
    // expectation instead of a hang.
    const auto first = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while ((points.load() == 0 || images.load() == 0) && std::chrono::steady_clock::now() < first) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(points.load(), 0U);
    EXPECT_GT(images.load(), 0U);
    EXPECT_EQ(platmod_reconnect(f.module), 0U);
    // Read after the reconnect has returned, so that images counted up to then do not pass for new
    // ones.
    const uint32_t images_before = images.load();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (images.load() == images_before && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_GT(images.load(), images_before) << "the legacy image stream came back after the reconnect";
    // The three loops end only on this flag, so it has to be set before the first join.
    stop = true;
    pump.join();
    waiter.join();
    second_waiter.join();
}

// Two threads wait at once: the second is lent only what no lock guards, and its release gives back nothing of
// what the first holds, however often it comes.
TEST(Concurrency, AWaiterReleasesOnlyWhatItTook) {
    platmod_fixture f;
    ASSERT_EQ(f.start(), 0U);
    // Without the services connection, `first[3]` could be null for a reason that has nothing to
    // do with locks.
    ASSERT_EQ(f.module->services_connected, 1);
    transport_waitable* first[platmod_wait_handle_count];
    ASSERT_EQ(platmod_acquire_wait_handles(f.module, first), 0U);
    EXPECT_NE(first[0], nullptr) << "the tracker's connection";
    EXPECT_NE(first[3], nullptr) << "the services notification connection";
    // The second waiter needs a thread of its own and is joined while this thread still holds its
    // handles. The release names no handles, so the module itself must know what the caller took.
    // If round 0 gave back the first waiter's locks, round 1 would be lent index 0 or 3 and fail.
    std::thread([&] {
        for (int round = 0; round < 2; ++round) {
            transport_waitable* second[platmod_wait_handle_count];
            ASSERT_EQ(platmod_acquire_wait_handles(f.module, second), 0U);
            EXPECT_EQ(second[0], nullptr) << round;
            EXPECT_NE(second[2], nullptr) << "the data event " << round;
            EXPECT_EQ(second[3], nullptr) << round;
            platmod_release_wait_handles(f.module);
        }
    }).join();
    platmod_release_wait_handles(f.module);
    std::thread([&] {
        transport_waitable* later[platmod_wait_handle_count];
        ASSERT_EQ(platmod_acquire_wait_handles(f.module, later), 0U);
        EXPECT_NE(later[0], nullptr) << "the first waiter gave the tracker's lock back";
        EXPECT_NE(later[3], nullptr) << "the first waiter gave the services lock back";
        platmod_release_wait_handles(f.module);
    }).join();
}

} // namespace
