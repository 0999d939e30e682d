// Creating a device: what the service's answer or the allocator's refusal makes of it, and what stays behind.

#include <zorva/zorva_config.h>
#include <zorva/zorva_internal.h>
#include <zorva/zorva_streams.h>
#include <zorva/zorva_wearable.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "service_fixture.h"

namespace {

using corlane_sim::command;

TEST_F(external_device, AFirmwareUpgradeInProgressRefusesTheDeviceAtInformationLevel) {
    service->offer().firmware_upgrade_in_progress = 1;
    EXPECT_EQ(connect(), ZORVA_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS);
    EXPECT_EQ(device, nullptr);
    const auto lines = log.lines();
    // Counted because the level is checked only on matching lines: with no such line in the log
    // the loop would pass without testing anything.
    std::size_t reports = 0;
    for (const auto& line : lines) {
        if (line.text.find("FIRMWARE_UPGRADE_IN_PROGRESS") == std::string::npos) continue;
        ++reports;
        EXPECT_EQ(line.level, static_cast<uint32_t>(ZORVA_LOG_LEVEL_INFO)) << line.text;
    }
    EXPECT_EQ(reports, 2u); // by the device core and by the export
}

TEST_F(external_device, EveryFailedAllocationLeavesNothingBehind) {
    // The helper needs a first creation that succeeds, to learn how many requests one takes. It
    // then connects again once per request, so the service has to accept a new connection after
    // each one that broke off. The lambda captures the fixture because `connect` fills its
    // `device`.
    expect_every_failed_allocation_leaves_nothing([this] { return connect(); });
}

#if defined(__SANITIZE_THREAD__)
// GCC defines the macro when it builds with ThreadSanitizer. As a constant, it lets the test below
// be compiled in both builds and skipped only when run.
constexpr bool thread_sanitizer = true;
#else
constexpr bool thread_sanitizer = false;
#endif

TEST_F(external_device, AWaitOnMoreHandlesThanTheSystemTakesIsAnInternalError) {
    // A full wait holds one lock per handle and tries one more device's: 65 locks, beyond the 64 that the
    // ThreadSanitizer's deadlock detector can follow on one thread.
    if (thread_sanitizer) GTEST_SKIP() << "ThreadSanitizer follows at most 64 locks held by one thread";
    // One handle per device on an external service: one device more than a system wait takes.
    constexpr int32_t count = 65;
    // The test runs its own service with a slot for each of the 65 devices.
    corlane_sim::options roomy;
    roomy.slots = count;
    corlane_sim::service many(roomy);
    many.offer_everything();
    ASSERT_TRUE(many.start());
    // Destroys the devices on each way out, including an ASSERT that returns early. It is declared
    // after the service, so its destructor runs while the service still exists, and before the
    // fixture destroys the API context.
    struct device_list {
        std::vector<zorva_device_t*> devices;
        ~device_list() {
            for (zorva_device_t* each : devices) EXPECT_EQ(zorva_device_destroy(each), ZORVA_ERROR_NO_ERROR);
        }
    } list;
    for (int32_t i = 0; i < count; ++i) {
        zorva_device_t* more = nullptr;
        // The devices belong to the fixture's context, so their reports land in the log that is
        // counted below. The fixture's own `device` stays null in this test.
        ASSERT_EQ(zorva_device_create(api, many.url().c_str(), ZORVA_FIELD_OF_USE_INTERACTIVE, &more),
                  ZORVA_ERROR_NO_ERROR)
            << i;
        list.devices.push_back(more);
    }
    // Baseline for the whole test: the refused wait adds one line, and the later waits must add
    // none, even when they time out.
    const std::size_t lines = log.count();
    EXPECT_EQ(zorva_wait_for_callbacks(count, list.devices.data()), ZORVA_ERROR_INTERNAL);
    EXPECT_EQ(log.count(), lines + 1);
    // As many handles as the system takes are waited on as usual.
    const zorva_error_t fewer = zorva_wait_for_callbacks(count - 1, list.devices.data());
    // No stream data has been pushed yet, so a timeout is as good as a success here. What matters
    // is that 64 handles are not refused.
    EXPECT_TRUE(fewer == ZORVA_ERROR_NO_ERROR || fewer == ZORVA_ERROR_TIMED_OUT) << fewer;
    EXPECT_EQ(log.count(), lines + 1);

    // A device that lends nothing, here because another thread is inside its processing, adds no handle: the
    // full wait goes ahead.
    struct gate {
        // Set by the callback once it is running, which tells the test that the device is busy.
        std::promise<void> entered;
        // Set by the test to let the callback return.
        std::promise<void> leave;
        // Lets only the first callback through. A second `set_value` on the same promise would
        // throw.
        std::atomic<bool> once{false};
    } held;
    // The last device, index 64, which the wait on count - 1 devices left out.
    zorva_device_t* busy = list.devices[count - 1];
    ASSERT_EQ(zorva_gaze_point_subscribe(
                  busy,
                  [](const zorva_gaze_point_t*, void* user) {
                      auto* g = static_cast<gate*>(user);
                      // `exchange` returns the previous value: the first call sees false and goes
                      // on, later calls see true and return at once.
                      if (g->once.exchange(true)) return;
                      g->entered.set_value();
                      // Blocks inside the callback on purpose. Until the test sets `leave`, the
                      // other thread stays in the processing of this device.
                      g->leave.get_future().wait();
                  },
                  &held),
              ZORVA_ERROR_NO_ERROR);
    clp_stream_record gaze{};
    gaze.gaze_point = {1, 1, {0.5f, 0.5f}};
    // Only the busy device has subscribed to gaze points, so only its callback is concerned.
    ASSERT_TRUE(many.push_stream(CLP_STREAM_ENUM_GAZE_POINT, gaze));
    // Processing is repeated because the sample may not have arrived at the first call. Once the
    // callback has set `once`, the loop ends as soon as that processing returns.
    std::thread processing([&] {
        while (!held.once) (void)zorva_device_process_callbacks(busy);
    });
    // Limited to five seconds, so a sample that never arrives fails the test instead of hanging
    // it.
    const bool inside = held.entered.get_future().wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // All 65 devices are passed, but the busy one adds no handle and 64 remain. Without a busy
    // device the wait would prove nothing, so it is left out; the error put in its place is never
    // judged, because the check of `inside` comes first.
    const zorva_error_t full = inside ? zorva_wait_for_callbacks(count, list.devices.data()) : ZORVA_ERROR_INTERNAL;
    // If the callback never ran, this sets the flag in its place, which ends the processing loop
    // and makes a late callback return at once. If it did run, the flag is already true and
    // `entered` must not be set again.
    if (!held.once.exchange(true)) held.entered.set_value();
    // Has to come before the join, which would otherwise wait for a callback that is itself
    // waiting for this promise.
    held.leave.set_value();
    processing.join();
    // Checked only after the join: a failing ASSERT returns from the test, and destroying a thread
    // that is still joinable ends the program.
    ASSERT_TRUE(inside);
    EXPECT_TRUE(full == ZORVA_ERROR_NO_ERROR || full == ZORVA_ERROR_TIMED_OUT) << full;
    EXPECT_EQ(log.count(), lines + 1);
}

TEST_F(external_device, AWaitOnDevicesOfTwoContextsIsRefusedBeforeItWaits) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    zorva_api_t* other_api = nullptr;
    // This context is given no log callback, so the line counted below can only come through the
    // first context.
    ASSERT_EQ(zorva_api_create(&other_api, nullptr, nullptr), ZORVA_ERROR_NO_ERROR);
    zorva_device_t* other = nullptr;
    // EXPECT and not ASSERT, so that a failure here still reaches the destruction of the second
    // context at the end.
    EXPECT_EQ(zorva_device_create(other_api, service->url().c_str(), ZORVA_FIELD_OF_USE_INTERACTIVE, &other),
              ZORVA_ERROR_NO_ERROR);
    if (other != nullptr) {
        zorva_device_t* const both[] = {device, other};
        const std::size_t lines = log.count();
        EXPECT_EQ(zorva_wait_for_callbacks(2, both), ZORVA_ERROR_CONFLICTING_API_INSTANCES);
        EXPECT_EQ(log.count(), lines + 1) << "reported in the first device's context";
        // The second device goes before its context; the first one is left to the fixture.
        EXPECT_EQ(zorva_device_destroy(other), ZORVA_ERROR_NO_ERROR);
    }
    EXPECT_EQ(zorva_api_destroy(other_api), ZORVA_ERROR_NO_ERROR);
}

TEST_F(external_device, ATimesyncIsNotAskedOfAServiceWithoutTheCommand) {
    clp_connect_response& offer = service->offer();
    remove_id(offer.commands, &offer.command_count, CLP_COMMAND_ENUM_TIMESYNC);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    // Compared with a count taken after connecting, so requests made during the connection do not
    // matter.
    const std::size_t asked = sent(corlane_sim::timesync());
    EXPECT_EQ(zorva_update_timesync(device), ZORVA_ERROR_NOT_SUPPORTED);
    zorva_timesync_data_t data{};
    // A marker that the refused call has to leave as it is.
    data.request_time_us = 7;
    EXPECT_EQ(zorva_timesync(device, &data), ZORVA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(data.request_time_us, 7);
    EXPECT_EQ(sent(corlane_sim::timesync()), asked);
}

TEST_F(external_device, ACombinedWearableStreamFeedsBothRecordsAndStopsWithTheLast) {
    clp_connect_response& offer = service->offer();
    // The combined stream is the only compound stream announced, so both subscriptions below have
    // to be served by it.
    offer.compound_stream_count = 1;
    offer.compound_streams[0].id = CLP_COMPOUND_STREAM_ENUM_WEARABLE;
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    struct wearable {
        std::vector<zorva_wearable_consumer_data_t> consumer;
        std::vector<zorva_wearable_advanced_data_t> advanced;
    } got;
    ASSERT_EQ(zorva_wearable_consumer_data_subscribe(
                  device,
                  [](const zorva_wearable_consumer_data_t* d, void* user) {
                      static_cast<wearable*>(user)->consumer.push_back(*d);
                  },
                  &got),
              ZORVA_ERROR_NO_ERROR);
    // The second start meets a stream already started.
    service->script(command(CLP_COMMAND_ENUM_COMPOUND_STREAM_START), {CLP_ERROR_ENUM_ALREADY_SUBSCRIBED});
    // The service's answer that the stream is already subscribed counts as success here, since the
    // consumer subscription is what started it.
    ASSERT_EQ(zorva_wearable_advanced_data_subscribe(
                  device,
                  [](const zorva_wearable_advanced_data_t* d, void* user) {
                      static_cast<wearable*>(user)->advanced.push_back(*d);
                  },
                  &got),
              ZORVA_ERROR_NO_ERROR);

    clp_compound_stream_record record{};
    record.wearable.timestamp_us = 4000000;
    // The values differ from field to field, so a mix-up shows in the checks below. The left
    // openness of 0.0 must come out as a closed eye, and the 0.7 set for the right eye as an open
    // one.
    record.wearable.left = {1, {1, 2, 3}, 1, {4, 5, 6}, 1, 3.5f, 1, 0.0f, 1, {0.25f, 0.5f}, 1, {0.1f, 0.2f}};
    record.wearable.right.eye_openness = 0.7f;
    record.wearable.convergence_distance_valid = 1;
    record.wearable.convergence_distance = 650;
    ASSERT_TRUE(service->push_compound(CLP_COMPOUND_STREAM_ENUM_WEARABLE, record));
    // Waits for both lists, since one pushed record has to reach two callbacks. The sizes checked
    // next show that each got it once.
    EXPECT_EQ(process_until([&] { return !got.consumer.empty() && !got.advanced.empty(); }), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(got.consumer.size(), 1u);
    ASSERT_EQ(got.advanced.size(), 1u);
    EXPECT_EQ(got.consumer[0].left.eye_closed, 1u);
    EXPECT_EQ(got.consumer[0].right.eye_closed, 0u);
    EXPECT_EQ(got.consumer[0].left.pupil_position[1], 0.5f);
    EXPECT_EQ(got.advanced[0].left.eye_closed, 1u);
    EXPECT_EQ(got.advanced[0].left.direction[2], 6.0f);
    EXPECT_EQ(got.advanced[0].left.pupil_diameter, 3.5f);
    EXPECT_EQ(got.advanced[0].convergence_distance, 650.0f);
    EXPECT_EQ(got.advanced[0].tracker_timestamp_us, 4000000);
    // The tracker's own time arrives unchanged, while `timestamp_us` is moved to another clock: it
    // should differ from 4000000 by the simulated lag, within the tolerance of the estimate.
    EXPECT_NEAR(static_cast<double>(got.advanced[0].timestamp_us - 4000000), static_cast<double>(tracker_lag_us),
                static_cast<double>(offset_tolerance_us));

    ASSERT_EQ(zorva_wearable_consumer_data_unsubscribe(device), ZORVA_ERROR_NO_ERROR);
    // The advanced subscription still needs the shared stream, so giving up the first of the two
    // sends no stop.
    EXPECT_EQ(sent(command(CLP_COMMAND_ENUM_COMPOUND_STREAM_STOP)), 0u);
    ASSERT_EQ(zorva_wearable_advanced_data_unsubscribe(device), ZORVA_ERROR_NO_ERROR);
    const auto stops = service->requests(command(CLP_COMMAND_ENUM_COMPOUND_STREAM_STOP));
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0]->packet.record.command_request.compound_stream, CLP_COMPOUND_STREAM_ENUM_WEARABLE);
}

// Drops `id` from one of the offer's id lists.
template <std::size_t N>
void withdraw(uint32_t (&ids)[N], int32_t& count, uint32_t id) {
    // Moves the remaining ids forward in place and keeps their order. `kept` never passes `i`, so
    // no unread id is overwritten. Dropping 7 from {3, 7, 9} leaves {3, 9} and a count of 2; the
    // slot behind them keeps its old 9, which the count excludes.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i) {
        if (ids[i] != id) ids[kept++] = ids[i];
    }
    count = kept;
}

// A reconnected service may no longer announce what a subscription took; giving it up must still work, or every
// later reconnection would start it again for a callback the application let go.
TEST_F(external_device, ASubscriptionCanBeGivenUpAfterTheServiceStoppedAnnouncingIt) {
    struct given_up_case {
        const char* what;
        std::function<zorva_error_t(zorva_device_t*)> subscribe;
        std::function<zorva_error_t(zorva_device_t*)> unsubscribe;
        std::function<void(clp_connect_response&)> withdraw_from;
        uint32_t start;
        uint32_t stop;
        uint32_t id; // the first word of the start and stop requests
    };
    // The two cases are announced through different lists, the streams and the notification
    // properties, and use different start and stop commands.
    const given_up_case cases[] = {
        {"custom stream",
         [](zorva_device_t* d) {
             return zorva_custom_stream_subscribe(
                 d, [](const zorva_custom_stream_data_t*, void*) {}, 7, nullptr);
         },
         [](zorva_device_t* d) { return zorva_custom_stream_unsubscribe(d, 7); },
         [](clp_connect_response& o) { withdraw(o.streams, o.stream_count, CLP_STREAM_ENUM_CUSTOM); },
         CLP_COMMAND_ENUM_CUSTOM_STREAM_START, CLP_COMMAND_ENUM_CUSTOM_STREAM_STOP, 7},
        {"field of use",
         [](zorva_device_t* d) {
             return zorva_field_of_use_subscribe(
                 d, [](uint32_t, void*) {}, nullptr);
         },
         [](zorva_device_t* d) { return zorva_field_of_use_unsubscribe(d); },
         [](clp_connect_response& o) {
             withdraw(o.notification_properties, o.notification_property_count, CLP_PROPERTY_ENUM_FIELD_OF_USE);
         },
         CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_START, CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_STOP,
         CLP_PROPERTY_ENUM_FIELD_OF_USE},
    };
    for (const given_up_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Puts back what the previous round withdrew, before the new device reads the offer.
        service->offer_everything();
        ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
        ASSERT_EQ(c.subscribe(device), ZORVA_ERROR_NO_ERROR);
        // Has to stand between the subscription, which needs the announcement, and the
        // reconnection, which reads the changed offer.
        c.withdraw_from(service->offer());
        ASSERT_EQ(zorva_device_reconnect(device), ZORVA_ERROR_NO_ERROR);

        // The service keeps its requests from round to round, so the stop is counted as an
        // increase and not as a total.
        const std::size_t stops = sent(command(c.stop));
        EXPECT_EQ(c.unsubscribe(device), ZORVA_ERROR_NO_ERROR);
        const auto stopped = service->requests(command(c.stop));
        ASSERT_EQ(stopped.size(), stops + 1);
        EXPECT_EQ(stopped.back()->packet.record.command_request.stream, c.id);
        // Given up for good: the next reconnection starts nothing for it, and it is not held any more.
        const std::size_t starts = sent(command(c.start));
        ASSERT_EQ(zorva_device_reconnect(device), ZORVA_ERROR_NO_ERROR);
        EXPECT_EQ(sent(command(c.start)), starts);
        // Now nothing is held and nothing is announced, so the answer is the one for an
        // unsupported stream. While the subscription was held, the same call succeeded.
        EXPECT_EQ(c.unsubscribe(device), ZORVA_ERROR_NOT_SUPPORTED);
        destroy_device();
    }
}

// The combined wearable stream and its two parts: an unsubscription stops the stream its slot started, also after
// a reconnection that changed which compound streams are announced.
TEST_F(external_device, AWearableSubscriptionStopsWhatItStartedWhateverAReconnectionAnnounced) {
    struct wearable_case {
        const char* what;
        // The compound stream on offer at the subscription. The later start and stop must both
        // name it.
        uint32_t announced_first;
        // The one on offer at the reconnection. It could also carry consumer data, so choosing
        // again from the current offer would pick the wrong stream.
        uint32_t announced_then;
    };
    const wearable_case cases[] = {
        {"combined, then consumer", CLP_COMPOUND_STREAM_ENUM_WEARABLE, CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER},
        {"consumer, then combined", CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER, CLP_COMPOUND_STREAM_ENUM_WEARABLE},
    };
    for (const wearable_case& c : cases) {
        SCOPED_TRACE(c.what);
        clp_connect_response& offer = service->offer();
        offer.compound_stream_count = 1;
        offer.compound_streams[0] = {c.announced_first, {}, 0};
        ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
        ASSERT_EQ(zorva_wearable_consumer_data_subscribe(
                      device, [](const zorva_wearable_consumer_data_t*, void*) {}, nullptr),
                  ZORVA_ERROR_NO_ERROR);
        // `offer` still refers to the service's own offer, so this changes what the reconnection
        // will be told.
        offer.compound_streams[0] = {c.announced_then, {}, 0};
        ASSERT_EQ(zorva_device_reconnect(device), ZORVA_ERROR_NO_ERROR);
        const auto starts = service->requests(command(CLP_COMMAND_ENUM_COMPOUND_STREAM_START));
        ASSERT_FALSE(starts.empty());
        // The latest start must name the stream chosen at the subscription, although the service
        // now announces the other one.
        EXPECT_EQ(starts.back()->packet.record.command_request.compound_stream, c.announced_first);

        const std::size_t stops = sent(command(CLP_COMMAND_ENUM_COMPOUND_STREAM_STOP));
        EXPECT_EQ(zorva_wearable_consumer_data_unsubscribe(device), ZORVA_ERROR_NO_ERROR);
        const auto stopped = service->requests(command(CLP_COMMAND_ENUM_COMPOUND_STREAM_STOP));
        ASSERT_EQ(stopped.size(), stops + 1);
        // A stop chosen from the current offer would name a stream that was never started and
        // leave the first one running.
        EXPECT_EQ(stopped.back()->packet.record.command_request.compound_stream, c.announced_first);
        destroy_device();
    }
}

TEST_F(external_device, SupportFollowsTheAnnouncement) {
    clp_connect_response& offer = service->offer();
    // No compute-and-apply, no user presence, one wearable compound with two members.
    int32_t kept = 0;
    // Closes the gaps in place, as `withdraw` does: `kept` counts the ids that stay and becomes
    // the new length.
    for (int32_t i = 0; i < offer.command_count; ++i) {
        if (offer.commands[i] != CLP_COMMAND_ENUM_CALIBRATION_COMPUTE_AND_APPLY)
            offer.commands[kept++] = offer.commands[i];
    }
    offer.command_count = kept;
    kept = 0;
    for (int32_t i = 0; i < offer.notification_property_count; ++i) {
        if (offer.notification_properties[i] != CLP_PROPERTY_ENUM_USER_PRESENCE) {
            offer.notification_properties[kept++] = offer.notification_properties[i];
        }
    }
    offer.notification_property_count = kept;
    offer.compound_stream_count = 1;
    // The 2 is the number of member streams, which the next two lines fill in.
    offer.compound_streams[0] = {CLP_COMPOUND_STREAM_ENUM_WEARABLE, {}, 2};
    offer.compound_streams[0].streams[0] = CLP_STREAM_ENUM_WEARABLE_PUPIL_DIAMETER;
    offer.compound_streams[0].streams[1] = CLP_STREAM_ENUM_WEARABLE_PUPIL_POSITION;
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);

    // Without the compute-and-apply command, 2D calibration counts as unsupported. Pupil diameter
    // and position are found among the members of the compound stream, and eye openness is not.
    // The number 19 gets a plain no, while the negative one below is an invalid parameter.
    const struct {
        int32_t capability;
        uint32_t supported;
    } capabilities[] = {
        {ZORVA_CAPABILITY_DISPLAY_AREA_WRITABLE, 1},   {ZORVA_CAPABILITY_CALIBRATION_2D, 0},
        {ZORVA_CAPABILITY_CALIBRATION_PER_EYE, 0},     {ZORVA_CAPABILITY_WEARABLE_PUPIL_DIAMETER, 1},
        {ZORVA_CAPABILITY_WEARABLE_PUPIL_POSITION, 1}, {ZORVA_CAPABILITY_WEARABLE_EYE_OPENNESS, 0},
        {ZORVA_CAPABILITY_WEARABLE_LIMITED_IMAGE, 1},  {19, 0},
    };
    for (const auto& c : capabilities) {
        // Neither 0 nor 1, so an answer that was never written cannot pass for a real one.
        uint32_t supported = 9;
        EXPECT_EQ(zorva_capability_supported(device, c.capability, &supported), ZORVA_ERROR_NO_ERROR);
        EXPECT_EQ(supported, c.supported) << "capability " << c.capability;
    }
    uint32_t supported = 9;
    EXPECT_EQ(zorva_capability_supported(device, -1, &supported), ZORVA_ERROR_INVALID_PARAMETER);
    // User presence is missing because its notification was withdrawn. The single combined stream
    // is enough for both the consumer and the advanced data.
    const struct {
        int32_t stream;
        uint32_t supported;
    } streams[] = {
        {ZORVA_STREAM_GAZE_POINT, 1},
        {ZORVA_STREAM_USER_PRESENCE, 0},
        {ZORVA_STREAM_USER_POSITION_GUIDE, 0},
        {ZORVA_STREAM_WEARABLE_CONSUMER_DATA, 1},
        {ZORVA_STREAM_WEARABLE_ADVANCED_DATA, 1},
        {ZORVA_STREAM_DIGITAL_SYNCPORT, 0},
    };
    for (const auto& s : streams) {
        EXPECT_EQ(zorva_stream_supported(device, s.stream, &supported), ZORVA_ERROR_NO_ERROR);
        EXPECT_EQ(supported, s.supported) << "stream " << s.stream;
    }
    // The subscription gives the same answer as the support query above.
    EXPECT_EQ(zorva_user_presence_subscribe(
                  device, [](uint32_t, int64_t, void*) {}, nullptr),
              ZORVA_ERROR_NOT_SUPPORTED);
    char text[ZORVA_STATE_TEXT_SIZE];
    // The fault state can be read as text but is not available here, so it is unsupported. Power
    // saving is not a text state at all, which makes the next call an invalid parameter.
    EXPECT_EQ(zorva_get_state_string(device, ZORVA_STATE_FAULT, text), ZORVA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(zorva_get_state_string(device, ZORVA_STATE_POWER_SAVE_ACTIVE, text), ZORVA_ERROR_INVALID_PARAMETER);
    float box[ZORVA_TRACK_BOX_VALUE_COUNT];
    EXPECT_EQ(zorva_get_track_box(device, box), ZORVA_ERROR_NOT_SUPPORTED);
}

TEST_F(external_device, StatesAreReadAsFlagsOrAsTheCalibrationId) {
    clp_property_value paused{};
    paused.device_paused = 1;
    service->set_property(CLP_PROPERTY_ENUM_DEVICE_PAUSED, paused);
    clp_property_value id{};
    // Four different bytes, so a wrong byte order would show.
    id.calibration_id = 0x01020304;
    service->set_property(CLP_PROPERTY_ENUM_CALIBRATION_ID, id);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    uint32_t value = 55;
    EXPECT_EQ(zorva_get_state_bool(device, ZORVA_STATE_DEVICE_PAUSED, &value), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(zorva_get_state_uint32(device, ZORVA_STATE_CALIBRATION_ID, &value), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(value, 0x01020304u);
    // Set back to the marker before the refused reads. They ask for a state through a function of
    // the wrong type, and the one check at the end shows that none of the three wrote to it.
    value = 55;
    EXPECT_EQ(zorva_get_state_uint32(device, ZORVA_STATE_POWER_SAVE_ACTIVE, &value), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(zorva_get_state_bool(device, ZORVA_STATE_CALIBRATION_ID, &value), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(zorva_get_state_bool(device, ZORVA_STATE_FAULT, &value), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(value, 55u);
}

TEST_F(external_device, DeviceInfoIsCopiedFieldByField) {
    // Written before connecting, because the device gets these texts with the answer to its
    // connection. The build version appears in the connection's log line as well.
    std::strcpy(service->offer().build_version, "build 4.5.6");
    std::strcpy(service->offer().device_info_text_5, "serial");
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    zorva_device_info_t info{};
    ASSERT_EQ(zorva_get_device_info(device, &info), ZORVA_ERROR_NO_ERROR);
    EXPECT_STREQ(info.build_version, "build 4.5.6");
    EXPECT_STREQ(info.device_info_text_5, "serial");
    EXPECT_EQ(log.count_containing("Connected to platform module with build version \"build 4.5.6\""), 1u);
}

} // namespace
