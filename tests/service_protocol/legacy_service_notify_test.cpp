/*
 * Tests how the client receives notifications. A test has the simulated endpoint push or stream
 * them, polls the client, and looks in the fixture's deliveries for what reached the callbacks.
 * The wait handle is tested too: one thread at a time holds it, and polls on other threads read
 * nothing meanwhile. The remaining tests cut the connection or run requests, reconnects and polls
 * side by side, and check that what was started is restored and that neither side disturbs the
 * other.
 */
#include <atomic>
#include <cstring>
#include <thread>

#include "legacy_service_fixture.h"

namespace {

using kinds = std::vector<onsp_message_kind>;

// Builds a notification that the client hands to the head pose callback. The fields checked after
// delivery differ from their neighbours, so a mix-up would show, and 1.5 and -0.25 are exact in
// binary, so they can be compared with EXPECT_EQ.
sim_services_notification head_pose(uint64_t timestamp) {
    sim_services_notification n;
    n.member = 8;
    n.head_pose.timestamp = timestamp;
    n.head_pose.position[0] = 1.5f;
    n.head_pose.rotation[2] = -0.25f;
    n.head_pose.position_validity = 1;
    n.head_pose.rotation_validity[0] = 0;
    n.head_pose.rotation_validity[1] = 1;
    n.head_pose.rotation_validity[2] = 1;
    return n;
}

TEST_F(legacy_service_test, a_head_pose_reaches_the_callback_with_the_polls_user) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    // The timestamp needs more than 32 bits: cut to its low half it would arrive as 2.
    sim_services_push(endpoint_.get(), head_pose((uint64_t{1} << 32) + 2));
    EXPECT_EQ(poll_until([&] { return deliveries_.head_pose_count() > 0; }), LEGACY_SERVICE_OK);
    ASSERT_EQ(deliveries_.head_poses.size(), 1u);
    const onsp_head_pose& got = deliveries_.head_poses[0];
    EXPECT_EQ(got.timestamp, (uint64_t{1} << 32) + 2);
    EXPECT_EQ(got.position[0], 1.5f);
    EXPECT_EQ(got.rotation[2], -0.25f);
    EXPECT_EQ(got.rotation_validity[0], 0u);
    EXPECT_EQ(deliveries_.users[0], &deliveries_);
}

TEST_F(legacy_service_test, a_device_list_change_reaches_its_callback) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    sim_services_notification n;
    n.member = 37;
    // The two halves are 5 and 6, so a half that is lost or swapped with the other changes the
    // value.
    n.device_change.value = 0x0000000500000006;
    std::strcpy(n.device_change.name, "tracker-7");
    n.device_change.change = 9; // read as 2
    n.device_change.state = 3;
    sim_services_push(endpoint_.get(), n);
    EXPECT_EQ(poll_until([&] { return !deliveries_.changes.empty(); }), LEGACY_SERVICE_OK);
    ASSERT_EQ(deliveries_.changes.size(), 1u);
    EXPECT_EQ(deliveries_.changes[0].value, 0x0000000500000006u);
    EXPECT_STREQ(deliveries_.changes[0].name, "tracker-7");
    EXPECT_EQ(deliveries_.changes[0].change, 2u);
    EXPECT_EQ(deliveries_.changes[0].state, 3u);
}

TEST_F(legacy_service_test, notifications_of_other_kinds_are_reported_and_the_rest_still_handled) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    const struct {
        uint32_t member;
        // The first two are turned down as the wrong kind, the last as not supported; the client
        // tells these apart.
        legacy_service_result result;
    } cases[] = {{3, LEGACY_SERVICE_WRONG_KIND}, {5, LEGACY_SERVICE_WRONG_KIND}, {1, LEGACY_SERVICE_NOT_SUPPORTED}};
    for (const auto& c : cases) {
        const size_t before = deliveries_.head_pose_count();
        sim_services_notification odd;
        odd.member = c.member;
        sim_services_push(endpoint_.get(), odd);
        sim_services_push(endpoint_.get(), head_pose(7));
        // poll_until would stop at the first failing poll, so the loop is written out here. It
        // remembers the error, which later good polls do not erase, and goes on until the head
        // pose behind the odd notification has arrived.
        legacy_service_result seen = LEGACY_SERVICE_OK;
        for (int i = 0; i < 200 && deliveries_.head_pose_count() == before; ++i) {
            transport_waitable* w = transport_get_waitable(client_->notification_channel);
            (void)transport_wait_any(&w, 1, 10000, nullptr);
            const legacy_service_result polled = legacy_service_poll(client_.get(), &deliveries_);
            if (polled != LEGACY_SERVICE_OK) seen = polled;
        }
        EXPECT_EQ(seen, c.result) << c.member;
        EXPECT_EQ(deliveries_.head_pose_count(), before + 1) << c.member;
    }
}

TEST_F(legacy_service_test, a_notification_cut_between_reads_completes_at_a_later_poll) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    // Each offset cuts the notification at another place, and doubles as the timestamp. The rest
    // follows after 100 ms, far longer than the 10 ms poll_until waits between polls, so some
    // polls meet an unfinished notification. They must return OK, since an error would end
    // poll_until early.
    for (uint32_t at : {5u, 12u, 20u}) {
        const size_t before = deliveries_.head_pose_count();
        sim_services_notification n = head_pose(at);
        n.split_at = at;
        n.split_delay_ms = 100;
        sim_services_push(endpoint_.get(), n);
        EXPECT_EQ(poll_until([&] { return deliveries_.head_pose_count() > before; }), LEGACY_SERVICE_OK) << at;
        EXPECT_EQ(deliveries_.head_pose_count(), before + 1) << at;
    }
}

TEST_F(legacy_service_test, head_poses_flow_at_the_endpoints_rate_once_started) {
    sim_services_config config;
    config.head_pose_interval_ms = 5;
    start_endpoint(config);
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    ASSERT_EQ(legacy_service_headpose_start(client_.get()), LEGACY_SERVICE_OK);
    EXPECT_EQ(client_->headpose_started, 1);
    // At one pose every 5 ms, five take some 25 ms, well within the two seconds or so that
    // poll_until allows.
    EXPECT_EQ(poll_until([&] { return deliveries_.head_pose_count() >= 5; }), LEGACY_SERVICE_OK);
    // The count is looked at only between polls, so it may pass five if one poll delivers several.
    EXPECT_GE(deliveries_.head_pose_count(), 5u);
    ASSERT_EQ(legacy_service_headpose_stop(client_.get()), LEGACY_SERVICE_OK);
    EXPECT_EQ(client_->headpose_started, 0);
}

TEST_F(legacy_service_test, while_one_thread_holds_the_wait_handle_polls_elsewhere_read_nothing) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    // Keeps the two threads in step: at 1 the holder has the handle and a pose is ready, at 2 the
    // test's thread has made its checks, at 3 the handle has been given back.
    std::atomic<int> stage{0};
    std::thread holder([&] {
        transport_waitable* w = legacy_service_acquire_wait_handle(client_.get());
        EXPECT_NE(w, nullptr);
        // Taken again by its holder, the handle is still given back with one release.
        EXPECT_NE(legacy_service_acquire_wait_handle(client_.get()), nullptr);
        // Waits up to two seconds for the pose pushed below. Its success shows that there is
        // something to read, so a poll that then delivers nothing is held off by the handle and
        // not by a quiet channel.
        EXPECT_EQ(transport_wait_any(&w, 1, 2000000, nullptr), TRANSPORT_ERROR_NO_ERROR);
        stage = 1;
        while (stage != 2) std::this_thread::yield();
        legacy_service_release_wait_handle(client_.get());
        stage = 3;
    });
    sim_services_push(endpoint_.get(), head_pose(1));
    while (stage != 1) std::this_thread::yield();
    EXPECT_EQ(legacy_service_acquire_wait_handle(client_.get()), nullptr);
    // A release from a thread that holds nothing must leave the holder's hold, and its release, alone.
    legacy_service_release_wait_handle(client_.get());
    EXPECT_EQ(legacy_service_acquire_wait_handle(client_.get()), nullptr);
    // Finding the handle held elsewhere is no error. The poll returns OK and leaves the pose in
    // the channel, from where it is delivered at the end of the test.
    EXPECT_EQ(legacy_service_poll(client_.get(), &deliveries_), LEGACY_SERVICE_OK);
    EXPECT_EQ(deliveries_.head_pose_count(), 0u);
    stage = 2;
    while (stage != 3) std::this_thread::yield();
    holder.join();
    // The holder has been joined, so its last write to this field is visible and no other can
    // follow.
    EXPECT_EQ(client_->notification_wait_held, 0);
    // The holder acquired twice and released once. Had the second acquire counted as a hold of its
    // own, this thread would get null here.
    ASSERT_NE(legacy_service_acquire_wait_handle(client_.get()), nullptr);
    legacy_service_release_wait_handle(client_.get());
    EXPECT_EQ(poll_until([&] { return deliveries_.head_pose_count() > 0; }), LEGACY_SERVICE_OK);
    EXPECT_EQ(deliveries_.head_pose_count(), 1u);
}

TEST_F(legacy_service_test, a_lost_endpoint_is_reported_and_reconnecting_restores_what_was_started) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    ASSERT_EQ(legacy_service_headpose_start(client_.get()), LEGACY_SERVICE_OK);
    ASSERT_EQ(legacy_service_request_device_list_changes_start(client_.get()), LEGACY_SERVICE_OK);

    sim_services_drop_clients(endpoint_.get());
    // The condition never holds, so only a failing poll ends the loop early. If the loss went
    // unnoticed, all 200 rounds would pass and the result would be OK.
    EXPECT_EQ(poll_until([] { return false; }), LEGACY_SERVICE_CONNECTION_FAILED);
    EXPECT_EQ(legacy_service_send_statistics(client_.get(), "k", "v"), LEGACY_SERVICE_CONNECTION_FAILED);

    ASSERT_EQ(legacy_service_reconnect(client_.get()), LEGACY_SERVICE_OK);
    // The endpoint's record runs across both connections: the first three requests are the test's
    // own, the last three come from the reconnect, which introduces the client again and then
    // repeats both starts.
    EXPECT_EQ(request_kinds(),
              (kinds{ONSP_MESSAGE_INITIALIZE, ONSP_MESSAGE_HEAD_POSE_START, ONSP_MESSAGE_DEVICE_LIST_CHANGES_START,
                     ONSP_MESSAGE_INITIALIZE, ONSP_MESSAGE_HEAD_POSE_START, ONSP_MESSAGE_DEVICE_LIST_CHANGES_START}));
    sim_services_push(endpoint_.get(), head_pose(3));
    EXPECT_EQ(poll_until([&] { return deliveries_.head_pose_count() > 0; }), LEGACY_SERVICE_OK);
    EXPECT_EQ(deliveries_.head_pose_count(), 1u);
}

TEST_F(legacy_service_test, reconnecting_while_the_endpoint_is_away_fails_until_it_returns) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    ASSERT_EQ(legacy_service_headpose_start(client_.get()), LEGACY_SERVICE_OK);
    // Takes the whole endpoint away, where sim_services_drop_clients only cuts its connections, so
    // a reconnect has nothing to reach.
    endpoint_.reset();
    // A stop that fails leaves the head pose counted as started, which is why the successful
    // reconnect below sends a head pose start.
    EXPECT_EQ(legacy_service_headpose_stop(client_.get()), LEGACY_SERVICE_CONNECTION_FAILED);
    EXPECT_EQ(legacy_service_reconnect(client_.get()), LEGACY_SERVICE_CONNECTION_FAILED);
    EXPECT_EQ(legacy_service_poll(client_.get(), &deliveries_), LEGACY_SERVICE_CONNECTION_FAILED);
    EXPECT_EQ(legacy_service_headpose_stop(client_.get()), LEGACY_SERVICE_CONNECTION_FAILED) << "without a channel";

    start_endpoint();
    ASSERT_EQ(legacy_service_reconnect(client_.get()), LEGACY_SERVICE_OK);
    // This is the new endpoint's record, so it holds only what the reconnect sent.
    EXPECT_EQ(request_kinds(), (kinds{ONSP_MESSAGE_INITIALIZE, ONSP_MESSAGE_HEAD_POSE_START}));
    // A restart that fails fails the reconnect.
    sim_services_plan refused;
    refused.status = 7;
    sim_services_set_plan(endpoint_.get(), ONSP_MESSAGE_HEAD_POSE_START, refused);
    // Called directly, a start answered with status 7 gives LEGACY_SERVICE_OPERATION_FAILED;
    // through the reconnect it comes out as a failed connection.
    EXPECT_EQ(legacy_service_reconnect(client_.get()), LEGACY_SERVICE_CONNECTION_FAILED);
}

TEST_F(legacy_service_test, without_a_notification_channel_no_wait_handle_is_held) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    endpoint_.reset();
    ASSERT_EQ(legacy_service_reconnect(client_.get()), LEGACY_SERVICE_CONNECTION_FAILED);
    ASSERT_EQ(client_->notification_channel, nullptr);
    EXPECT_EQ(legacy_service_acquire_wait_handle(client_.get()), nullptr);
    EXPECT_EQ(client_->notification_wait_held, 0);
    // A caller that trusts the NULL releases nothing; no other thread may find the mutex taken.
    std::thread other([&] {
        // Tried from a second thread, since a hold left behind on the test's own thread might not
        // show when that same thread tries the mutex again.
        EXPECT_EQ(sif_mutex_try_lock(client_->notification_mutex), 1);
        sif_mutex_unlock(client_->notification_mutex);
    });
    other.join();
}

// ThreadSanitizer is the witness here: it reports a mutex destroyed while locked.
TEST_F(legacy_service_test, destroying_on_the_thread_that_holds_the_wait_handle_gives_it_back) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    ASSERT_NE(legacy_service_acquire_wait_handle(client_.get()), nullptr);
    ASSERT_NE(legacy_service_acquire_wait_handle(client_.get()), nullptr) << "taken again, still one hold";
    legacy_service_destroy(client_.get());
    // Keeps TearDown from destroying the client a second time. The struct itself still belongs to
    // client_, so its field can be read below.
    client_created_ = false;
    EXPECT_EQ(client_->notification_wait_held, 0);
}

// What the endpoint offers is asked without a lock while a reconnect replaces it; ThreadSanitizer watches the pair.
TEST_F(legacy_service_test, capabilities_read_beside_reconnects_are_read_whole) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    std::atomic<bool> done{false};
    std::thread reader([&] {
        // The answers are dropped, because while reconnects are running no particular value is
        // expected. A definite one is checked after the last reconnect.
        while (!done) {
            for (int32_t i = 0; i < static_cast<int32_t>(legacy_service_capability_count); ++i) {
                (void)legacy_service_has_capability(client_.get(), i);
            }
        }
    });
    for (int i = 0; i < 5; ++i) EXPECT_EQ(legacy_service_reconnect(client_.get()), LEGACY_SERVICE_OK);
    done = true;
    reader.join();
    EXPECT_EQ(legacy_service_has_capability(client_.get(), LEGACY_SERVICE_CAPABILITY_HEAD_POSE), 1);
}

TEST_F(legacy_service_test, requests_and_polls_on_two_threads_keep_to_their_own_channels) {
    sim_services_config config;
    config.head_pose_interval_ms = 2;
    start_endpoint(config);
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    std::atomic<bool> stop{false};
    std::atomic<int> poll_failures{0};
    std::thread poller([&] {
        while (!stop) {
            transport_waitable* w = legacy_service_acquire_wait_handle(client_.get());
            if (w != nullptr) {
                (void)transport_wait_any(&w, 1, 5000, nullptr);
                legacy_service_release_wait_handle(client_.get());
            }
            // Polls in every round, whether or not the handle was free, and only counts the
            // failures; the count is checked once the thread has been joined.
            if (legacy_service_poll(client_.get(), &deliveries_) != LEGACY_SERVICE_OK) ++poll_failures;
        }
    });
    const uint32_t streams[] = {1, 2};
    // Sends sixty requests in all while poses arrive every 2 ms. If the poller took a reply from
    // the request channel, the request waiting for it would go without its answer and fail.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(legacy_service_headpose_start(client_.get()), LEGACY_SERVICE_OK);
        EXPECT_EQ(legacy_service_notify_stream_status(client_.get(), streams, 2, nullptr, 0), LEGACY_SERVICE_OK);
        EXPECT_EQ(legacy_service_headpose_stop(client_.get()), LEGACY_SERVICE_OK);
    }
    stop = true;
    poller.join();
    EXPECT_EQ(poll_failures, 0);
}

} // namespace

TEST_F(legacy_service_test, a_wait_that_found_the_channel_quiet_spares_one_poll_and_nothing_is_lost) {
    start_endpoint();
    ASSERT_EQ(create_client(), LEGACY_SERVICE_OK);
    for (const bool quiet : {true, false}) {
        SCOPED_TRACE(quiet);
        const size_t before = deliveries_.head_pose_count();
        ASSERT_NE(legacy_service_acquire_wait_handle(client_.get()), nullptr);
        // Passing true says that the wait found nothing, and the next poll then reads nothing,
        // even though a pose has come in since. With false the next poll reads as usual.
        legacy_service_release_wait_handle(client_.get(), quiet);
        // What arrives after such a wait keeps the channel ready for the next one.
        sim_services_push(endpoint_.get(), head_pose(before + 1));
        transport_waitable* w = transport_get_waitable(client_->notification_channel);
        // Makes sure the pose has arrived before the poll, so that an unchanged count means a
        // spared poll and not a pose still on its way.
        ASSERT_EQ(transport_wait_any(&w, 1, 2000000, nullptr), TRANSPORT_ERROR_NO_ERROR);
        EXPECT_EQ(legacy_service_poll(client_.get(), &deliveries_), LEGACY_SERVICE_OK);
        // In the first round the count is 0, stays 0 after this poll and reaches 1 through
        // poll_until. In the second it starts at 1 and this poll already brings it to 2, so
        // poll_until has nothing left to do.
        EXPECT_EQ(deliveries_.head_pose_count(), quiet ? before : before + 1);
        EXPECT_EQ(poll_until([&] { return deliveries_.head_pose_count() > before; }), LEGACY_SERVICE_OK);
        EXPECT_EQ(deliveries_.head_pose_count(), before + 1);
    }
}
