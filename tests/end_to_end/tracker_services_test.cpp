// A legacy tracker's device beside this computer's local services endpoint: head pose comes from the endpoint,
// display information and usage statistics go through it, the module tells it which streams run, and the device
// survives the endpoint going away and coming back.

#include <zorva/zorva_internal.h>
#include <zorva/zorva_streams.h>

#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "tracker_fixture.h"

namespace {

using tracker_services = tracker_device_with_services;

// A head pose as the endpoint sends it, stamped on the tracker's clock like the tracker's own samples.
sim_services_notification head_pose_at(int64_t timestamp_us) {
    sim_services_notification n;
    // The caller gives signed microseconds on the tracker's clock, and the notification's field is
    // unsigned, so the value must not be negative.
    n.head_pose.timestamp = static_cast<uint64_t>(timestamp_us);
    n.head_pose.position[0] = 10;
    n.head_pose.position[1] = 180;
    n.head_pose.position[2] = 600;
    // A quarter, a half and an eighth are exact in binary floating point, so a test can compare
    // them with EXPECT_EQ after they have travelled.
    n.head_pose.rotation[0] = 0.25F;
    n.head_pose.rotation[1] = -0.5F;
    n.head_pose.rotation[2] = 0.125F;
    n.head_pose.position_validity = 1;
    n.head_pose.rotation_validity[0] = 1;
    // The middle axis differs from its neighbours, so flags that were shifted or copied from one
    // axis to all would be noticed.
    n.head_pose.rotation_validity[1] = 0;
    n.head_pose.rotation_validity[2] = 1;
    return n;
}

// The stream ids of every status report the endpoint received, began or ended, in order.
std::vector<std::vector<uint32_t>> status_reports(const std::vector<sim_services_request>& reports, bool began) {
    // Each report gives one entry, even when its list is empty. The results for began and for
    // ended therefore have the same length, and entry i of both describes the same report.
    std::vector<std::vector<uint32_t>> out;
    for (const sim_services_request& r : reports) out.push_back(began ? r.began : r.ended);
    return out;
}

// The endpoint's numbers for the streams these tests run.
constexpr uint32_t status_gaze_point = 1;
constexpr uint32_t status_gaze_raw = 6;
constexpr uint32_t status_head_pose = 13;

TEST_P(tracker_services, HeadPoseFromTheEndpointArrivesOnThePcClockWithItsRotation) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    // Without a recorded exchange the offset may still be 0, and the poses would then be an hour
    // away from the times expected below.
    ASSERT_TRUE(clock_exchange_recorded());
    uint32_t supported = 0;
    ASSERT_EQ(zorva_stream_supported(device, ZORVA_STREAM_HEAD_POSE, &supported), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(supported, 1u);
    received<zorva_head_pose_t> poses;
    ASSERT_EQ(zorva_head_pose_subscribe(device, &received<zorva_head_pose_t>::callback, &poses), ZORVA_ERROR_NO_ERROR);
    // The start request has reached the endpoint by the time the subscribe returns, so it can be
    // counted without processing anything.
    EXPECT_EQ(services_requests(ONSP_MESSAGE_HEAD_POSE_START).size(), 1u);
    // The two clocks are read one right after the other, so they stand for the same moment. Time
    // lost between the two readings uses up part of the 3000 us that the comparison allows.
    const int64_t tracker_now_us = sim_tracker_clock_us(tracker);
    int64_t now_us = 0;
    ASSERT_EQ(zorva_system_clock(api, &now_us), ZORVA_ERROR_NO_ERROR);
    sim_services_push(services.get(), head_pose_at(tracker_now_us - 2000));
    sim_services_push(services.get(), head_pose_at(tracker_now_us - 1000));
    EXPECT_EQ(process_until([&] { return poses.records.size() >= 2; }), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(poses.records.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        // The first pose is expected at now_us - 2000 and the second at now_us - 1000, matching
        // how they were stamped before the push. An offset left out or applied twice would miss by
        // an hour.
        const zorva_head_pose_t& pose = poses.records[i];
        // Moved onto this computer's clock once, by the same offset as the tracker's samples.
        EXPECT_NEAR(static_cast<double>(pose.timestamp_us), static_cast<double>(now_us - 2000 + 1000 * int64_t(i)),
                    static_cast<double>(tracker_offset_tolerance_us))
            << i;
        EXPECT_EQ(pose.position_validity, ZORVA_VALIDITY_VALID);
        // Moved into the display's frame, which is tilted about the x axis only.
        EXPECT_NEAR(pose.position[0], 10.0F, 1e-3F);
        // A tilt about x leaves x alone but mixes y and z, so a depth other than 600 shows that
        // the position was really transformed.
        EXPECT_NE(pose.position[2], 600.0F);
        // The rotation passes through unchanged, hence the exact comparison. The middle angle is
        // left out because the pose marks it invalid.
        EXPECT_EQ(pose.rotation[0], 0.25F);
        EXPECT_EQ(pose.rotation[2], 0.125F);
        EXPECT_EQ(pose.rotation_validity[0], ZORVA_VALIDITY_VALID);
        EXPECT_EQ(pose.rotation_validity[1], ZORVA_VALIDITY_INVALID);
    }
    // The poses lie 1000 us apart, less than the tolerance above, so the comparisons with now_us
    // alone would not prove their order.
    EXPECT_LT(poses.records[0].timestamp_us, poses.records[1].timestamp_us);
    ASSERT_EQ(zorva_head_pose_unsubscribe(device), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(services_requests(ONSP_MESSAGE_HEAD_POSE_STOP).size(), 1u);
    // The first call removed the subscription, so a repeated one is an error and not a silent
    // success.
    EXPECT_EQ(zorva_head_pose_unsubscribe(device), ZORVA_ERROR_NOT_SUBSCRIBED);
}

TEST_P(tracker_services, AnEndpointWithoutHeadPoseOffersNone) {
    services_config.initialize_flags[1] = 0;
    // SetUp has already started the endpoint with the earlier settings, so the changed ones must
    // be handed to it, and before the device connects to it.
    sim_services_set_config(services.get(), services_config);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    // The start value is neither 0 nor 1, so a call that reports success without writing its
    // answer fails the check.
    uint32_t supported = 9;
    ASSERT_EQ(zorva_stream_supported(device, ZORVA_STREAM_HEAD_POSE, &supported), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(supported, 0u);
    EXPECT_EQ(zorva_head_pose_subscribe(
                  device, [](const zorva_head_pose_t*, void*) {}, nullptr),
              ZORVA_ERROR_NOT_SUPPORTED);
    // The refusal is made in the library: the endpoint gets no start request at all.
    EXPECT_TRUE(services_requests(ONSP_MESSAGE_HEAD_POSE_START).empty());
}

TEST_P(tracker_services, DisplayInformationIsTheEndpointsAnswer) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    const struct {
        const char* answer;
        sim_services_plan plan;
        zorva_error_t expected;
    } cases[] = {
        // The simulated monitor is on no display of this computer.
        {"a monitor no display has", {}, ZORVA_ERROR_NOT_AVAILABLE},
        {"not supported", {SIM_SERVICES_NOT_SUPPORTED}, ZORVA_ERROR_NOT_SUPPORTED},
        {"operation failed", {SIM_SERVICES_ANSWER, ONSP_STATUS_OPERATION_FAILED}, ZORVA_ERROR_OPERATION_FAILED},
        {"a reply for another request", {SIM_SERVICES_OTHER_ID, 0, 0, 0, 0, 5}, ZORVA_ERROR_CONNECTION_FAILED},
    };
    // All cases share one device. The mismatched reply, which counts as a failed connection, comes
    // last, so no other case depends on the state it leaves.
    for (const auto& c : cases) {
        sim_services_set_plan(services.get(), ONSP_MESSAGE_GET_DISPLAY_INFO, c.plan, 1);
        // Requests add up over the cases, so each case compares with the count just before its
        // call. One more means that the library asked once and did not repeat the request after a
        // bad answer.
        const std::size_t asked = services_requests(ONSP_MESSAGE_GET_DISPLAY_INFO).size();
        zorva_display_info_t info{};
        info.value_2 = 77;
        EXPECT_EQ(zorva_get_display_info(device, &info), c.expected) << c.answer;
        EXPECT_EQ(info.value_2, 77u) << c.answer << ": nothing written on failure";
        EXPECT_EQ(services_requests(ONSP_MESSAGE_GET_DISPLAY_INFO).size(), asked + 1) << c.answer;
    }
    zorva_display_info_t info{};
    // Display information can only be read on this device: setting it is refused even with the
    // endpoint running.
    EXPECT_EQ(zorva_set_display_info(device, &info), ZORVA_ERROR_NOT_SUPPORTED);
}

TEST_P(tracker_services, DisplayInformationNamesTheAdapterOfTheEndpointsMonitor) {
    // The endpoint names a monitor by the system's id in lower case, with '\' for '#'.
    struct first_monitor {
        std::string adapter, id;
    } found;
    // Each call overwrites the adapter and appends to the id, so the two belong together only if
    // the listing ends at the first monitor with an id.
    const plat_display_fn take_first = [](const plat_display* adapter, const plat_display* monitor, void* user) {
        auto* f = static_cast<first_monitor*>(user);
        f->adapter = adapter->device_name;
        for (const char* c = monitor->device_id; *c != '\0'; ++c) {
            // For example, "DISPLAY#ABC1#4" becomes "display\abc1\4". The cast to unsigned char is
            // needed because std::tolower is undefined for negative values other than EOF.
            f->id += *c == '#' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        }
        // True only as long as no id has been collected. A further call after that would append a
        // second monitor's id to the first.
        return f->id.empty();
    };
    if (!plat_display_list(take_first, &found) || found.id.empty()) GTEST_SKIP() << "this computer lists no monitor";
    services_config.monitor_id = found.id;
    services_config.display_value_2 = 1920;
    services_config.display_value_3 = 3;
    sim_services_set_config(services.get(), services_config);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    zorva_display_info_t info{};
    ASSERT_EQ(zorva_get_display_info(device, &info), ZORVA_ERROR_NO_ERROR);
    // The test configures a monitor id but no adapter name, so the adapter has to be found by
    // looking that id up among this computer's displays.
    EXPECT_EQ(info.adapter_name, found.adapter);
    EXPECT_EQ(info.value_2, 1920u);
    EXPECT_EQ(info.value_3, 3u);
}

TEST_P(tracker_services, StatisticsAndStreamStatusReachTheEndpoint) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_send_statistics(device, "ondrel.usages.client.test", "42"), ZORVA_ERROR_NO_ERROR);
    const std::vector<sim_services_request> statistics = services_requests(ONSP_MESSAGE_SEND_STATISTICS);
    ASSERT_EQ(statistics.size(), 1u);
    EXPECT_EQ(statistics[0].key, "ondrel.usages.client.test");
    EXPECT_EQ(statistics[0].value, "42");
    // 256 characters, not counting the terminating zero, are too many for a name and for a value.
    // Each call below has just one argument of that length, so each limit is checked by itself.
    const std::string too_long(256, 'n');
    EXPECT_EQ(zorva_send_statistics(device, too_long.c_str(), "1"), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(zorva_send_statistics(device, "name", too_long.c_str()), ZORVA_ERROR_INVALID_PARAMETER);
    // Still the one request from before: the long strings were turned down before anything was
    // sent.
    EXPECT_EQ(services_requests(ONSP_MESSAGE_SEND_STATISTICS).size(), 1u);

    gaze_subscribers gaze;
    subscribe_gaze(gaze);
    ASSERT_EQ(zorva_gaze_point_unsubscribe(device), ZORVA_ERROR_NO_ERROR);
    // The gaze point reports its start and its end; raw gaze is listed only in a full report.
    const std::vector<sim_services_request> reports = services_requests(ONSP_MESSAGE_NOTIFY_STREAM_STATUS);
    // Two reports are expected: the first begins stream 1 and ends nothing, the second begins
    // nothing and ends stream 1. A report of raw gaze's own would add a third entry to both lists.
    EXPECT_EQ(status_reports(reports, true), (std::vector<std::vector<uint32_t>>{{status_gaze_point}, {}}));
    EXPECT_EQ(status_reports(reports, false), (std::vector<std::vector<uint32_t>>{{}, {status_gaze_point}}));
}

TEST_P(tracker_services, AnEndpointThatTakesNoStatisticsRefusesThem) {
    // With this entry at 0 the library refuses statistics by itself, so the request count below
    // stays at none.
    services_config.initialize_flags[13] = 0;
    sim_services_set_config(services.get(), services_config);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(zorva_send_statistics(device, "name", "value"), ZORVA_ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(services_requests(ONSP_MESSAGE_SEND_STATISTICS).empty());
}

TEST_P(tracker_services, AnEndpointThatCameBackServesHeadPoseAgainAfterReconnecting) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    received<zorva_head_pose_t> poses;
    // The subscriptions are made once, before the outage. Nothing below subscribes again, so
    // whatever arrives at the end shows that the device kept them.
    ASSERT_EQ(zorva_head_pose_subscribe(device, &received<zorva_head_pose_t>::callback, &poses), ZORVA_ERROR_NO_ERROR);
    gaze_subscribers gaze;
    subscribe_gaze(gaze);

    // Resetting the pointer stops the endpoint and gives up its name, which start_services() needs
    // again below.
    services.reset();
    // The predicate never holds, so it is the lost connection that ends the processing.
    EXPECT_EQ(process_until([] { return false; }), ZORVA_ERROR_CONNECTION_FAILED);
    // No endpoint listens at this point. The failed attempt must leave the device able to
    // reconnect later, which the second attempt below relies on.
    EXPECT_EQ(zorva_device_reconnect(device), ZORVA_ERROR_CONNECTION_FAILED);
    zorva_display_info_t info{};
    EXPECT_NE(zorva_get_display_info(device, &info), ZORVA_ERROR_NO_ERROR);

    start_services();
    ASSERT_EQ(zorva_device_reconnect(device), ZORVA_ERROR_NO_ERROR);
    // The new endpoint hears of every stream that runs, and starts head pose again.
    // The new endpoint starts head pose again and hears of every stream that runs, in whatever reports.
    EXPECT_FALSE(services_requests(ONSP_MESSAGE_HEAD_POSE_START).empty());
    // Replaying the reports in order makes the result independent of how they are split: one
    // report of {1, 6, 13} and three reports of one stream each give the same set, and a stream
    // named twice does no harm.
    std::set<uint32_t> running;
    for (const sim_services_request& r : services_requests(ONSP_MESSAGE_NOTIFY_STREAM_STATUS)) {
        running.insert(r.began.begin(), r.began.end());
        for (const uint32_t id : r.ended) running.erase(id);
    }
    EXPECT_EQ(running, (std::set<uint32_t>{status_gaze_point, status_gaze_raw, status_head_pose}));
    const int64_t tracker_now_us = sim_tracker_clock_us(tracker);
    int64_t now_us = 0;
    ASSERT_EQ(zorva_system_clock(api, &now_us), ZORVA_ERROR_NO_ERROR);
    sim_services_push(services.get(), head_pose_at(tracker_now_us));
    sim_tracker_emit(tracker, TRACKER_STREAM_GAZE, 2);
    // Poses come from the endpoint and gaze from the tracker, so either may arrive first. The
    // processing goes on until both are there.
    EXPECT_EQ(process_until([&] { return !poses.records.empty() && gaze.hold(2); }), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(poses.records.size(), 1u);
    EXPECT_NEAR(static_cast<double>(poses.records[0].timestamp_us), static_cast<double>(now_us),
                static_cast<double>(tracker_offset_tolerance_us));
    EXPECT_EQ(gaze.points.records.size(), 2u);
    // Reconnecting leaves exactly one notification connection on the new endpoint, even after the
    // failed attempt.
    EXPECT_EQ(sim_services_notification_clients(services.get()), 1u);
}

ZORVA_TRACKER_ROADS(tracker_services);

} // namespace
