// Every other stream, property, command and query once against the simulated tracker.

#include <algorithm>
#include <cstring>

#include "platmod_fixture.h"

namespace {

// Adapts the extension enumeration to the texts recorder: the callback gets a whole struct, and
// just its name is passed on, so a test can compare plain lists of strings.
void extension_name(const zorva_extension_t* extension, void* user) {
    texts::on(extension->name, user);
}

// Starts the module against a simulated tracker with default options before each test. The ASSERT
// in SetUp makes gtest skip the test body when the start fails. Tests that must change the
// tracker's options use TEST with their own platmod_fixture, because the options have to be set
// before start().
class Streams : public testing::Test {
protected:
    platmod_fixture f;
    void SetUp() override { ASSERT_EQ(f.start(), 0U); }
};

// Takes five streams through their whole life: subscribe, receive two samples, unsubscribe. The
// check at the end is made on the tracker's side, since a cleared slot alone would not show that
// the tracker was told to stop.
TEST_F(Streams, EveryTrackerStreamReachesItsSlot) {
    // Each recorder's address is handed over as the user pointer, so the recorders have to outlive
    // their subscriptions.
    recorder<platmod_wearable_t> wearable;
    recorder<platmod_custom_data_t> custom;
    recorder<platmod_image_collection_t> collection;
    recorder<platmod_diagnostics_image_t> diagnostics;
    recorder<zorva_clean_ir_image_t> clean_ir;
    ASSERT_EQ(platmod_compound_stream_wearable_subscribe(f.module, 0, &recorder<platmod_wearable_t>::on, &wearable),
              0U);
    ASSERT_EQ(platmod_stream_custom_subscribe(f.module, 0, 0, &recorder<platmod_custom_data_t>::on, &custom), 0U);
    ASSERT_EQ(
        platmod_stream_image_collection_subscribe(f.module, 0, &recorder<platmod_image_collection_t>::on, &collection),
        0U);
    ASSERT_EQ(platmod_stream_diagnostics_image_subscribe(f.module, 0, &recorder<platmod_diagnostics_image_t>::on,
                                                         &diagnostics),
              0U);
    ASSERT_EQ(platmod_ztp_clean_ir_subscribe(f.module, &recorder<zorva_clean_ir_image_t>::on, &clean_ir), 0);
    // All five subscriptions are in place before the first sample is emitted, and two samples per
    // stream match the count that the wait below asks for.
    for (tracker_stream_type s : {TRACKER_STREAM_WEARABLE, TRACKER_STREAM_CUSTOM, TRACKER_STREAM_IMAGE_COLLECTION,
                                  TRACKER_STREAM_DIAGNOSTICS_IMAGE, TRACKER_STREAM_CLEAN_IR}) {
        sim_tracker_emit(f.tracker, s, 2);
    }
    // An ASSERT, because the checks below index records[0] and would read an empty vector after a
    // timeout.
    ASSERT_TRUE(f.pump_until([&] {
        return wearable.records.size() >= 2 && custom.records.size() >= 2 && collection.records.size() >= 2 &&
               diagnostics.records.size() >= 2 && clean_ir.records.size() >= 2;
    }));
    EXPECT_GT(wearable.records[0].timestamp_us, 0);
    EXPECT_EQ(custom.records[0].custom_stream_id, 0U);
    EXPECT_EQ(diagnostics.records[0].region_count, 1);
    EXPECT_NE(diagnostics.records[0].data, nullptr);
    EXPECT_GT(clean_ir.records[0].image.width, 0U);

    // Id 1 was never subscribed, only id 0. The refusal must leave the subscription intact, or the
    // unsubscribe with id 0 below would have nothing to end.
    EXPECT_EQ(platmod_stream_custom_unsubscribe(f.module, 0, 1), PLATMOD_ERROR_NOT_SUPPORTED);
    EXPECT_NE(f.module->slots[PLATMOD_SLOT_CUSTOM].callback, nullptr) << "a wrong id leaves the slot set";
    // The braced list makes all four calls, in the order written, before the first result is
    // checked, so one failing result does not keep the other streams subscribed.
    for (uint32_t result :
         {platmod_compound_stream_wearable_unsubscribe(f.module, 0), platmod_stream_custom_unsubscribe(f.module, 0, 0),
          platmod_stream_image_collection_unsubscribe(f.module, 0),
          platmod_stream_diagnostics_image_unsubscribe(f.module, 0)}) {
        EXPECT_EQ(result, 0U);
    }
    EXPECT_EQ(platmod_ztp_clean_ir_unsubscribe(f.module), 0);
    for (tracker_stream_type s : {TRACKER_STREAM_WEARABLE, TRACKER_STREAM_CUSTOM, TRACKER_STREAM_IMAGE_COLLECTION,
                                  TRACKER_STREAM_DIAGNOSTICS_IMAGE, TRACKER_STREAM_CLEAN_IR}) {
        EXPECT_FALSE(sim_tracker_subscribed(f.tracker, s)) << s;
    }
}

// Sets go through the module and are checked either in the simulator's state or by reading back.
// No pumping is needed in between: the effect is there when the call returns.
TEST_F(Streams, GeometryAndNameGoToTheTracker) {
    platmod_track_box_t box{};
    EXPECT_EQ(platmod_property_track_box_get(f.module, 0, &box), 0U);
    // The box starts zeroed, so 750 in the last coordinate of the eighth corner shows that the
    // copy reached that far.
    EXPECT_EQ(box.corners[7][2], 750.0F);
    float lenses[6] = {};
    EXPECT_EQ(platmod_property_lens_configuration_get(f.module, 0, lenses), 0U);
    EXPECT_EQ(lenses[0], -32.0F);
    // Six floats in one flat array; element 4 is the second 1, which is the value looked up in the
    // tracker's state below.
    const float moved[6] = {-30, 1, 2, 30, 1, 2};
    EXPECT_EQ(platmod_property_lens_configuration_set(f.module, 0, moved), 0U);
    EXPECT_EQ(sim_tracker_get_state(f.tracker).lens_configuration[4], 1.0F);
    // The longest name that fits: 63 characters and the terminator fill the 64 bytes of the read
    // buffer exactly.
    const std::string name(63, 'n');
    EXPECT_EQ(platmod_property_device_name_set(f.module, 0, name.c_str()), 0U);
    char read[64];
    EXPECT_EQ(platmod_property_device_name_get(f.module, 0, read), 0U);
    EXPECT_EQ(name, read);
    // Reads the current area first and changes one coordinate, so the set sends the other corners
    // back as they were.
    platmod_display_area_t area{};
    EXPECT_EQ(platmod_property_display_area_get(f.module, 0, &area), 0U);
    area.top_left[0] = -250;
    EXPECT_EQ(platmod_property_display_area_set(f.module, 0, &area), 0U);
    EXPECT_EQ(sim_tracker_get_state(f.tracker).display_area[0], -250.0F);
    // A null callback is refused as a bad parameter.
    EXPECT_EQ(platmod_property_track_box_subscribe(f.module, 0, nullptr, nullptr), PLATMOD_ERROR_INVALID_PARAMETER);
}

// The enumerations deliver their items before they return, so the lists are compared straight
// away, in the order the tracker gives them.
TEST_F(Streams, PassThroughQueriesForwardEveryItem) {
    texts names;
    EXPECT_EQ(platmod_ztp_enumerate_extensions(f.module, &extension_name, &names), 0);
    EXPECT_EQ(names.got, (std::vector<std::string>{"low blink", "eye tracking"}));
    texts faces;
    EXPECT_EQ(platmod_ztp_enumerate_face_types(f.module, &texts::on, &faces), 0);
    EXPECT_EQ(faces.got, (std::vector<std::string>{"Human", "Mannequin"}));
    EXPECT_EQ(platmod_ztp_set_face_type(f.module, "Mannequin"), 0);
    char face[64];
    EXPECT_EQ(platmod_ztp_get_face_type(f.module, face), 0);
    EXPECT_STREQ(face, "Mannequin");
    // The data arrives through a block callback, and the single entry expected shows that it came
    // in one piece.
    texts diagnostics;
    EXPECT_EQ(platmod_ztp_diagnostics_get_data(f.module, 1, &texts::on_block, &diagnostics), 0);
    EXPECT_EQ(diagnostics.got, std::vector<std::string>{"diag"});
    // Eight corners of three coordinates, flat here, where platmod_track_box_t has them as a
    // two-dimensional array.
    float box[24];
    EXPECT_EQ(platmod_ztp_get_track_box(f.module, box), 0);
    EXPECT_EQ(box[0], -150.0F);
    // Starts at a value that is neither 0 nor 1, so the 1 after the first call must have been
    // written by it.
    uint32_t supported = 9;
    EXPECT_EQ(platmod_ztp_capability_supported_combined_gaze_vr(f.module, &supported), 0);
    EXPECT_EQ(supported, 1U);
    EXPECT_EQ(platmod_ztp_capability_supported_face_type(f.module, &supported), 0);
    EXPECT_EQ(supported, 1U);
}

// A state property's subscriber hears the cached value at once and then what the tracker announces, until it
// unsubscribes; the getter follows the announcements. Power save's slot is never called again.
struct state_property_case {
    const char* name;
    uint32_t (*subscribe)(platmod_t*, uint64_t, platmod_value_fn, void*);
    uint32_t (*unsubscribe)(platmod_t*, uint64_t);
    uint32_t (*get)(platmod_t*, uint64_t, uint32_t*);
    // Edits only the simulator's state; the module learns of it through the announcement sent
    // afterwards. A plain function pointer is enough, as the lambdas in the table capture nothing.
    void (*change)(sim_tracker_state& state);
    ztp_opcode announcement;
    // What the getter must return after the announcement. It has to differ from the initial 0, or
    // the wait for it would end before anything had arrived.
    uint32_t announced;
    // False means that the subscriber keeps just the value from subscribing, although the getter
    // still changes.
    bool slot_hears;
    // Paused and calibration id use one opcode for both directions, so there it equals the
    // announcement; the other three have an opcode for each direction.
    ztp_opcode withdrawal; // announces the change undone, back to 0
};

// Runs one table row after another through the same steps. Every message carries the row's name,
// since a failing line number alone would not tell which property it was.
TEST(StateProperties, SubscribersHearTheCacheThenTheAnnouncements) {
    const state_property_case cases[] = {
        {"paused", &platmod_property_device_paused_subscribe, &platmod_property_device_paused_unsubscribe,
         &platmod_property_device_paused_get, [](sim_tracker_state& s) { s.paused = true; },
         ZTP_OPCODE_NOTIFY_DEVICE_PAUSED, 1, true, ZTP_OPCODE_NOTIFY_DEVICE_PAUSED},
        {"exclusive", &platmod_property_exclusive_mode_subscribe, &platmod_property_exclusive_mode_unsubscribe,
         &platmod_property_exclusive_mode_get, [](sim_tracker_state& s) { s.exclusive_mode = true; },
         ZTP_OPCODE_NOTIFY_EXCLUSIVE_MODE_ON, 1, true, ZTP_OPCODE_NOTIFY_EXCLUSIVE_MODE_OFF},
        {"calibration_active", &platmod_property_calibration_active_subscribe,
         &platmod_property_calibration_active_unsubscribe, &platmod_property_calibration_active_get,
         [](sim_tracker_state& s) { s.calibration_active = true; }, ZTP_OPCODE_NOTIFY_CALIBRATION_STARTED, 1, true,
         ZTP_OPCODE_NOTIFY_CALIBRATION_STOPPED},
        {"calibration_id", &platmod_property_calibration_id_subscribe, &platmod_property_calibration_id_unsubscribe,
         &platmod_property_calibration_id_get, [](sim_tracker_state& s) { s.calibration_id = 5; },
         ZTP_OPCODE_NOTIFY_CALIBRATION_ID, 5, true, ZTP_OPCODE_NOTIFY_CALIBRATION_ID},
        {"power_save", &platmod_property_power_save_active_subscribe, &platmod_property_power_save_active_unsubscribe,
         &platmod_property_power_save_active_get, [](sim_tracker_state& s) { s.power_save = true; },
         ZTP_OPCODE_NOTIFY_POWER_SAVE_ON, 1, false, ZTP_OPCODE_NOTIFY_POWER_SAVE_OFF},
    };
    for (const state_property_case& c : cases) {
        // A new module and tracker for each row, so that no state or subscription carries over
        // from the row before.
        platmod_fixture f;
        ASSERT_EQ(f.start(), 0U) << c.name;
        values heard;
        ASSERT_EQ(c.subscribe(f.module, 0, &values::on, &heard), 0U) << c.name;
        // Checked without pumping: the first call to the subscriber happens inside subscribe
        // itself.
        EXPECT_EQ(heard.got, std::vector<uint32_t>{0}) << c.name;
        // The state is changed before the announcement goes out, so that the two agree when the
        // module handles it.
        sim_tracker_update_state(f.tracker, c.change);
        EXPECT_TRUE(sim_tracker_notify(f.tracker, c.announcement)) << c.name;
        uint32_t value = 0;
        // Waits on the getter and not on the subscriber, because that works for power save too,
        // whose subscriber hears nothing more.
        EXPECT_TRUE(f.pump_until([&] { return c.get(f.module, 0, &value) == 0 && value == c.announced; })) << c.name;
        // For calibration_id this gives {0, 5}, for paused {0, 1}, and for power_save just {0}.
        const std::vector<uint32_t> expected =
            c.slot_hears ? std::vector<uint32_t>{0, c.announced} : std::vector<uint32_t>{0};
        EXPECT_EQ(heard.got, expected) << c.name;
        EXPECT_EQ(c.unsubscribe(f.module, 0), 0U) << c.name;
        EXPECT_EQ(c.unsubscribe(f.module, 0), 0U) << "an empty slot is no failure: " << c.name;
        // Puts the whole state back to its defaults, which takes every property in the table back
        // to 0 whichever row is running.
        sim_tracker_update_state(f.tracker, [](sim_tracker_state& s) { s = sim_tracker_state{}; });
        EXPECT_TRUE(sim_tracker_notify(f.tracker, c.withdrawal)) << c.name;
        EXPECT_TRUE(f.pump_until([&] { return c.get(f.module, 0, &value) == 0 && value == 0; })) << c.name;
        // This means something only after the wait above: once the getter is back at 0, the
        // withdrawal has been processed, and a slot still set would have been called by then.
        EXPECT_EQ(heard.got, expected) << "nothing after the unsubscribe: " << c.name;
    }
}

TEST_F(Streams, AreaSubscriberFollowsTheTrackerAndTheTrackBoxStaysZero) {
    recorder<platmod_display_area_t> areas;
    ASSERT_EQ(platmod_property_display_area_subscribe(f.module, 0, &recorder<platmod_display_area_t>::on, &areas), 0U);
    // Starts from the tracker's own area and moves both left corners together, so the left edge
    // stays straight.
    platmod_display_area_t moved{};
    ASSERT_EQ(platmod_property_display_area_get(f.module, 0, &moved), 0U);
    moved.top_left[0] = moved.bottom_left[0] = -270;
    ASSERT_EQ(platmod_property_display_area_set(f.module, 0, &moved), 0U);
    // Waits for two records because the moved area is expected as the second one.
    ASSERT_TRUE(f.pump_until([&] { return areas.records.size() >= 2; })) << "the tracker announces its new area";
    EXPECT_EQ(areas.records[1].top_left[0], -270.0F);
    EXPECT_EQ(platmod_property_display_area_unsubscribe(f.module, 0), 0U);
    EXPECT_EQ(f.module->slots[PLATMOD_SLOT_DISPLAY_AREA].callback, nullptr);

    recorder<platmod_track_box_t> boxes;
    // Taken before both subscribe calls, so neither the accepted one nor the refused one may add a
    // line to the log.
    const std::size_t lines = f.log.count();
    ASSERT_EQ(platmod_property_track_box_subscribe(f.module, 0, &recorder<platmod_track_box_t>::on, &boxes), 0U);
    EXPECT_EQ(platmod_property_track_box_subscribe(f.module, 0, &recorder<platmod_track_box_t>::on, &boxes),
              PLATMOD_ERROR_ALREADY_SUBSCRIBED);
    EXPECT_EQ(f.log.count(), lines) << "the track box's refusals are not logged";
    // One record in total, with no pumping since: the accepted subscribe delivered it and the
    // refused one delivered nothing.
    ASSERT_EQ(boxes.records.size(), 1U);
    for (const auto& corner : boxes.records[0].corners) EXPECT_EQ(corner[0] + corner[1] + corner[2], 0.0F);
    // A null module is refused and does not touch the real one, whose subscription is then ended
    // normally.
    EXPECT_EQ(platmod_property_track_box_unsubscribe(nullptr, 0), PLATMOD_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(platmod_property_track_box_unsubscribe(f.module, 0), 0U);
}

// The module's eye numbers are not the tracker's: the tracker's 3 is reported as 2. The first
// value comes during subscribe, the second only by pumping after the set.
TEST_F(Streams, EnabledEyeSubscriberHearsTheTrackersEye) {
    values eyes;
    ASSERT_EQ(platmod_property_enabled_eye_subscribe(f.module, 0, &values::on, &eyes), 0U);
    EXPECT_EQ(eyes.got, std::vector<uint32_t>{2}) << "the tracker's 3: both";
    EXPECT_EQ(platmod_property_enabled_eye_subscribe(f.module, 0, &values::on, &eyes),
              PLATMOD_ERROR_ALREADY_SUBSCRIBED);
    ASSERT_EQ(platmod_property_enabled_eye_set(f.module, 0, 1), 0U);
    ASSERT_TRUE(f.pump_until([&] { return eyes.got.size() >= 2; }));
    EXPECT_EQ(eyes.got[1], 1U) << "right";
    EXPECT_EQ(platmod_property_enabled_eye_unsubscribe(f.module, 0), 0U);
    // Unlike the state properties in the table above, a second unsubscribe is an error here.
    EXPECT_EQ(platmod_property_enabled_eye_unsubscribe(f.module, 0), PLATMOD_ERROR_NOT_SUBSCRIBED);
}

// Eye positions have no tracker stream of their own in this test: they are produced from gaze
// samples, while presence comes from the tracker's presence stream.
TEST_F(Streams, EyePositionsAndTheTrackersOwnPresence) {
    recorder<platmod_eye_pair_t> positions;
    recorder<platmod_user_presence_t> presence;
    ASSERT_EQ(
        platmod_stream_eye_position_normalized_subscribe(f.module, 0, &recorder<platmod_eye_pair_t>::on, &positions),
        0U);
    ASSERT_EQ(platmod_stream_user_presence_subscribe(f.module, 0, &recorder<platmod_user_presence_t>::on, &presence),
              0U);
    EXPECT_TRUE(sim_tracker_subscribed(f.tracker, TRACKER_STREAM_PRESENCE)) << "the tracker lists its presence";
    sim_tracker_emit(f.tracker, TRACKER_STREAM_GAZE, 3);
    sim_tracker_emit(f.tracker, TRACKER_STREAM_PRESENCE, 1);
    // Three gaze samples give three positions. Only one presence sample is emitted but two records
    // are awaited, so the subscriber also hears one that does not come from that sample.
    ASSERT_TRUE(f.pump_until([&] { return positions.records.size() >= 3 && presence.records.size() >= 2; }));
    for (const platmod_eye_pair_t& r : positions.records) {
        EXPECT_EQ(r.left_validity, 1U);
        EXPECT_GE(r.left[0], 0.0F) << "normalized";
        EXPECT_LE(r.left[0], 1.0F) << "normalized";
    }
    EXPECT_EQ(platmod_stream_eye_position_normalized_unsubscribe(f.module, 0), 0U);
    EXPECT_EQ(platmod_stream_user_presence_unsubscribe(f.module, 0), 0U);
    EXPECT_FALSE(sim_tracker_subscribed(f.tracker, TRACKER_STREAM_PRESENCE));
    // The gaze subscription was held for the eye positions, so it has to go when their subscriber
    // does.
    EXPECT_FALSE(sim_tracker_subscribed(f.tracker, TRACKER_STREAM_GAZE));
}

// Follows a calibration from start to stop. The order matters: points are collected before the
// computation, the result is retrieved before it is cleared, and the retrieved bytes are then
// applied again.
TEST_F(Streams, EveryCalibrationCommandReachesTheTracker) {
    // Fetches the state anew on each call. The counts are right straight after each command,
    // without pumping.
    const auto points = [&] { return sim_tracker_get_state(f.tracker).calibration_points.size(); };
    ASSERT_EQ(platmod_command_calibration_start(f.module, 0), 0U);
    EXPECT_EQ(platmod_command_calibration_collect_data_2d(f.module, 0, 0.2F, 0.3F), 0U);
    EXPECT_EQ(platmod_command_calibration_collect_data_3d(f.module, 0, 10, 20, 600), 0U);
    EXPECT_EQ(points(), 2U);
    // Index 1 is the point collected second, the three-dimensional one.
    const sim_tracker_calibration_point three_d = sim_tracker_get_state(f.tracker).calibration_points[1];
    EXPECT_TRUE(three_d.three_d);
    EXPECT_EQ(three_d.z, 600.0);
    EXPECT_EQ(three_d.eye, 3U) << "both eyes";
    // Discarding names a point by the coordinates it was collected with. The count goes from 2 to
    // 1 here and to 0 after the two-dimensional one.
    EXPECT_EQ(platmod_command_calibration_discard_data_3d(f.module, 0, 10, 20, 600), 0U);
    EXPECT_EQ(points(), 1U);
    EXPECT_EQ(platmod_command_calibration_discard_data_2d(f.module, 0, 0.2F, 0.3F), 0U);
    EXPECT_EQ(points(), 0U);
    // Both points are gone by now, so one is collected again for the computation, and the size
    // expected below is for that one point.
    EXPECT_EQ(platmod_command_calibration_collect_data_2d(f.module, 0, 0.5F, 0.5F), 0U);
    ASSERT_EQ(platmod_command_calibration_compute_and_apply(f.module, 0), 0U);
    texts retrieved;
    ASSERT_EQ(platmod_command_calibration_retrieve(f.module, 0, &texts::on_block, &retrieved), 0U);
    ASSERT_EQ(retrieved.got.size(), 1U);
    // Refers into the recorder, so retrieved must stay unchanged until the last comparison with
    // blob.
    const std::string& blob = retrieved.got[0];
    EXPECT_EQ(blob.size(), 8U + 28U) << "one point";
    // Clearing drops the computed data as well as the points. With the state empty, the bytes
    // found after the apply can only have come from it.
    EXPECT_EQ(platmod_command_calibration_clear(f.module, 0), 0U);
    EXPECT_EQ(points(), 0U);
    EXPECT_TRUE(sim_tracker_get_state(f.tracker).calibration_data.empty());
    EXPECT_EQ(platmod_command_calibration_apply(f.module, 0, blob.data(), blob.size()), 0U);
    const std::vector<uint8_t> applied = sim_tracker_get_state(f.tracker).calibration_data;
    EXPECT_EQ(std::string(applied.begin(), applied.end()), blob);
    EXPECT_EQ(platmod_command_calibration_stop(f.module, 0), 0U);
    EXPECT_FALSE(sim_tracker_get_state(f.tracker).calibration_active);
}

TEST_F(Streams, LegacyNotificationsAndTheTrackersSyncport) {
    recorder<zorva_notification_t> notes;
    ASSERT_EQ(platmod_ztp_notifications_subscribe(f.module, &recorder<zorva_notification_t>::on, &notes), 0);
    // The refused call passes a different user pointer, null, so the slot shows which of the two
    // subscribers it kept.
    EXPECT_EQ(platmod_ztp_notifications_subscribe(f.module, &recorder<zorva_notification_t>::on, nullptr),
              ZORVA_ERROR_ALREADY_SUBSCRIBED);
    EXPECT_EQ(f.module->slots[PLATMOD_SLOT_NOTIFICATIONS].user, &notes) << "the first subscriber stays";
    sim_tracker_update_state(f.tracker, [](sim_tracker_state& s) { s.power_save = true; });
    ASSERT_TRUE(sim_tracker_notify(f.tracker, ZTP_OPCODE_NOTIFY_POWER_SAVE_ON));
    ASSERT_TRUE(f.pump_until([&] { return !notes.records.empty(); }));
    // Power save does reach this slot, as type 5 with the value 1, although the subscriber of the
    // power save property is not called for it.
    EXPECT_EQ(notes.records[0].type, 5U);
    EXPECT_EQ(notes.records[0].value.uint32_value, 1U);
    EXPECT_EQ(platmod_ztp_notifications_unsubscribe(f.module), 0);
    EXPECT_EQ(platmod_ztp_notifications_unsubscribe(f.module), ZORVA_ERROR_NOT_SUBSCRIBED);

    ASSERT_EQ(f.module->syncport_source, PLATMOD_SOURCE_TRACKER) << "the simulator lists its syncport stream";
    EXPECT_TRUE(platmod_has_syncport_source(f.module));
    struct event {
        uint32_t value;
        int64_t tracker_us, system_us;
    };
    // The callback is a plain function pointer and cannot capture, so the vector travels as the
    // user pointer and is cast back inside.
    std::vector<event> events;
    ASSERT_EQ(platmod_ztp_digital_syncport_subscribe(
                  f.module,
                  [](uint32_t value, int64_t tracker_us, int64_t system_us, void* user) {
                      static_cast<std::vector<event>*>(user)->push_back({value, tracker_us, system_us});
                  },
                  &events),
              0);
    EXPECT_TRUE(sim_tracker_subscribed(f.tracker, TRACKER_STREAM_DIGITAL_SYNCPORT));
    EXPECT_FALSE(sim_tracker_subscribed(f.tracker, TRACKER_STREAM_GAZE)) << "not derived from gaze here";
    sim_tracker_emit(f.tracker, TRACKER_STREAM_DIGITAL_SYNCPORT, 2);
    // Pumps by hand because the offset of 250 has to be passed to platmod_process. The deadline
    // ends the loop after five seconds if the events never come.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (events.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(platmod_process(f.module, 250), 0U);
    }
    ASSERT_EQ(events.size(), 2U);
    // A tracker time of 1000 would be reported with a system time of 1250.
    EXPECT_EQ(events[0].system_us, events[0].tracker_us + 250) << "tracker time plus the offset";
    EXPECT_EQ(platmod_ztp_digital_syncport_unsubscribe(f.module), 0);
    EXPECT_FALSE(sim_tracker_subscribed(f.tracker, TRACKER_STREAM_DIGITAL_SYNCPORT));
    EXPECT_EQ(platmod_ztp_digital_syncport_unsubscribe(f.module), ZORVA_ERROR_NOT_SUBSCRIBED);
}

TEST_F(Streams, ExtensionsDiagnosticsAndIlluminationGoToTheTracker) {
    EXPECT_EQ(platmod_ztp_enable_extension(f.module, 2), 0);
    texts enabled;
    EXPECT_EQ(platmod_ztp_enumerate_enabled_extensions(f.module, &extension_name, &enabled), 0);
    // Only the extension just enabled is listed, whereas the full enumeration in the test above
    // names two.
    EXPECT_EQ(enabled.got, std::vector<std::string>{"eye tracking"});
    EXPECT_EQ(platmod_ztp_diagnostics_dump_images(f.module, 3, 4), 0);
    // The call returns no more than a status, so the simulator's request count is what shows that
    // the command arrived.
    EXPECT_EQ(sim_tracker_request_count(f.tracker, ZTP_OPCODE_DIAGNOSTICS_DUMP_IMAGES), 1U);
    char mode[64];
    EXPECT_EQ(platmod_ztp_get_illumination_mode(f.module, mode), 0);
    EXPECT_STREQ(mode, "Default");
    EXPECT_EQ(platmod_ztp_set_illumination_mode(f.module, "Dark"), 0);
    EXPECT_EQ(platmod_ztp_get_illumination_mode(f.module, mode), 0);
    EXPECT_STREQ(mode, "Dark");
}

TEST(StateTexts, WarningComesBackZeroPaddedFromTheStatus) {
    platmod_fixture f;
    // Must be set before start(), which is why this test does not use the Streams fixture.
    f.tracker_options.state.warning = "warm";
    ASSERT_EQ(f.start(), 0U);
    char text[512];
    // Filled with a non-zero byte first, so each zero counted below was written by the call: 4
    // characters of text leave 508 zeros in the 512 bytes.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(platmod_ztp_get_state_warning(f.module, text), 0);
    EXPECT_STREQ(text, "warm");
    EXPECT_EQ(text[511], '\0');
    EXPECT_EQ(std::count(text, text + sizeof text, '\0'), 512 - 4);
    // Only a warning was configured, and asking for the fault text is refused.
    EXPECT_EQ(platmod_ztp_get_state_fault(f.module, text), ZORVA_ERROR_NOT_SUPPORTED);
}

TEST(StreamTypes, TheImageLessModelAndTheSyncWordInTheGaze) {
    platmod_fixture f;
    f.tracker_options.state.model = "ZS-NI ZS-SG tracker"; // only the first prefix counts for the model
    f.tracker_options.state.stream_types = {TRACKER_STREAM_GAZE, TRACKER_STREAM_IMAGE, TRACKER_STREAM_CLEAN_IR,
                                            TRACKER_STREAM_OPCODE_1283, TRACKER_STREAM_CUSTOM};
    ASSERT_EQ(f.start(), 0U);
    EXPECT_FALSE(stream_type_supported(f.module, TRACKER_ENUMERATED_STREAM_IMAGE)) << "listed, but image-less";
    EXPECT_FALSE(stream_type_supported(f.module, TRACKER_ENUMERATED_STREAM_CLEAN_IR));
    EXPECT_TRUE(stream_type_supported(f.module, TRACKER_ENUMERATED_STREAM_GAZE));
    // The refusal comes from the module itself, as the request count below confirms.
    EXPECT_EQ(platmod_ztp_image_subscribe(
                  f.module, [](const zorva_image_t*, void*) {}, nullptr),
              ZORVA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(sim_tracker_request_count(f.tracker, ZTP_OPCODE_SUBSCRIBE), 0U) << "nothing sent";
    EXPECT_EQ(legacy_api_stream_supported(f.module, 9), 0U) << "no syncport stream and not the sync-word model";
    EXPECT_EQ(legacy_api_stream_supported(f.module, 12), 1U) << "the custom stream's second name";

    std::vector<zorva_stream_type_t> types;
    EXPECT_EQ(platmod_ztp_enumerate_stream_types(
                  f.module,
                  [](const zorva_stream_type_t* t, void* user) {
                      static_cast<std::vector<zorva_stream_type_t>*>(user)->push_back(*t);
                  },
                  &types),
              0);
    // The enumeration passes on the tracker's list unfiltered: all five entries appear, including
    // the two image streams reported as unsupported above.
    ASSERT_EQ(types.size(), 5U);
    // Entries keep the order of the configured list, so index 3 is the fourth stream type set
    // above.
    EXPECT_EQ(types[3].stream_type, 14U) << "the stream of data opcode 1283 in the public numbering";
    // Custom is listed as 7, while 12 is accepted for it as well, both in the support query and in
    // the column query below.
    EXPECT_EQ(types[4].stream_type, 7U);
    std::vector<uint32_t> columns;
    // Remembers the count so far, so that only the growth caused by the next call is checked.
    const uint32_t asked = sim_tracker_request_count(f.tracker, ZTP_OPCODE_ENUMERATE_STREAM_TYPE_COLUMNS);
    EXPECT_EQ(platmod_ztp_enumerate_stream_type_columns(
                  f.module, 12,
                  [](const zorva_stream_type_column_t* c, void* user) {
                      static_cast<std::vector<uint32_t>*>(user)->push_back(c->column_id);
                  },
                  &columns),
              0);
    EXPECT_EQ(columns, std::vector<uint32_t>{1}) << "the custom stream's column";
    EXPECT_EQ(sim_tracker_request_count(f.tracker, ZTP_OPCODE_ENUMERATE_STREAM_TYPE_COLUMNS), asked + 1);
    EXPECT_TRUE(stream_type_has_columns(f.module, TRACKER_ENUMERATED_STREAM_CUSTOM, nullptr, 0))
        << "no wanted column: the listing alone decides";
    // Column 1 exists and 99 does not; one missing column is enough for a no.
    const uint32_t missing[] = {1, 99};
    EXPECT_FALSE(stream_type_has_columns(f.module, TRACKER_ENUMERATED_STREAM_CUSTOM, missing, 2));
}

// Here the tracker offers gaze alone, and the sync events are derived from it. Two public
// subscriptions then share one tracker stream, which must stay until the last of them ends.
TEST(StreamTypes, SyncEventsFromTheGazeOfTheSyncWordModel) {
    platmod_fixture f;
    f.tracker_options.state.model = "ZS-SG tracker";
    f.tracker_options.state.stream_types = {TRACKER_STREAM_GAZE};
    ASSERT_EQ(f.start(), 0U);
    EXPECT_EQ(f.module->syncport_source, PLATMOD_SOURCE_FROM_GAZE);
    EXPECT_EQ(legacy_api_stream_supported(f.module, 9), 1U) << "whatever the list says";
    ASSERT_EQ(platmod_ztp_digital_syncport_subscribe(
                  f.module, [](uint32_t, int64_t, int64_t, void*) {}, nullptr),
              0);
    ASSERT_EQ(platmod_ztp_gaze_raw_subscribe(
                  f.module, [](const zorva_gaze_raw_t*, void*) {}, nullptr),
              0);
    EXPECT_EQ(sim_tracker_request_count(f.tracker, ZTP_OPCODE_SUBSCRIBE), 1U) << "one gaze subscription for both";
    EXPECT_TRUE(sim_tracker_subscribed(f.tracker, TRACKER_STREAM_GAZE));
    EXPECT_EQ(platmod_ztp_digital_syncport_unsubscribe(f.module), 0);
    // Ending the sync events only drops one of the two users of gaze, so no unsubscribe request
    // may go out yet.
    EXPECT_EQ(sim_tracker_request_count(f.tracker, ZTP_OPCODE_UNSUBSCRIBE), 0U) << "raw gaze still uses it";
    // The last user leaves, and now the tracker's gaze stream is ended as well.
    EXPECT_EQ(platmod_ztp_gaze_raw_unsubscribe(f.module), 0);
    EXPECT_FALSE(sim_tracker_subscribed(f.tracker, TRACKER_STREAM_GAZE));
}

} // namespace
