// The host's and the API's operations against the simulated tracker and services endpoint.

#include <cmath>
#include <cstring>
#include <limits>

#include "platmod_fixture.h"

namespace {

// Gives one inner vector for each status notification the services endpoint recorded, holding
// either its begun or its ended stream ids. A notification whose chosen list is empty still adds
// an entry, so back() speaks of the latest notification and not of the latest one with ids.
std::vector<std::vector<uint32_t>> reports(platmod_fixture& f, bool began) {
    std::vector<std::vector<uint32_t>> out;
    for (const sim_services_request& r : sim_services_requests(f.services.get())) {
        if (r.kind == ONSP_MESSAGE_NOTIFY_STREAM_STATUS) out.push_back(began ? r.began : r.ended);
    }
    return out;
}

// The captureless lambda converts to a plain function pointer, so the result vector travels
// through the user pointer. The list must be complete when the call returns, as nothing is pumped
// here. EXPECT is used because gtest's ASSERT macros need a function that returns void.
std::vector<float> offered_frequencies(platmod_fixture& f) {
    std::vector<float> listed;
    EXPECT_EQ(
        platmod_property_advanced_gaze_output_frequency_enumerate(
            f.module, 0, [](float hz, void* user) { static_cast<std::vector<float>*>(user)->push_back(hz); }, &listed),
        0U);
    return listed;
}

// Gives each test its own module, tracker and endpoint with the default options. A fatal failure
// in SetUp keeps the test body from running. Tests that need other tracker options declare their
// own platmod_fixture, because the options have to be set before start().
class Operations : public testing::Test {
protected:
    platmod_fixture f;
    void SetUp() override { ASSERT_EQ(f.start(), 0U); }
    // The count is a running total for the opcode and includes requests the simulator refused.
    // Tests that run after other traffic therefore take a baseline first and compare against it.
    uint32_t requests(uint32_t opcode) { return sim_tracker_request_count(f.tracker, opcode); }
};

TEST_F(Operations, GazeStreamsShareOneTrackerSubscriptionAndReportTheirIds) {
    recorder<platmod_gaze_point_t> points;
    recorder<platmod_eye_pair_t> pairs;
    recorder<platmod_advanced_gaze_t> advanced;
    EXPECT_EQ(platmod_stream_gaze_point_subscribe(f.module, 0, &recorder<platmod_gaze_point_t>::on, &points), 0U);
    EXPECT_EQ(platmod_stream_gaze_origin_subscribe(f.module, 0, &recorder<platmod_eye_pair_t>::on, &pairs), 0U);
    EXPECT_EQ(platmod_stream_advanced_gaze_subscribe(f.module, 0, &recorder<platmod_advanced_gaze_t>::on, &advanced),
              0U);
    // The refused duplicate must not count as a reference. If it did, the three unsubscribes below
    // would leave one over and the tracker would never get its UNSUBSCRIBE.
    EXPECT_EQ(platmod_stream_gaze_point_subscribe(f.module, 0, &recorder<platmod_gaze_point_t>::on, &points),
              PLATMOD_ERROR_ALREADY_SUBSCRIBED);
    EXPECT_EQ(requests(ZTP_OPCODE_SUBSCRIBE), 1U);
    // Gaze point reports id 1 and gaze origin id 2, each in a notification of its own. The refused
    // duplicate adds no third entry.
    EXPECT_EQ(reports(f, true), (std::vector<std::vector<uint32_t>>{{1}, {2}})) << "advanced gaze reports nothing";

    sim_tracker_emit(f.tracker, TRACKER_STREAM_GAZE, 3);
    // Only the advanced stream is awaited, so the exact counts that follow also require the other
    // two slots to have been served from the same three records by then.
    ASSERT_TRUE(f.pump_until([&] { return advanced.records.size() >= 3; }));
    EXPECT_EQ(points.records.size(), 3U);
    EXPECT_EQ(pairs.records.size(), 3U);

    EXPECT_EQ(platmod_stream_gaze_point_unsubscribe(f.module, 0), 0U);
    EXPECT_EQ(platmod_stream_gaze_origin_unsubscribe(f.module, 0), 0U);
    // Two of three references are gone, but advanced gaze still needs the stream, so the tracker
    // must not hear of it yet.
    EXPECT_EQ(requests(ZTP_OPCODE_UNSUBSCRIBE), 0U);
    EXPECT_EQ(platmod_stream_advanced_gaze_unsubscribe(f.module, 0), 0U);
    EXPECT_EQ(requests(ZTP_OPCODE_UNSUBSCRIBE), 1U);
    // The count has already reached zero here. Another release must neither take it below zero nor
    // send a second UNSUBSCRIBE.
    EXPECT_EQ(platmod_stream_gaze_point_unsubscribe(f.module, 0), 0U) << "an empty slot is no failure";
    EXPECT_EQ(requests(ZTP_OPCODE_UNSUBSCRIBE), 1U);
}

// Takes the same tracker refusal through both interfaces. The host call folds it into a general
// failure, while the legacy call keeps the specific reason.
TEST_F(Operations, RefusedGazeSubscriptionLeavesNoReferenceBehind) {
    sim_tracker_faults faults;
    faults.error_status[ZTP_OPCODE_SUBSCRIBE] = SIM_STATUS_TOO_MANY_SUBSCRIBERS;
    sim_tracker_set_faults(f.tracker, faults);
    recorder<platmod_gaze_point_t> points;
    EXPECT_EQ(platmod_stream_gaze_point_subscribe(f.module, 0, &recorder<platmod_gaze_point_t>::on, &points),
              PLATMOD_ERROR_OPERATION_FAILED);
    EXPECT_EQ(platmod_ztp_gaze_raw_subscribe(
                  f.module, [](const zorva_gaze_raw_t*, void*) {}, nullptr),
              ZORVA_ERROR_TOO_MANY_SUBSCRIBERS);
    // A reference left by a refused attempt would make the next subscriber believe the stream is
    // already running. It would then skip the request and wait for gaze that never comes.
    EXPECT_EQ(f.module->gaze_references, 0);
    sim_tracker_set_faults(f.tracker, {});
    EXPECT_EQ(platmod_stream_gaze_point_subscribe(f.module, 0, &recorder<platmod_gaze_point_t>::on, &points), 0U);
    // Two refused requests and the successful retry make three.
    EXPECT_EQ(requests(ZTP_OPCODE_SUBSCRIBE), 3U) << "the retry asks the tracker again";
    sim_tracker_emit(f.tracker, TRACKER_STREAM_GAZE, 2);
    EXPECT_TRUE(f.pump_until([&] { return points.records.size() >= 2; }));
}

TEST_F(Operations, PresenceSubscriberHearsUnknownAtOnceAndStreamsRefuseWhatTheyCannot) {
    recorder<platmod_user_presence_t> presence;
    EXPECT_EQ(platmod_stream_user_presence_subscribe(f.module, 0, &recorder<platmod_user_presence_t>::on, &presence),
              0U);
    // The first record arrives inside the subscribe call, before any pumping. Timestamp 0 and
    // status 0 are what a subscriber hears while no presence has been received.
    ASSERT_EQ(presence.records.size(), 1U);
    EXPECT_EQ(presence.records[0].timestamp_us, 0);
    EXPECT_EQ(presence.records[0].status, 0U);
    EXPECT_EQ(f.module->presence_source, PLATMOD_SOURCE_TRACKER) << "the simulator lists its presence stream";

    // Presence is itself a tracker stream here, so the refusals below are measured against the
    // count after that subscription and not against zero.
    const uint32_t before = requests(ZTP_OPCODE_SUBSCRIBE);
    EXPECT_EQ(platmod_stream_custom_subscribe(f.module, 0, 1, nullptr, nullptr), PLATMOD_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(platmod_stream_diagnostics_image_unsubscribe(f.module, 0), PLATMOD_ERROR_NOT_SUBSCRIBED);
    EXPECT_EQ(requests(ZTP_OPCODE_SUBSCRIBE), before);

    using refusal = uint32_t (*)(platmod_t*, uint64_t, platmod_any_fn, void*);
    // The functions share one signature, so a single loop covers them. The null callback is
    // answered with NOT_SUPPORTED and not with a parameter error, so a caller learns that the
    // stream is unavailable whatever it passes.
    for (refusal fn :
         {&platmod_stream_secondary_camera_image_subscribe, &platmod_stream_wearable_foveated_gaze_subscribe,
          &platmod_stream_wearable_limited_image_subscribe, &platmod_stream_multiple_faces_position_subscribe,
          &platmod_stream_low_freq_head_position_subscribe, &platmod_stream_low_freq_head_rotation_subscribe,
          &platmod_compound_stream_user_position_guide_subscribe, &platmod_compound_stream_wearable_consumer_subscribe,
          &platmod_compound_stream_wearable_advanced_subscribe, &platmod_property_face_id_state_subscribe,
          &platmod_property_display_id_subscribe, &platmod_command_log_files_retrieve}) {
        EXPECT_EQ(fn(f.module, 0, nullptr, nullptr), PLATMOD_ERROR_NOT_SUPPORTED);
    }
    EXPECT_EQ(platmod_property_hardware_configuration_get(f.module, 0, nullptr), PLATMOD_ERROR_NOT_SUPPORTED);
    using release = uint32_t (*)(platmod_t*, uint64_t);
    // Releasing an unsupported stream answers NOT_SUPPORTED, unlike the diagnostics image above,
    // which answers NOT_SUBSCRIBED when its slot is empty.
    for (release fn :
         {&platmod_stream_secondary_camera_image_unsubscribe, &platmod_stream_wearable_foveated_gaze_unsubscribe,
          &platmod_stream_wearable_limited_image_unsubscribe, &platmod_stream_multiple_faces_position_unsubscribe,
          &platmod_stream_low_freq_head_position_unsubscribe, &platmod_stream_low_freq_head_rotation_unsubscribe,
          &platmod_compound_stream_user_position_guide_unsubscribe,
          &platmod_compound_stream_wearable_consumer_unsubscribe,
          &platmod_compound_stream_wearable_advanced_unsubscribe, &platmod_property_face_id_state_unsubscribe,
          &platmod_property_face_id_parameters_unsubscribe, &platmod_property_display_id_unsubscribe}) {
        EXPECT_EQ(fn(f.module, 0), PLATMOD_ERROR_NOT_SUPPORTED);
    }
    // Both outputs start with recognisable contents, so the checks at the end can show that no
    // refused call wrote to them.
    uint32_t word = 9;
    char text[64] = "untouched";
    EXPECT_EQ(platmod_property_face_id_state_get(f.module, 0, &word), PLATMOD_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(platmod_property_face_id_parameters_get(f.module, 0, &word), PLATMOD_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(platmod_property_face_id_parameters_set(f.module, 0, &word), PLATMOD_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(platmod_property_face_id_parameters_subscribe(f.module, 0, nullptr, nullptr),
              PLATMOD_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(platmod_property_display_id_get(f.module, 0, text), PLATMOD_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(platmod_property_display_id_set(f.module, 0, "d"), PLATMOD_ERROR_NOT_SUPPORTED);
    platmod_stimulus_points_t points{};
    EXPECT_EQ(platmod_property_calibration_stimulus_points_get(f.module, 0, &points), PLATMOD_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(platmod_command_face_id_enroll(f.module, 0, &word, &word), PLATMOD_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(platmod_command_face_id_enroll_clear(f.module, 0, &word), PLATMOD_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(platmod_command_diagnostic_images_retrieve(f.module, 0, nullptr, nullptr), PLATMOD_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(word, 9U);
    EXPECT_STREQ(text, "untouched");
    EXPECT_EQ(requests(ZTP_OPCODE_SUBSCRIBE), before) << "nothing reaches the tracker";
}

TEST_F(Operations, HeadPoseComesFromTheServicesEndpointRelativeToTheDisplay) {
    recorder<platmod_head_pose_t> poses;
    ASSERT_EQ(platmod_stream_head_pose_subscribe(f.module, 0, &recorder<platmod_head_pose_t>::on, &poses), 0U);
    // Head pose has id 13. The same id must come back in the ended list after the unsubscribe.
    EXPECT_EQ(reports(f, true).back(), std::vector<uint32_t>{13});
    sim_services_notification n;
    n.head_pose.timestamp = 42;
    n.head_pose.position[0] = 10;
    n.head_pose.position[1] = 180;
    n.head_pose.position[2] = 600;
    sim_services_push(f.services.get(), n);
    ASSERT_TRUE(f.pump_until([&] { return !poses.records.empty(); }));
    // The simulator's display: centre (0, 180, 75), left edge tilted by atan2(-70, 300).
    const float theta = -std::atan2(40.0F - 110.0F, 330.0F - 30.0F);
    EXPECT_EQ(poses.records[0].timestamp_us, 42);
    EXPECT_NEAR(poses.records[0].position[0], 10.0F, 1e-3F);
    // The pose is rotated about the x axis by theta and then has the display centre subtracted.
    // Theta is about 0.229, with cosine 0.974 and sine 0.227, so y is 175.3 - 136.3 - 180, about
    // -141.0, and z is 40.9 + 584.3 - 75, about 550.2. X stays 10, because the axis leaves it
    // alone and the centre's x is 0.
    EXPECT_NEAR(poses.records[0].position[1], std::cos(theta) * 180 - std::sin(theta) * 600 - 180, 1e-2F);
    EXPECT_NEAR(poses.records[0].position[2], std::sin(theta) * 180 + std::cos(theta) * 600 - 75, 1e-2F);
    EXPECT_EQ(platmod_stream_head_pose_unsubscribe(f.module, 0), 0U);
    EXPECT_EQ(reports(f, false).back(), std::vector<uint32_t>{13});
}

TEST(Properties, SubscribersHearTheCachedStateAndGetsFollowSets) {
    platmod_fixture f;
    // Set before start() so that the values differ from the defaults when the module first reads
    // the tracker's state. A subscriber that heard plain zeros would then be noticed.
    f.tracker_options.state.paused = true;
    f.tracker_options.state.calibration_id = 12;
    ASSERT_EQ(f.start(), 0U);
    values paused, exclusive, calibration_id, power_save;
    EXPECT_EQ(platmod_property_device_paused_subscribe(f.module, 0, &values::on, &paused), 0U);
    EXPECT_EQ(platmod_property_exclusive_mode_subscribe(f.module, 0, &values::on, &exclusive), 0U);
    EXPECT_EQ(platmod_property_calibration_id_subscribe(f.module, 0, &values::on, &calibration_id), 0U);
    EXPECT_EQ(platmod_property_power_save_active_subscribe(f.module, 0, &values::on, &power_save), 0U);
    // Each value was delivered during its subscribe call, since nothing has been pumped yet.
    EXPECT_EQ(paused.got, std::vector<uint32_t>{1});
    EXPECT_EQ(exclusive.got, std::vector<uint32_t>{0});
    EXPECT_EQ(calibration_id.got, std::vector<uint32_t>{12});
    EXPECT_EQ(platmod_property_device_paused_subscribe(f.module, 0, &values::on, &paused),
              PLATMOD_ERROR_ALREADY_SUBSCRIBED);
    // The refused second subscription must not replay the cached value to the callback already in
    // place.
    EXPECT_EQ(paused.got.size(), 1U);

    recorder<platmod_display_area_t> area;
    EXPECT_EQ(platmod_property_display_area_subscribe(f.module, 0, &recorder<platmod_display_area_t>::on, &area), 0U);
    ASSERT_EQ(area.records.size(), 1U);
    EXPECT_EQ(area.records[0].top_left[0], -260.0F) << "the area the tracker reported, not zeros";

    uint32_t value = 9;
    EXPECT_EQ(platmod_property_remote_wake_active_get(f.module, 0, &value), 0U);
    EXPECT_EQ(value, 0U);
    // With no notification to wait for, the get that follows has to see the new value straight
    // away, without a pump.
    EXPECT_EQ(platmod_property_remote_wake_active_set(f.module, 0, 1), 0U);
    EXPECT_EQ(platmod_property_remote_wake_active_get(f.module, 0, &value), 0U);
    EXPECT_EQ(value, 1U) << "no notification announces remote wake";

    EXPECT_EQ(platmod_property_power_save_active_set(f.module, 0, 1), 0U);
    EXPECT_TRUE(sim_tracker_get_state(f.tracker).power_save);
    // Power save is on at this point, so the change to false shows that 2 is treated as off, and
    // is neither ignored nor taken as true.
    EXPECT_EQ(platmod_property_power_save_active_set(f.module, 0, 2), 0U);
    EXPECT_FALSE(sim_tracker_get_state(f.tracker).power_save) << "anything but 1 deactivates";

    EXPECT_EQ(platmod_property_device_paused_set(f.module, 0, 2), 0U);
    EXPECT_FALSE(sim_tracker_get_state(f.tracker).paused) << "anything but 1 resumes";
    // Unlike remote wake, a change of the paused state comes back as a notification, so the
    // subscriber hears it only once the module is pumped. The first entry was the 1 delivered at
    // subscription; the second is the 0.
    ASSERT_TRUE(f.pump_until([&] { return paused.got.size() >= 2; }));
    EXPECT_EQ(paused.got.back(), 0U);
    EXPECT_EQ(platmod_property_device_paused_get(f.module, 0, &value), 0U);
    EXPECT_EQ(value, 0U);
}

TEST_F(Operations, OutputFrequencyTakesListedWholeHertzOnly) {
    const std::vector<float> listed = offered_frequencies(f);
    EXPECT_EQ(listed, (std::vector<float>{30, 60, 90, 120}));
    // The fraction does not count: 90.5 lands on the listed 90. The request then carries the whole
    // listed pair {2, 90}, whose first member the caller never supplies.
    EXPECT_EQ(platmod_property_advanced_gaze_output_frequency_set(f.module, 0, 90.5F), 0U);
    const ztp_u32_pair set = sim_tracker_get_state(f.tracker).frequency;
    EXPECT_EQ(set.second, 90U);
    EXPECT_EQ(set.first, 2U) << "the pair as the tracker listed it";
    float hz = 0;
    EXPECT_EQ(platmod_property_advanced_gaze_output_frequency_get(f.module, 0, &hz), 0U);
    EXPECT_EQ(hz, 90.0F);
    const uint32_t switches = requests(ZTP_OPCODE_SET_FREQUENCIES);
    // 45 is whole but not listed. The others cannot be held in a uint32_t: 5e9 lies above
    // 4294967295, and converting NaN, infinity or -1 would be undefined in C++. They have to be
    // refused before any conversion, and without a request to the tracker.
    for (float bad :
         {45.0F, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(), 5e9F, -1.0F}) {
        EXPECT_EQ(platmod_property_advanced_gaze_output_frequency_set(f.module, 0, bad),
                  PLATMOD_ERROR_INVALID_PARAMETER)
            << bad;
    }
    EXPECT_EQ(requests(ZTP_OPCODE_SET_FREQUENCIES), switches);
}

TEST(OutputFrequency, OlderTrackersListAndTakeFloatHertz) {
    platmod_fixture f;
    // This protocol version makes the module read the list of floats and send SET_OUTPUT_FREQUENCY
    // in place of the pairs and SET_FREQUENCIES. Here 90.5 is a listed value and is kept exactly,
    // where the newer path would turn it into 90.
    f.tracker_options.protocol_version = 0x10005;
    f.tracker_options.state.output_frequencies = {30, 60, 60, 90.5F};
    ASSERT_EQ(f.start(), 0U);
    const std::vector<float> listed = offered_frequencies(f);
    EXPECT_EQ(listed, (std::vector<float>{30, 60, 60, 90.5F})) << "passed on as listed, duplicates too";
    EXPECT_EQ(platmod_property_advanced_gaze_output_frequency_set(f.module, 0, 90.5F), 0U);
    EXPECT_EQ(sim_tracker_request_count(f.tracker, ZTP_OPCODE_SET_OUTPUT_FREQUENCY), 1U);
    EXPECT_EQ(sim_tracker_request_count(f.tracker, ZTP_OPCODE_SET_FREQUENCIES), 0U);
    float hz = 0;
    EXPECT_EQ(platmod_property_advanced_gaze_output_frequency_get(f.module, 0, &hz), 0U);
    EXPECT_EQ(hz, 90.5F);
}

TEST(OutputFrequency, AtMostSixtyFourDistinctPairsAreOffered) {
    platmod_fixture f;
    // The default pairs go first, as they would otherwise take up some of the 64 places.
    f.tracker_options.state.frequencies.clear();
    for (uint32_t hz = 1; hz <= 70; ++hz) f.tracker_options.state.frequencies.push_back({1, hz});
    ASSERT_EQ(f.start(), 0U);
    const std::vector<float> listed = offered_frequencies(f);
    // The 70 pairs {1, 1} to {1, 70} all differ, so the limit alone shortens the list. The first
    // 64 are kept in order, which makes the last one 64 Hz; dropping from the front would leave 70
    // at the end.
    ASSERT_EQ(listed.size(), 64U);
    EXPECT_EQ(listed.back(), 64.0F);
}

TEST_F(Operations, EnabledEyeMapsBetweenNumberings) {
    uint32_t eye = 9;
    EXPECT_EQ(platmod_property_enabled_eye_get(f.module, 0, &eye), 0U);
    EXPECT_EQ(eye, 2U) << "the tracker's 3 is both";
    // Host 0 becomes tracker 1. This also moves the tracker away from its initial 3, so the next
    // set has a visible effect.
    EXPECT_EQ(platmod_property_enabled_eye_set(f.module, 0, 0), 0U);
    EXPECT_EQ(sim_tracker_get_state(f.tracker).enabled_eye, 1U);
    // A value outside the host's numbering is not refused but falls back to both eyes, which is 3
    // for the tracker and 2 for the host.
    EXPECT_EQ(platmod_property_enabled_eye_set(f.module, 0, 5), 0U);
    EXPECT_EQ(sim_tracker_get_state(f.tracker).enabled_eye, 3U);
    EXPECT_EQ(platmod_property_enabled_eye_unsubscribe(f.module, 0), PLATMOD_ERROR_NOT_SUBSCRIBED);
}

// Walks one calibration through its order: stop fails before start, a second start fails while one
// is active, and computing does not end the calibration, which takes an explicit stop.
TEST_F(Operations, CalibrationFollowsTheTrackersVerdict) {
    uint32_t active = 9;
    EXPECT_EQ(platmod_command_calibration_stop(f.module, 0), PLATMOD_ERROR_CALIBRATION_NOT_STARTED);
    EXPECT_EQ(platmod_command_calibration_start(f.module, 0), 0U);
    EXPECT_EQ(platmod_property_calibration_active_get(f.module, 0, &active), 0U);
    EXPECT_EQ(active, 1U);
    EXPECT_EQ(platmod_command_calibration_start(f.module, 0), PLATMOD_ERROR_CALIBRATION_IN_PROGRESS);
    EXPECT_EQ(platmod_command_calibration_collect_data_2d(f.module, 0, 0.5F, 0.5F), 0U);
    EXPECT_EQ(platmod_command_calibration_compute_and_apply(f.module, 0), 0U);
    EXPECT_EQ(platmod_command_calibration_stop(f.module, 0), 0U);
    EXPECT_EQ(platmod_property_calibration_active_get(f.module, 0, &active), 0U);
    EXPECT_EQ(active, 0U);
    // A null buffer with a length of 4 is refused as a bad parameter, as is a retrieve without a
    // callback.
    EXPECT_EQ(platmod_command_calibration_apply(f.module, 0, nullptr, 4), PLATMOD_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(platmod_command_calibration_retrieve(f.module, 0, nullptr, nullptr), PLATMOD_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(platmod_command_custom_command(f.module, 0, 1, "x", 1, nullptr, nullptr), PLATMOD_ERROR_NOT_SUPPORTED);
    uint64_t now = 0;
    EXPECT_EQ(platmod_command_timestamp_get(f.module, 0, &now), 0U);
    // The two clocks are read one after the other, so they may differ by up to 1e6 microseconds,
    // one second.
    EXPECT_NEAR(static_cast<double>(now), static_cast<double>(sim_tracker_clock_us(f.tracker)), 1e6);
}

TEST_F(Operations, LegacyOnlyStreamsShareGazeAndKeepTheirSlots) {
    recorder<zorva_gaze_raw_t> raw;
    recorder<zorva_foveated_gaze_point_t> foveated;
    recorder<zorva_image_t> images;
    EXPECT_EQ(platmod_ztp_gaze_raw_subscribe(f.module, &recorder<zorva_gaze_raw_t>::on, &raw), 0);
    EXPECT_EQ(platmod_ztp_foveated_rendering_gaze_point_subscribe(f.module, &recorder<zorva_foveated_gaze_point_t>::on,
                                                                  &foveated),
              0);
    EXPECT_EQ(platmod_ztp_image_subscribe(f.module, &recorder<zorva_image_t>::on, &images), 0);
    EXPECT_EQ(platmod_ztp_image_subscribe(f.module, &recorder<zorva_image_t>::on, &images),
              ZORVA_ERROR_ALREADY_SUBSCRIBED);
    EXPECT_EQ(platmod_ztp_digital_syncport_subscribe(f.module, nullptr, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
    // Raw gaze and foveated gaze share the one gaze subscription, and the refused second image
    // request does not reach the tracker.
    EXPECT_EQ(requests(ZTP_OPCODE_SUBSCRIBE), 2U) << "one for gaze, one for the image";
    sim_tracker_emit(f.tracker, TRACKER_STREAM_GAZE, 2);
    sim_tracker_emit(f.tracker, TRACKER_STREAM_IMAGE, 1);
    ASSERT_TRUE(f.pump_until([&] { return raw.records.size() >= 2 && !images.records.empty(); }));
    EXPECT_EQ(foveated.records.size(), 2U);
    // Only the pointer and the width are looked at. The pixels are not read, since the callback
    // has returned by now.
    EXPECT_NE(images.records[0].data, nullptr);
    EXPECT_GT(images.records[0].width, 0U);

    EXPECT_EQ(platmod_ztp_gaze_raw_unsubscribe(f.module), 0);
    // Legacy calls report an empty slot as an error, whereas the host's gaze unsubscribe returns 0
    // for it.
    EXPECT_EQ(platmod_ztp_gaze_raw_unsubscribe(f.module), ZORVA_ERROR_NOT_SUBSCRIBED);
    EXPECT_EQ(platmod_ztp_foveated_rendering_gaze_point_unsubscribe(f.module), 0);
    // The single request is the end of gaze, after its last user has gone. The image subscription
    // stays in place.
    EXPECT_EQ(requests(ZTP_OPCODE_UNSUBSCRIBE), 1U);
}

TEST_F(Operations, ReconnectEndsHostStreamsAndRenewsLegacyOnes) {
    recorder<platmod_gaze_point_t> points;
    recorder<zorva_image_t> images;
    ASSERT_EQ(platmod_stream_gaze_point_subscribe(f.module, 0, &recorder<platmod_gaze_point_t>::on, &points), 0U);
    ASSERT_EQ(platmod_ztp_image_subscribe(f.module, &recorder<zorva_image_t>::on, &images), 0);
    sim_tracker_restart(f.tracker);
    ASSERT_EQ(platmod_reconnect(f.module), 0U);
    // Host slots are emptied by a reconnect and the host has to subscribe again. Legacy slots keep
    // their callback and user pointer, and the module asks the tracker for their streams itself.
    EXPECT_EQ(f.module->slots[PLATMOD_SLOT_GAZE_POINT].callback, nullptr);
    EXPECT_EQ(f.module->gaze_references, 0);
    EXPECT_TRUE(sim_tracker_subscribed(f.tracker, TRACKER_STREAM_IMAGE));
    // 8 is the image stream's id. The gaze point's 1 is missing because its slot did not outlive
    // the reconnect.
    EXPECT_EQ(reports(f, true).back(), std::vector<uint32_t>{8}) << "the full report lists what is left";
    sim_tracker_emit(f.tracker, TRACKER_STREAM_IMAGE, 1);
    EXPECT_TRUE(f.pump_until([&] { return !images.records.empty(); }));
}

TEST_F(Operations, ALegacyGazeStreamRefusedAtReconnectLeavesNoReferenceBehind) {
    recorder<zorva_gaze_raw_t> raw;
    ASSERT_EQ(platmod_ztp_gaze_raw_subscribe(f.module, &recorder<zorva_gaze_raw_t>::on, &raw), 0);
    sim_tracker_faults faults;
    faults.error_status[ZTP_OPCODE_SUBSCRIBE] = SIM_STATUS_TOO_MANY_SUBSCRIBERS;
    sim_tracker_restart(f.tracker);
    // The fault is set after the first subscription has succeeded and before the reconnect, so it
    // is the renewal inside platmod_reconnect that gets refused.
    sim_tracker_set_faults(f.tracker, faults);
    ASSERT_EQ(platmod_reconnect(f.module), 0U) << "a refused stream does not fail the reconnect";
    // Slot and reference have to go together. A reference without its slot would keep the next
    // gaze subscriber from asking the tracker.
    EXPECT_EQ(f.module->gaze_references, 0);
    EXPECT_EQ(platmod_ztp_gaze_raw_unsubscribe(f.module), ZORVA_ERROR_NOT_SUBSCRIBED) << "the slot went with it";

    sim_tracker_set_faults(f.tracker, {});
    // Taken after the refused renewal, which has already been counted.
    const uint32_t subscribes = requests(ZTP_OPCODE_SUBSCRIBE);
    recorder<platmod_gaze_point_t> points;
    ASSERT_EQ(platmod_stream_gaze_point_subscribe(f.module, 0, &recorder<platmod_gaze_point_t>::on, &points), 0U);
    EXPECT_EQ(requests(ZTP_OPCODE_SUBSCRIBE), subscribes + 1) << "the next gaze subscriber asks the tracker";
    sim_tracker_emit(f.tracker, TRACKER_STREAM_GAZE, 2);
    EXPECT_TRUE(f.pump_until([&] { return points.records.size() >= 2; }));
}

TEST_F(Operations, ReconnectToATrackerThatIsGoneFailsUntilItComesBack) {
    sim_tracker_stop(f.tracker);
    // The stopped simulator's handle is dropped, and start_sim_tracker fills it again below.
    f.tracker = nullptr;
    EXPECT_EQ(platmod_reconnect(f.module), PLATMOD_ERROR_CONNECTION_FAILED);
    // The failed reconnect is logged once, with its code and the name of the function.
    EXPECT_EQ(f.errors_naming("(00000007) in function \"platmod_reconnect\""), 1U);
    // A tracker under the same pipe name; it serves before its start returns.
    ASSERT_TRUE(start_sim_tracker(f.tracker_options, &f.tracker));
    // The same module instance recovers, so a failed reconnect must leave it in a state from which
    // another attempt can succeed.
    ASSERT_EQ(platmod_reconnect(f.module), 0U);
    recorder<platmod_gaze_point_t> points;
    ASSERT_EQ(platmod_stream_gaze_point_subscribe(f.module, 0, &recorder<platmod_gaze_point_t>::on, &points), 0U);
    sim_tracker_emit(f.tracker, TRACKER_STREAM_GAZE, 2);
    EXPECT_TRUE(f.pump_until([&] { return points.records.size() >= 2; }));
}

TEST_F(Operations, LegacyOnlyQueriesAnswerFromTheTrackerTheCacheAndTheEndpoint) {
    char text[512];
    // The buffer holds no terminator, so the string comparison works only if the call writes one
    // itself.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(platmod_ztp_get_configuration_key(f.module, text, "tracker.name"), 0);
    EXPECT_STREQ(text, "Simulated tracker");
    EXPECT_EQ(platmod_ztp_get_state_fault(f.module, text), ZORVA_ERROR_NOT_SUPPORTED) << "the tracker has no fault";
    uint32_t enabled = 9;
    EXPECT_EQ(platmod_ztp_get_gaze_hid_enabled(f.module, &enabled), 0);
    EXPECT_EQ(enabled, 0U);
    uint32_t supported = 9;
    EXPECT_EQ(platmod_ztp_capability_supported_calibration_per_eye(f.module, &supported), 0);
    EXPECT_EQ(supported, 1U);
    EXPECT_EQ(platmod_ztp_internal_capability_supported_eyeball_center(f.module, &supported), 0);
    EXPECT_EQ(supported, 1U);
    EXPECT_EQ(platmod_ztp_set_illumination_mode(f.module, "LOWBLINK"), ZORVA_ERROR_NOT_SUPPORTED);
    // Whether this machine has the endpoint's monitor decides the answer; the request goes out either way.
    zorva_display_info_t info{};
    const std::size_t before_display = f.log.count();
    (void)platmod_ztp_get_display_info(f.module, &info);
    EXPECT_EQ(f.log.count(), before_display) << "display information logs nothing";
    bool asked = false;
    for (const sim_services_request& r : sim_services_requests(f.services.get())) {
        asked = asked || r.kind == ONSP_MESSAGE_GET_DISPLAY_INFO;
    }
    EXPECT_TRUE(asked);
    // The limit lies between the two calls: a key of 256 characters is refused, and substr(1)
    // makes it 255, which is accepted.
    const std::string long_key(256, 'k');
    EXPECT_EQ(platmod_ztp_send_statistics(f.module, long_key.c_str(), "v"), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(platmod_ztp_send_statistics(f.module, long_key.substr(1).c_str(), "v"), 0);
    const std::size_t lines = f.log.count();
    uint32_t outcome = 9;
    // No calibration is running, yet eye 3 gives a parameter error, so the eye is checked before
    // the calibration state. Eye 0 passes that check and gets the answer about the missing
    // calibration.
    EXPECT_EQ(platmod_ztp_calibration_collect_data_per_eye_2d(f.module, 0.5F, 0.5F, 3, &outcome),
              ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(f.log.count(), lines) << "a bad eye is refused without a line";
    EXPECT_EQ(platmod_ztp_calibration_collect_data_per_eye_2d(f.module, 0.5F, 0.5F, 0, &outcome),
              ZORVA_ERROR_CALIBRATION_NOT_STARTED);
    std::vector<zorva_stream_type_t> types;
    EXPECT_EQ(platmod_ztp_enumerate_stream_types(
                  f.module,
                  [](const zorva_stream_type_t* t, void* user) {
                      static_cast<std::vector<zorva_stream_type_t>*>(user)->push_back(*t);
                  },
                  &types),
              0);
    // Fatal on a wrong count, because the next line indexes the vector.
    ASSERT_EQ(types.size(), 9U);
    EXPECT_EQ(types[1].stream_type, 4U) << "user presence in the public numbering";
    EXPECT_EQ(platmod_ztp_enumerate_stream_type_columns(f.module, 10, nullptr, nullptr), ZORVA_ERROR_NOT_SUPPORTED);
}

// The first two fields are what the simulated tracker says about itself. The two flags are what
// the module is expected to conclude: whether it offers the LOWBLINK mode and whether it refuses
// configuration keys.
struct model_case {
    const char* model;
    const char* generation;
    bool low_blink;
    bool restricted;
};

// Has no shared SetUp, since each case must put its model and generation into the options before
// the tracker starts.
class Models : public testing::TestWithParam<model_case> {};

TEST_P(Models, BuildSettingsNameTheTrackersTreatedApart) {
    const model_case& c = GetParam();
    platmod_fixture f;
    // Without an endpoint, display information has no source. The end of the test expects
    // NOT_AVAILABLE with no log line, and presence still coming from the tracker.
    f.with_services = false;
    f.tracker_options.state.model = c.model;
    f.tracker_options.state.generation = c.generation;
    ASSERT_EQ(f.start(), 0U);
    texts modes;
    EXPECT_EQ(platmod_ztp_enumerate_illumination_modes(f.module, &texts::on, &modes), 0);
    if (c.low_blink) {
        EXPECT_EQ(modes.got, (std::vector<std::string>{"Default", "LOWBLINK"}));
        char mode[64];
        EXPECT_EQ(platmod_ztp_set_illumination_mode(f.module, "LOWBLINK"), 0);
        EXPECT_EQ(sim_tracker_get_state(f.tracker).lowblink_mode, 1U);
        EXPECT_EQ(platmod_ztp_get_illumination_mode(f.module, mode), 0);
        EXPECT_STREQ(mode, "LOWBLINK");
        // The name is matched by case. The lower-case spelling succeeds but switches the mode off,
        // so the tracker goes from 1 to 0 and the get answers Default.
        EXPECT_EQ(platmod_ztp_set_illumination_mode(f.module, "lowblink"), 0);
        EXPECT_EQ(sim_tracker_get_state(f.tracker).lowblink_mode, 0U);
        EXPECT_EQ(platmod_ztp_get_illumination_mode(f.module, mode), 0);
        EXPECT_STREQ(mode, "Default");
    } else {
        EXPECT_EQ(modes.got, (std::vector<std::string>{"Default", "Bright", "Dark"}));
    }
    char value[512];
    EXPECT_EQ(platmod_ztp_get_configuration_key(f.module, value, "tracker.name"),
              c.restricted ? ZORVA_ERROR_NOT_SUPPORTED : ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(f.module->presence_source, PLATMOD_SOURCE_TRACKER);
    zorva_display_info_t info{};
    const std::size_t lines = f.log.count();
    EXPECT_EQ(platmod_ztp_get_display_info(f.module, &info), ZORVA_ERROR_NOT_AVAILABLE);
    EXPECT_EQ(f.log.count(), lines);
}

// ZS3 is restricted while ZS3x is not, so the generation has to match as a whole and not by its
// beginning. The second row differs from the first only in its model, which alone brings the low
// blink mode.
INSTANTIATE_TEST_SUITE_P(Settings, Models,
                         testing::Values(model_case{"ZS-SIM tracker", "ZS5", false, false},
                                         model_case{"ZS-LB2 tracker", "ZS5", true, false},
                                         model_case{"ZS-SIM tracker", "ZS3", false, true},
                                         model_case{"ZS-SIM tracker", "ZS3x", false, false}),
                         [](const testing::TestParamInfo<model_case>& param) {
                             // The index keeps the names unique, as gtest requires: rows 0 and 3
                             // would both be plain_open without it. Underscores join the parts
                             // because a test name may not contain spaces or hyphens, which rules
                             // out the model strings.
                             return std::string(param.param.low_blink ? "low_blink" : "plain") + "_" +
                                    (param.param.restricted ? "restricted" : "open") + "_" +
                                    std::to_string(param.index);
                         });

} // namespace
