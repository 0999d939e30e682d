// A device on an external corlane service, from creation to reconnection, as an application sees it.

#include <zorva/zorva_advanced.h>
#include <zorva/zorva_streams.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "service_fixture.h"

namespace {

using corlane_sim::command;

// Collects what a subscription delivers so that a test can examine it after processing has
// returned. The user pointer must be the address of a received with the same Record as the
// callback, because the void pointer is cast back unchecked. Records are appended as copies, so
// the count also shows surplus deliveries. The object has to stay alive while deliveries to it are
// still being processed.
template <typename Record>
struct received {
    std::vector<Record> records;
    static void callback(const Record* record, void* user) { static_cast<received*>(user)->records.push_back(*record); }
};

// Expects delivered_us to be tracker_us plus tracker_lag_us, give or take offset_tolerance_us. The
// order of the arguments matters, since the difference is signed: a sample stamped 5000000 by the
// tracker must arrive as about 5000000 + tracker_lag_us.
void expect_on_pc_clock(int64_t delivered_us, int64_t tracker_us) {
    EXPECT_NEAR(static_cast<double>(delivered_us - tracker_us), static_cast<double>(tracker_lag_us),
                static_cast<double>(offset_tolerance_us));
}

// Builds a valid sample: the 1 between the time and the position is the validity that the
// application reads back.
clp_stream_record gaze_point_record(int64_t timestamp_us, float x, float y) {
    clp_stream_record record{};
    record.gaze_point = {timestamp_us, 1, {x, y}};
    return record;
}

TEST_F(external_device, GazePointsReachTheCallbackUnchangedOnThePcClock) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    received<zorva_gaze_point_t> gaze;
    ASSERT_EQ(zorva_gaze_point_subscribe(device, &received<zorva_gaze_point_t>::callback, &gaze), ZORVA_ERROR_NO_ERROR);
    // Subscribing sends one start request. The assertion also guards the index [0] in the next
    // statement, which would read past the end if nothing had been sent.
    ASSERT_EQ(sent(command(CLP_COMMAND_ENUM_STREAM_START)), 1u);
    EXPECT_EQ(service->requests(command(CLP_COMMAND_ENUM_STREAM_START))[0]->packet.record.command_request.stream,
              CLP_STREAM_ENUM_GAZE_POINT);

    // These coordinates have exact binary representations, so the checks below can compare floats
    // with EXPECT_EQ. The second sample lies outside 0 to 1 on both axes, so clamping on the way
    // to the application would show.
    ASSERT_TRUE(service->push_stream(CLP_STREAM_ENUM_GAZE_POINT, gaze_point_record(5000000, 0.25f, 0.75f)));
    ASSERT_TRUE(service->push_stream(CLP_STREAM_ENUM_GAZE_POINT, gaze_point_record(5016000, -1.5f, 2.0f)));
    // Waiting for at least two lets a surplus record end the wait as well; the exact count on the
    // next line then reports it.
    EXPECT_EQ(process_until([&] { return gaze.records.size() >= 2; }), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(gaze.records.size(), 2u);
    EXPECT_EQ(gaze.records[0].validity, 1u);
    EXPECT_EQ(gaze.records[0].position[0], 0.25f);
    EXPECT_EQ(gaze.records[0].position[1], 0.75f);
    expect_on_pc_clock(gaze.records[0].timestamp_us, 5000000);
    // The distance is compared without tolerance: 5016000 - 5000000 = 16000. That holds only if
    // both samples were shifted by the same clock offset, so an offset that changed between them
    // would fail here even while each time stayed within tolerance.
    EXPECT_EQ(gaze.records[1].timestamp_us - gaze.records[0].timestamp_us, 16000);
    EXPECT_EQ(gaze.records[1].position[0], -1.5f);

    // After the unsubscribe nothing more is delivered: a later sample of another stream marks the end.
    EXPECT_EQ(zorva_gaze_point_unsubscribe(device), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(zorva_gaze_point_unsubscribe(device), ZORVA_ERROR_NOT_SUBSCRIBED);
    received<zorva_eye_position_normalized_t> marker;
    ASSERT_EQ(
        zorva_eye_position_normalized_subscribe(device, &received<zorva_eye_position_normalized_t>::callback, &marker),
        ZORVA_ERROR_NO_ERROR);
    // The gaze sample has to be pushed before the marker. Once the marker has arrived, the earlier
    // sample has had its chance to be delivered, so an unchanged gaze count means it was dropped
    // and not merely late.
    ASSERT_TRUE(service->push_stream(CLP_STREAM_ENUM_GAZE_POINT, gaze_point_record(5032000, 0, 0)));
    clp_stream_record eyes{};
    eyes.eye_position_normalized = {5032000, 1, {0.1f, 0.2f, 0.3f}, 1, {0.4f, 0.5f, 0.6f}};
    ASSERT_TRUE(service->push_stream(CLP_STREAM_ENUM_EYE_POSITION_NORMALIZED, eyes));
    EXPECT_EQ(process_until([&] { return !marker.records.empty(); }), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(marker.records.size(), 1u);
    EXPECT_EQ(marker.records[0].right[2], 0.6f);
    EXPECT_EQ(gaze.records.size(), 2u);
}

TEST_F(external_device, GazeDataKeepsTheTrackersTimeBesideThePcTime) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    received<zorva_advanced_gaze_t> gaze;
    ASSERT_EQ(zorva_gaze_data_subscribe(device, &received<zorva_advanced_gaze_t>::callback, &gaze),
              ZORVA_ERROR_NO_ERROR);
    clp_stream_record record{};
    record.advanced_gaze.timestamp_us = 7000000;
    // The values run from 1 to 15 so that a swapped or shifted field shows up. The first six
    // floats share one validity but reach the application as two triples: 1 to 3 as the gaze
    // origin and 4 to 6 as the normalized eye position. Then come 7 to 9 for the 3D gaze point, 10
    // and 11 for the 2D one, 12 to 14 for the eyeball centre and 15 for the pupil diameter.
    record.advanced_gaze.left = {1, {1, 2, 3, 4, 5, 6}, 1, {7, 8, 9, 10, 11}, 1, {12, 13, 14}, 1, 15};
    record.advanced_gaze.right = {0, {}, 0, {}, 0, {}, 0, 0};
    ASSERT_TRUE(service->push_stream(CLP_STREAM_ENUM_ADVANCED_GAZE, record));
    EXPECT_EQ(process_until([&] { return !gaze.records.empty(); }), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(gaze.records.size(), 1u);
    const zorva_advanced_gaze_t& got = gaze.records[0];
    // The tracker's own time must come through exactly, while timestamp_us is the converted one
    // and is compared with a tolerance.
    EXPECT_EQ(got.tracker_timestamp_us, 7000000);
    expect_on_pc_clock(got.timestamp_us, 7000000);
    // The service sends a single flag for both triples, so the library has to copy it into two
    // fields: 1 sets both for the left eye, and 0 clears both for the right eye below.
    EXPECT_EQ(got.left.gaze_origin_validity, 1u);
    EXPECT_EQ(got.left.eye_position_normalized_validity, 1u);
    EXPECT_EQ(got.left.gaze_origin[2], 3.0f);
    EXPECT_EQ(got.left.eye_position_normalized[0], 4.0f);
    EXPECT_EQ(got.left.gaze_point_3d[0], 7.0f);
    EXPECT_EQ(got.left.gaze_point_2d[1], 11.0f);
    EXPECT_EQ(got.left.eyeball_center[2], 14.0f);
    EXPECT_EQ(got.left.pupil_diameter, 15.0f);
    EXPECT_EQ(got.right.gaze_origin_validity, 0u);
    EXPECT_EQ(got.right.eye_position_normalized_validity, 0u);
}

// Follows three subscriptions through a lost connection: two made before the loss and one made
// during it. A failed reconnection in between must not discard them, since the later successful
// one has to start all three.
TEST_F(external_device, ALostServiceFailsProcessingAndReconnectionRestoresEverySubscription) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    received<zorva_gaze_point_t> gaze;
    received<zorva_head_pose_t> head;
    ASSERT_EQ(zorva_gaze_point_subscribe(device, &received<zorva_gaze_point_t>::callback, &gaze), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_head_pose_subscribe(device, &received<zorva_head_pose_t>::callback, &head), ZORVA_ERROR_NO_ERROR);

    service->stop();
    // The predicate never holds, so the wait cannot end by success; the expected error has to come
    // from processing noticing the lost connection.
    EXPECT_EQ(process_until([] { return false; }), ZORVA_ERROR_CONNECTION_FAILED);
    // A subscription made while the service is away is kept, to be started on reconnection.
    received<zorva_gaze_origin_t> origin;
    EXPECT_EQ(zorva_gaze_origin_subscribe(device, &received<zorva_gaze_origin_t>::callback, &origin),
              ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(zorva_device_reconnect(device), ZORVA_ERROR_CONNECTION_FAILED);

    ASSERT_TRUE(service->start());
    // Start requests from before the loss may still be in the log. Taking their number first makes
    // the checks below look only at what the reconnection adds, and it serves as the index of the
    // first new request.
    const std::size_t starts_before = sent(command(CLP_COMMAND_ENUM_STREAM_START));
    ASSERT_EQ(zorva_device_reconnect(device), ZORVA_ERROR_NO_ERROR);
    const auto starts = service->requests(command(CLP_COMMAND_ENUM_STREAM_START));
    // Three new starts: gaze point and head pose from before the loss, and gaze origin from the
    // time without a service. A larger number would mean that a stream was started twice.
    ASSERT_EQ(starts.size(), starts_before + 3);
    // In slot order: head pose, gaze point, gaze origin.
    EXPECT_EQ(starts[starts_before]->packet.record.command_request.stream, CLP_STREAM_ENUM_HEADPOSE);
    EXPECT_EQ(starts[starts_before + 1]->packet.record.command_request.stream, CLP_STREAM_ENUM_GAZE_POINT);
    EXPECT_EQ(starts[starts_before + 2]->packet.record.command_request.stream, CLP_STREAM_ENUM_GAZE_ORIGIN);

    ASSERT_TRUE(service->push_stream(CLP_STREAM_ENUM_GAZE_POINT, gaze_point_record(9000000, 0.5f, 0.5f)));
    clp_stream_record pose{};
    // The position is marked invalid although it carries 1, 2, 3, and of the three rotation axes
    // only the middle one is valid. The application must therefore see a position of zeros and a
    // rotation whose element 1 is 5 and whose element 0 is 0 instead of 4.
    pose.headpose = {9000000, 0, {1, 2, 3}, {0, 1, 0}, {4, 5, 6}};
    ASSERT_TRUE(service->push_stream(CLP_STREAM_ENUM_HEADPOSE, pose));
    clp_stream_record eyes{};
    // Here the left eye is valid and the right one is not, so the left origin must arrive with its
    // values and the right validity must read 0.
    eyes.gaze_origin = {9000000, 1, {1, 2, 3}, 0, {4, 5, 6}};
    ASSERT_TRUE(service->push_stream(CLP_STREAM_ENUM_GAZE_ORIGIN, eyes));
    // The wait needs one record from each of the three subscriptions, so it also proves that the
    // restored streams reach their original callbacks and user pointers.
    EXPECT_EQ(process_until([&] { return !gaze.records.empty() && !head.records.empty() && !origin.records.empty(); }),
              ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(gaze.records.size(), 1u);
    expect_on_pc_clock(gaze.records[0].timestamp_us, 9000000);
    ASSERT_EQ(head.records.size(), 1u);
    // Only what is valid is delivered.
    EXPECT_EQ(head.records[0].position_validity, 0u);
    EXPECT_EQ(head.records[0].position[0], 0.0f);
    EXPECT_EQ(head.records[0].rotation_validity[1], 1u);
    EXPECT_EQ(head.records[0].rotation[0], 0.0f);
    EXPECT_EQ(head.records[0].rotation[1], 5.0f);
    ASSERT_EQ(origin.records.size(), 1u);
    EXPECT_EQ(origin.records[0].left[2], 3.0f);
    EXPECT_EQ(origin.records[0].right_validity, 0u);
}

// Calls back into the API from within a delivery and keeps the six results. The results are
// assigned, not appended, so a further delivery replaces them and the count stays at six. The
// device pointer must be set before the subscription is made, because the callback uses it at
// once.
struct reentry {
    zorva_device_t* device;
    std::vector<zorva_error_t> results;
    static void callback(const zorva_gaze_point_t*, void* user) {
        auto* self = static_cast<reentry*>(user);
        zorva_device_t* d = self->device;
        // The elements of a braced list are evaluated from left to right, so the destruction is
        // attempted before the wait. Both are meant to be refused, which is what keeps the device
        // usable for the call that follows and for the test afterwards.
        self->results = {zorva_gaze_point_unsubscribe(d), zorva_device_process_callbacks(d),
                         zorva_device_reconnect(d),       zorva_update_timesync(d),
                         zorva_device_destroy(d),         zorva_wait_for_callbacks(1, &self->device)};
    }
};

// Covers a service that answers a start with "already subscribed" during a reconnection. The
// library must count that as success, or the whole reconnection would fail over a stream that is
// in fact running.
TEST_F(external_device, AReconnectionTakesAStreamTheServiceStillHoldsAsStarted) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    received<zorva_gaze_point_t> gaze;
    ASSERT_EQ(zorva_gaze_point_subscribe(device, &received<zorva_gaze_point_t>::callback, &gaze), ZORVA_ERROR_NO_ERROR);
    service->stop();
    ASSERT_TRUE(service->start());
    corlane_sim::answer held;
    held.status = CLP_ERROR_ENUM_ALREADY_SUBSCRIBED;
    // The answer is scripted only now, after the original subscription has had its normal reply,
    // so it meets the start that the reconnection sends.
    service->script(command(CLP_COMMAND_ENUM_STREAM_START), held);
    const std::size_t starts = sent(command(CLP_COMMAND_ENUM_STREAM_START));
    ASSERT_EQ(zorva_device_reconnect(device), ZORVA_ERROR_NO_ERROR);
    // Exactly one more start: the refusal is accepted as it is and not answered with a retry.
    EXPECT_EQ(sent(command(CLP_COMMAND_ENUM_STREAM_START)), starts + 1);
    // A delivered sample proves that the stream is live on the application's side too, which the
    // return code of the reconnection alone would not show.
    ASSERT_TRUE(service->push_stream(CLP_STREAM_ENUM_GAZE_POINT, gaze_point_record(9000000, 0.5f, 0.25f)));
    EXPECT_EQ(process_until([&] { return !gaze.records.empty(); }), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(gaze.records.size(), 1u);
    EXPECT_EQ(gaze.records[0].position[1], 0.25f);
}

TEST_F(external_device, CallsFromInsideACallbackAreRefused) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    reentry inside{device, {}};
    ASSERT_EQ(zorva_gaze_point_subscribe(device, &reentry::callback, &inside), ZORVA_ERROR_NO_ERROR);
    ASSERT_TRUE(service->push_stream(CLP_STREAM_ENUM_GAZE_POINT, gaze_point_record(1, 0, 0)));
    EXPECT_EQ(process_until([&] { return !inside.results.empty(); }), ZORVA_ERROR_NO_ERROR);
    // One result for each call made in the callback; fewer would let the loop below pass without
    // having checked them all.
    ASSERT_EQ(inside.results.size(), 6u);
    for (const zorva_error_t result : inside.results) EXPECT_EQ(result, ZORVA_ERROR_CALLBACK_IN_PROGRESS);
    // The device survived and the subscription is still there.
    EXPECT_EQ(zorva_gaze_point_unsubscribe(device), ZORVA_ERROR_NO_ERROR);
}

TEST_F(external_device, UserPresenceGetsItsCurrentValueFirstThenEveryChange) {
    clp_property_value now{};
    // The value is a time followed by a status. Status 3 is the one that the application must see
    // as present. It is set before connecting so that it is already the current value when the
    // subscription is made.
    now.user_presence = {3000000, 3};
    service->set_property(CLP_PROPERTY_ENUM_USER_PRESENCE, now);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    // This subscription passes plain values instead of a pointer to a record, so the received
    // template does not fit and a collector of its own is needed.
    struct presence {
        std::vector<std::pair<uint32_t, int64_t>> seen;
        static void callback(uint32_t status, int64_t timestamp_us, void* user) {
            static_cast<presence*>(user)->seen.emplace_back(status, timestamp_us);
        }
    } got;
    ASSERT_EQ(zorva_user_presence_subscribe(device, &presence::callback, &got), ZORVA_ERROR_NO_ERROR);
    // A second subscription is refused even with the same callback and user pointer. It must not
    // add a second delivery either, which the exact count of two below confirms.
    EXPECT_EQ(zorva_user_presence_subscribe(device, &presence::callback, &got), ZORVA_ERROR_ALREADY_SUBSCRIBED);
    clp_property_value change{};
    change.user_presence = {3100000, 7}; // a status the library does not know
    ASSERT_TRUE(service->push_notification(CLP_PROPERTY_ENUM_USER_PRESENCE, change));
    // Two records are expected although only one notification is pushed: the first is the value
    // that was current at the time of subscribing.
    EXPECT_EQ(process_until([&] { return got.seen.size() >= 2; }), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(got.seen.size(), 2u);
    EXPECT_EQ(got.seen[0].first, static_cast<uint32_t>(ZORVA_USER_PRESENCE_PRESENT));
    expect_on_pc_clock(got.seen[0].second, 3000000);
    EXPECT_EQ(got.seen[1].first, static_cast<uint32_t>(ZORVA_USER_PRESENCE_UNKNOWN));
    expect_on_pc_clock(got.seen[1].second, 3100000);
}

TEST_F(external_device, RefusesWhatItCannotServe) {
    // The prefix has 12 characters, so 12 + 244 = 256, which must be refused. The assertion below
    // keeps this sum honest if the prefix is ever edited.
    const std::string too_long = "zorva-clp://" + std::string(244, 'x');
    ASSERT_EQ(too_long.size(), 256u);
    // Serves as the out pointer of the failing creations and, still null, as the list with one
    // null device for the waits. It must remain null throughout, which is checked after the loop.
    zorva_device_t* refused = nullptr;
    // The calls run while the table is being initialised, in the order of its rows, so the loop
    // further down only compares stored results. The fixture's own device does not exist yet at
    // this point.
    struct {
        const char* what;
        zorva_error_t got;
        zorva_error_t expected;
    } const cases[] = {
        {"NULL API context", zorva_device_create(nullptr, service->url().c_str(), 1, &refused),
         ZORVA_ERROR_INVALID_PARAMETER},
        {"field of use 0", zorva_device_create(api, service->url().c_str(), 0, &refused),
         ZORVA_ERROR_INVALID_PARAMETER},
        {"field of use 3", zorva_device_create(api, service->url().c_str(), 3, &refused),
         ZORVA_ERROR_INVALID_PARAMETER},
        {"NULL out pointer", zorva_device_create(api, service->url().c_str(), 1, nullptr),
         ZORVA_ERROR_INVALID_PARAMETER},
        {"NULL URL", zorva_device_create(api, nullptr, 1, &refused), ZORVA_ERROR_INVALID_PARAMETER},
        {"empty URL", zorva_device_create(api, "", 1, &refused), ZORVA_ERROR_INVALID_PARAMETER},
        {"256 characters", zorva_device_create(api, too_long.c_str(), 1, &refused), ZORVA_ERROR_INVALID_PARAMETER},
        {"nobody listening", zorva_device_create(api, "zorva-clp://nobody-serves-this", 1, &refused),
         ZORVA_ERROR_CONNECTION_FAILED},
        {"no transport for TCP", zorva_device_create(api, "zclp-tcp://127.0.0.1", 1, &refused),
         ZORVA_ERROR_CONNECTION_FAILED},
        // This build hosts no service in the process for a legacy tracker.
        {"no in-process service", zorva_device_create(api, "zorva-ztp://tracker", 1, &refused),
         ZORVA_ERROR_CONNECTION_FAILED},
        {"NULL device", zorva_device_process_callbacks(nullptr), ZORVA_ERROR_INVALID_PARAMETER},
        {"NULL device list", zorva_wait_for_callbacks(1, nullptr), ZORVA_ERROR_INVALID_PARAMETER},
        {"no devices", zorva_wait_for_callbacks(0, &refused), ZORVA_ERROR_INVALID_PARAMETER},
        {"a NULL device", zorva_wait_for_callbacks(1, &refused), ZORVA_ERROR_INVALID_PARAMETER},
        {"NULL device", zorva_gaze_point_subscribe(nullptr, &received<zorva_gaze_point_t>::callback, nullptr),
         ZORVA_ERROR_INVALID_PARAMETER},
        {"NULL device", zorva_device_reconnect(nullptr), ZORVA_ERROR_INVALID_PARAMETER},
        {"NULL device", zorva_timesync(nullptr, nullptr), ZORVA_ERROR_INVALID_PARAMETER},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;
    EXPECT_EQ(refused, nullptr);

    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(zorva_gaze_point_subscribe(device, nullptr, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(zorva_timesync(device, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
    zorva_timesync_data_t exchange{};
    // With both arguments given, the same call that was just refused for a null result succeeds.
    EXPECT_EQ(zorva_timesync(device, &exchange), ZORVA_ERROR_NO_ERROR);
    EXPECT_LE(exchange.request_time_us, exchange.response_time_us);
    // The midpoint of request and response estimates the PC time at which the tracker read its
    // clock. With 10000000 and 10002000 it is 10001000, and subtracting the tracker's time should
    // give the lag. The tolerance of 1e6 microseconds is one second, wide enough for a slow
    // machine.
    EXPECT_NEAR(
        static_cast<double>((exchange.request_time_us + exchange.response_time_us) / 2 - exchange.tracker_time_us),
        static_cast<double>(tracker_lag_us), 1e6);
    // Once everything is processed and nothing arrives, the wait times out.
    EXPECT_EQ(zorva_device_process_callbacks(device), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(zorva_wait_for_callbacks(1, &device), ZORVA_ERROR_TIMED_OUT);
}

} // namespace

namespace {

// Queries read what the device announced while another thread's reconnection replaces it; under the API lock they
// see one announcement or the other, never a mixture, and the sanitizers see no race.
TEST_F(external_device, QueriesAndReconnectionsOnTwoThreadsDoNotMeet) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    std::atomic<bool> done{false};
    std::thread reconnecting([&] {
        // EXPECT is needed here: a failing ASSERT would return from the lambda before done is set,
        // and the loop on the main thread would then never end.
        for (int i = 0; i < 20; ++i) EXPECT_EQ(zorva_device_reconnect(device), ZORVA_ERROR_NO_ERROR);
        done = true;
    });
    int rounds = 0;
    // The second condition guarantees one round of queries even if all 20 reconnections finish
    // before this thread gets here.
    while (!done || rounds == 0) {
        uint32_t supported = 0;
        EXPECT_EQ(zorva_stream_supported(device, ZORVA_STREAM_USER_PRESENCE, &supported), ZORVA_ERROR_NO_ERROR);
        EXPECT_EQ(supported, 1u);
        EXPECT_EQ(zorva_capability_supported(device, ZORVA_CAPABILITY_CALIBRATION_2D, &supported),
                  ZORVA_ERROR_NO_ERROR);
        EXPECT_EQ(supported, 1u);
        zorva_device_info_t info{};
        EXPECT_EQ(zorva_get_device_info(device, &info), ZORVA_ERROR_NO_ERROR);
        ++rounds;
    }
    reconnecting.join();
}

} // namespace

namespace {

// A subscription waiting for a slow answer holds no lock that deliveries need.
struct delivered_while {
    const std::atomic<bool>* answered;
    std::atomic<int> before_answer{0};
    static void callback(const zorva_gaze_point_t*, void* user) {
        auto* self = static_cast<delivered_while*>(user);
        if (!*self->answered) ++self->before_answer;
    }
};

TEST_F(external_device, DeliveriesGoOnWhileAnotherThreadWaitsForAnAnswer) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    std::atomic<bool> answered{false};
    delivered_while gaze{&answered};
    // This subscription has to come before the script, so that its own start is answered without
    // delay and only the next start is held back.
    ASSERT_EQ(zorva_gaze_point_subscribe(device, &delivered_while::callback, &gaze), ZORVA_ERROR_NO_ERROR);
    corlane_sim::answer slow;
    slow.delay_ms = 3000;
    service->script(command(CLP_COMMAND_ENUM_STREAM_START), slow);
    std::thread subscribing([&] {
        EXPECT_EQ(zorva_head_pose_subscribe(
                      device, [](const zorva_head_pose_t*, void*) {}, nullptr),
                  ZORVA_ERROR_NO_ERROR);
        // Set only after the subscribe call has returned, so a sample counted before that was
        // delivered while the call was still waiting.
        answered = true;
    });
    // The two starts are those of gaze point and head pose. Waiting until the service has received
    // the second ensures that the sample is pushed while that request is pending; without this the
    // sample could arrive before the request was even sent.
    ASSERT_TRUE(service->wait_until([&] { return sent(command(CLP_COMMAND_ENUM_STREAM_START)) == 2; }));
    ASSERT_TRUE(service->push_stream(CLP_STREAM_ENUM_GAZE_POINT, gaze_point_record(1, 0, 0)));
    // The service answers the subscription only after 3 s: the sample must not wait for it.
    EXPECT_EQ(process_until([&] { return gaze.before_answer > 0; }), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(gaze.before_answer, 1);
    // The lambda refers to locals of this test, so the thread has to end before they go out of
    // scope.
    subscribing.join();
}

} // namespace
