// The client across threads and across broken connections: polls beside requests, outside waits, frames cut
// anywhere, a tracker that vanishes and a reconnect in the middle of a large frame.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "client_fixture.h"
#include "legacy_ztp/tracker/tracker_engine.h"

namespace {

using namespace std::chrono_literals;

bytes gaze_frame(int64_t timestamp) {
    return stream_frame(1280, {column(1, s64f(timestamp)), column(7, u32f(1)), column(5, point2d(0.5, 0.5))});
}

TEST(TrackerThreads, APollBesideARunningRequestReturnsAtOnce) {
    client_fixture f;
    ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    f.peer->answer(1010, scripted_answer{{}, 0, 400});
    std::thread requester([&] { EXPECT_EQ(tracker_calibration_start(f.tracker), TRACKER_ERROR_NO_ERROR); });
    ASSERT_TRUE(f.peer->wait_for(1010, 1));
    EXPECT_EQ(tracker_process_data(f.tracker), TRACKER_ERROR_NO_ERROR);
    // Without the lock only the data event is lent, and releasing takes nothing from the requester.
    transport_waitable* handles[3] = {};
    ASSERT_EQ(tracker_acquire_wait_handles(f.tracker, handles), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(handles[0], nullptr);
    EXPECT_EQ(handles[1], nullptr);
    EXPECT_NE(handles[2], nullptr);
    EXPECT_EQ(tracker_release_wait_handles(f.tracker), TRACKER_ERROR_NO_ERROR);
    requester.join();
}

TEST(TrackerThreads, OnlyTheThreadThatTookTheWaitLockReleasesIt) {
    client_fixture f;
    ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    transport_waitable* handles[3] = {};
    ASSERT_EQ(tracker_acquire_wait_handles(f.tracker, handles), TRACKER_ERROR_NO_ERROR);
    ASSERT_NE(handles[0], nullptr);
    // Another thread that finds the lock taken is lent the data event alone.
    const auto lent_the_connection = [&] {
        transport_waitable* lent[3] = {};
        EXPECT_EQ(tracker_acquire_wait_handles(f.tracker, lent), TRACKER_ERROR_NO_ERROR);
        EXPECT_EQ(tracker_release_wait_handles(f.tracker), TRACKER_ERROR_NO_ERROR);
        return lent[0] != nullptr;
    };
    std::thread other([&] {
        EXPECT_EQ(tracker_release_wait_handles(f.tracker), TRACKER_ERROR_NO_ERROR);
        EXPECT_FALSE(lent_the_connection()); // still held by the waiter
    });
    other.join();
    // A second acquire on the same thread takes nothing more; one release frees it.
    ASSERT_EQ(tracker_acquire_wait_handles(f.tracker, handles), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(tracker_release_wait_handles(f.tracker), TRACKER_ERROR_NO_ERROR);
    std::thread after([&] { EXPECT_TRUE(lent_the_connection()); });
    after.join();
}

TEST(TrackerThreads, AnOutsideWaiterSeesDataThatARequestDelivered) {
    client_fixture f;
    ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    f.peer->intercept([](scripted_tracker& peer, const received_request& request) {
        if (request.opcode != 1010) return false;
        peer.send(gaze_frame(5));
        peer.flush();
        std::this_thread::sleep_for(200ms);
        peer.send(frame('R', request.transaction_id, 1010, {}));
        return true;
    });
    std::thread requester([&] { EXPECT_EQ(tracker_calibration_start(f.tracker), TRACKER_ERROR_NO_ERROR); });
    ASSERT_TRUE(f.peer->wait_for(1010, 1));
    transport_waitable* handles[3] = {};
    ASSERT_EQ(tracker_acquire_wait_handles(f.tracker, handles), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(handles[0], nullptr);
    EXPECT_EQ(transport_wait_any(&handles[2], 1, 2000000, nullptr), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(tracker_release_wait_handles(f.tracker), TRACKER_ERROR_NO_ERROR);
    requester.join();
    EXPECT_EQ(f.gazes.size(), 1u);
}

TEST(TrackerThreads, RequestsAndPollsOnSeveralThreadsAllComplete) {
    client_fixture f;
    ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    f.peer->answer(1700, string_field("name"));
    std::atomic<bool> done{false};
    std::thread poller([&] {
        while (!done) {
            (void)tracker_process_data(f.tracker);
            transport_waitable* handles[3] = {};
            if (tracker_acquire_wait_handles(f.tracker, handles) == TRACKER_ERROR_NO_ERROR) {
                int32_t count = 0;
                transport_waitable* lent[3] = {};
                for (auto* handle : handles) {
                    if (handle != nullptr) lent[count++] = handle;
                }
                (void)transport_wait_any(lent, count, 20000, nullptr);
                (void)tracker_release_wait_handles(f.tracker);
            }
        }
    });
    std::vector<std::thread> requesters;
    for (int t = 0; t < 3; ++t) {
        requesters.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                char name[64] = {};
                EXPECT_EQ(tracker_get_device_name(f.tracker, name), TRACKER_ERROR_NO_ERROR);
                f.peer->send(gaze_frame(i));
            }
        });
    }
    for (auto& requester : requesters) requester.join();
    done = true;
    poller.join();
    EXPECT_EQ(f.peer->count(1700), 60u);
}

// A waiter that gives the lock up after each wait and takes it again at once, as a processing loop does, must not
// keep a reconnect waiting for it for good: once the reconnect waits, the waiter is lent only the data event.
TEST(TrackerThreads, AReconnectWaitingBehindAnOutsideWaitIsNext) {
    client_fixture f;
    ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    std::atomic<bool> finish_connect{false};
    f.on_connected = [&](tracker_t*) {
        for (int i = 0; i < 5000 && !finish_connect; ++i) std::this_thread::sleep_for(1ms);
        return 0;
    };
    transport_waitable* handles[3] = {};
    ASSERT_EQ(tracker_acquire_wait_handles(f.tracker, handles), TRACKER_ERROR_NO_ERROR);
    ASSERT_NE(handles[0], nullptr) << "the waiter holds the lock";
    std::thread reconnecting([&] { EXPECT_EQ(tracker_reconnect(f.tracker, &f), TRACKER_ERROR_NO_ERROR); });
    bool waiting = false;
    for (int i = 0; i < 2000 && !(waiting = tracker_lock_waiters(f.tracker) != 0); ++i)
        std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(waiting) << "the reconnect counts among those waiting for the lock";
    EXPECT_EQ(tracker_release_wait_handles(f.tracker), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(tracker_acquire_wait_handles(f.tracker, handles), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(handles[0], nullptr) << "the waiter came back ahead of the reconnect";
    EXPECT_NE(handles[2], nullptr);
    EXPECT_EQ(tracker_release_wait_handles(f.tracker), TRACKER_ERROR_NO_ERROR);
    finish_connect = true;
    reconnecting.join();
}

// The version gate reads what a reconnect on another thread writes; ThreadSanitizer watches the pair.
TEST(TrackerThreads, VersionGatesBesideReconnectsReadTheVersionWhole) {
    client_fixture f;
    ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    std::atomic<bool> done{false};
    std::thread gated([&] {
        while (!done) {
            uint32_t flags[tracker_capability_count] = {};
            (void)tracker_get_capabilities(f.tracker, flags);
            (void)tracker_get_protocol_version(f.tracker);
        }
    });
    for (int i = 0; i < 5; ++i) EXPECT_EQ(tracker_reconnect(f.tracker, &f), TRACKER_ERROR_NO_ERROR);
    done = true;
    gated.join();
    EXPECT_NE(tracker_get_protocol_version(f.tracker), 0u);
}

struct TrackerCut : testing::TestWithParam<tracker_carrier> {};

TEST_P(TrackerCut, FramesCutAtEveryByteAreReassembled) {
    client_fixture f(GetParam());
    f.peer->set_chunk_bytes(1);
    ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    f.peer->answer(1420, string_field("one") + string_field("two") + string_field("three") + string_field("four"));
    tracker_device_info info{};
    ASSERT_EQ(tracker_get_device_info(f.tracker, &info), TRACKER_ERROR_NO_ERROR);
    EXPECT_STREQ(info.generation, "three");
    f.peer->send(gaze_frame(1) + notification_frame(3110, u32f(1)) + gaze_frame(2));
    ASSERT_TRUE(f.poll_until([&] { return f.gazes.size() == 2 && f.notifications.size() == 1; }));
    EXPECT_EQ(f.gazes[1].timestamp_us, 2);
    for (std::size_t cut : {7u, 13u, 25u}) {
        f.peer->set_chunk_bytes(cut);
        ASSERT_EQ(tracker_get_device_info(f.tracker, &info), TRACKER_ERROR_NO_ERROR);
        EXPECT_STREQ(info.identity_4, "four");
    }
}

INSTANTIATE_TEST_SUITE_P(Carriers, TrackerCut, testing::Values(tracker_carrier::pipe, tracker_carrier::tcp));

TEST(TrackerVanish, AVanishedTrackerFailsRequestsAndPollsUntilAReconnect) {
    for (tracker_carrier carrier : {tracker_carrier::pipe, tracker_carrier::tcp}) {
        client_fixture f(carrier);
        ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
        f.peer->vanish();
        std::this_thread::sleep_for(50ms);
        f.log.clear();
        EXPECT_EQ(tracker_calibration_start(f.tracker), TRACKER_ERROR_CONNECTION_FAILED);
        EXPECT_GE(f.log.count_containing("TRACKER_ERROR_CONNECTION_FAILED"), 1u);
        EXPECT_EQ(tracker_reconnect(f.tracker, &f), TRACKER_ERROR_NO_ERROR);
        EXPECT_EQ(tracker_calibration_start(f.tracker), TRACKER_ERROR_NO_ERROR);
        EXPECT_EQ(f.peer->connections(), 2u);
    }
}

TEST(TrackerVanish, AReconnectInTheMiddleOfALargeFrameGivesItsBufferBack) {
    client_fixture f;
    ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    const bytes large = stream_frame(6000, {column(1, blob_field(bytes(100000, 3)))});
    f.peer->send(large);
    ASSERT_TRUE(f.poll_until([&] { return f.customs.size() == 1; }));
    const uint64_t after_first = f.allocator.requests();
    // Half a frame, then the connection goes.
    f.peer->send(bytes(large.begin(), large.begin() + 50000));
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(tracker_process_data(f.tracker), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(tracker_reconnect(f.tracker, &f), TRACKER_ERROR_NO_ERROR);
    f.peer->send(large);
    ASSERT_TRUE(f.poll_until([&] { return f.customs.size() == 2; }));
    EXPECT_EQ(f.allocator.requests(), after_first); // the cached buffer served again
    EXPECT_EQ(f.blocks.back(), bytes(100000, 3));
}

TEST(TrackerVanish, LargeFramesShareOneCachedBuffer) {
    client_fixture f;
    ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    const auto custom = [](std::size_t n) { return stream_frame(6000, {column(1, blob_field(bytes(n, 1)))}); };
    const uint64_t before = f.allocator.requests();
    f.peer->send(custom(100000) + custom(60000));
    ASSERT_TRUE(f.poll_until([&] { return f.customs.size() == 2; }));
    EXPECT_EQ(f.allocator.requests(), before + 1);
    f.peer->send(custom(200000));
    ASSERT_TRUE(f.poll_until([&] { return f.customs.size() == 3; }));
    EXPECT_EQ(f.allocator.requests(), before + 2);
    f.peer->send(custom(200000));
    ASSERT_TRUE(f.poll_until([&] { return f.customs.size() == 4; }));
    EXPECT_EQ(f.allocator.requests(), before + 2); // the larger buffer is the cached one now
}

} // namespace
