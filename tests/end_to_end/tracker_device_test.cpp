// Every family of exports on a legacy tracker's device: properties, notifications, calibration commands, the
// legacy-only operations and queries, reconnection, and the calls the library refuses.

#include <zorva/zorva_config.h>
#include <zorva/zorva_internal.h>
#include <zorva/zorva_streams.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tracker_fixture.h"

namespace {

using tracker_exports = tracker_device;

// Matches the text receiver signature, so it is handed over directly for face types and
// illumination modes, and the extension lambdas call it too. user must point to a
// std::vector<std::string>, because the cast is unchecked. The text is copied into the vector, so
// the library's pointer needs to be valid only during the call.
void add_text(const char* text, void* user) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(text);
}

// Writes go in through the library and are read back from the simulator's own state, so a library
// that merely remembered the value would not pass.
TEST_P(tracker_exports, PropertiesAreTheTrackersAndWritesReachIt) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    const sim_tracker_state state = sim_tracker_get_state(tracker);
    zorva_display_area_t area{};
    ASSERT_EQ(zorva_get_display_area(device, &area), ZORVA_ERROR_NO_ERROR);
    // A byte comparison, so the struct and the simulator's array must hold the same floats in the
    // same order. top_left comes first, which is why top_left[2] below turns up as
    // display_area[2].
    EXPECT_EQ(std::memcmp(&area, state.display_area.data(), sizeof area), 0);
    area.top_left[2] = 55;
    ASSERT_EQ(zorva_set_display_area(device, &area), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(sim_tracker_get_state(tracker).display_area[2], 55.0F);

    float frequency = 0;
    ASSERT_EQ(zorva_get_output_frequency(device, &frequency), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(frequency, 60.0F);
    char name[ZORVA_DEVICE_NAME_SIZE] = {};
    ASSERT_EQ(zorva_get_device_name(device, name), ZORVA_ERROR_NO_ERROR);
    EXPECT_STREQ(name, state.device_name.c_str());

    // The tracker numbers the eyes from 1, the application from 0.
    ASSERT_EQ(zorva_set_enabled_eye(device, ZORVA_EYE_LEFT), ZORVA_ERROR_NO_ERROR);
    // The left eye is the application's first, so it has to arrive as 1. The read below must turn
    // that 1 back into ZORVA_EYE_LEFT, which covers both directions of the conversion.
    EXPECT_EQ(sim_tracker_get_state(tracker).enabled_eye, 1u);
    // 9 is no eye number, so a call that reported success without writing its output would be
    // noticed.
    uint32_t eye = 9;
    ASSERT_EQ(zorva_get_enabled_eye(device, &eye), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(eye, static_cast<uint32_t>(ZORVA_EYE_LEFT));
}

// The state is copied before anything changes, and every later comparison is with that copy.
TEST_P(tracker_exports, IdentityAndMountingAreTheTrackersAsItConnected) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    const sim_tracker_state state = sim_tracker_get_state(tracker);
    zorva_device_info_t info{};
    ASSERT_EQ(zorva_get_device_info(device, &info), ZORVA_ERROR_NO_ERROR);
    const std::vector<std::string> texts = {info.device_info_text_1, info.device_info_text_2, info.device_info_text_3,
                                            info.device_info_text_4, info.device_info_text_5, info.device_info_text_6,
                                            info.device_info_text_7, info.device_info_text_8, info.device_info_text_9};
    // Each text only has to appear in one of the nine fields; which field carries which text is
    // left open. The text is printed on failure because the loop would not otherwise show which
    // one was missing.
    for (const std::string& told : {state.serial, state.model, state.generation, state.firmware}) {
        EXPECT_NE(std::find(texts.begin(), texts.end(), told), texts.end()) << told;
    }
    EXPECT_STREQ(info.build_version, "Legacy ZTP (4.1.0/3)");

    zorva_geometry_mounting_t mounting{};
    ASSERT_EQ(zorva_get_geometry_mounting(device, &mounting), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(mounting.value_1, state.mounting.value_1);
    EXPECT_EQ(mounting.angle, state.mounting.angle_degrees);
    EXPECT_EQ(std::memcmp(mounting.offset_2, state.mounting.offset_2, sizeof mounting.offset_2), 0);
    // The values of the connection stay until the next one, whatever the tracker says meanwhile.
    sim_tracker_update_state(tracker, [](sim_tracker_state& changed) { changed.mounting.angle_degrees = 45; });
    // The simulator now says 45 degrees, but the expected value is the angle in the copy made
    // earlier. A library that asked the tracker again here would fail.
    ASSERT_EQ(zorva_get_geometry_mounting(device, &mounting), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(mounting.angle, state.mounting.angle_degrees);
}

// Two kinds of subscription with different rules: device notifications arrive when something
// changes on the tracker, while the field of use is told once for each subscription without any
// change.
TEST_P(tracker_exports, NotificationsFollowTheTrackerAndTheFieldOfUseComesOncePerSubscription) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    received<zorva_notification_t> notes;
    const zorva_notifications_callback_t on_note = &received<zorva_notification_t>::callback;
    ASSERT_EQ(zorva_notifications_subscribe(device, on_note, &notes), ZORVA_ERROR_NO_ERROR);
    // The second subscription is refused even with the same callback and user pointer, and the
    // first must stay in force, since the notification awaited below arrives through it.
    EXPECT_EQ(zorva_notifications_subscribe(device, on_note, &notes), ZORVA_ERROR_ALREADY_SUBSCRIBED);
    ASSERT_EQ(zorva_set_enabled_eye(device, ZORVA_EYE_RIGHT), ZORVA_ERROR_NO_ERROR);
    // Searches everything received so far, because notifications of other types may arrive before
    // or after the one about the eye.
    const auto eye_note = [&] {
        for (const zorva_notification_t& note : notes.records) {
            if (note.type == ZORVA_NOTIFICATION_TYPE_ENABLED_EYE) return true;
        }
        return false;
    };
    EXPECT_EQ(process_until(eye_note), ZORVA_ERROR_NO_ERROR);
    // Checked separately from the result of process_until, so the test rests on the notification
    // having arrived and not only on processing having ended without an error.
    ASSERT_TRUE(eye_note());
    for (const zorva_notification_t& note : notes.records) {
        if (note.type == ZORVA_NOTIFICATION_TYPE_ENABLED_EYE) {
            // The notification carries the application's numbering, not the tracker's, where the
            // right eye is 2. value.eye is read only after the type has been checked. Should
            // several eye notifications arrive, each must name the right eye.
            EXPECT_EQ(note.value.eye, static_cast<uint32_t>(ZORVA_EYE_RIGHT));
        }
    }
    EXPECT_EQ(zorva_notifications_unsubscribe(device), ZORVA_ERROR_NO_ERROR);

    std::vector<uint32_t> fields;
    // A lambda without captures converts to the plain function pointer the library takes, so the
    // vector has to travel through user.
    const zorva_field_of_use_callback_t on_field = [](uint32_t field, void* user) {
        static_cast<std::vector<uint32_t>*>(user)->push_back(field);
    };
    // fields is not emptied between rounds, so its length counts deliveries over both
    // subscriptions: one value after round 1, two after round 2.
    for (int round = 1; round <= 2; ++round) {
        ASSERT_EQ(zorva_field_of_use_subscribe(device, on_field, &fields), ZORVA_ERROR_NO_ERROR);
        // Processing five times gives a repeated delivery the chance to show. If the value came
        // with every call, round 1 would end with more than one entry.
        for (int i = 0; i < 5; ++i) ASSERT_EQ(zorva_device_process_callbacks(device), ZORVA_ERROR_NO_ERROR);
        EXPECT_EQ(fields, std::vector<uint32_t>(static_cast<std::size_t>(round), ZORVA_FIELD_OF_USE_INTERACTIVE));
        ASSERT_EQ(zorva_field_of_use_unsubscribe(device), ZORVA_ERROR_NO_ERROR);
    }
}

// Follows one calibration from start to stop, then looks at the points the simulator kept and
// gives the retrieved data back to it. The order matters: collecting, computing and retrieving all
// take place between start and stop, while the final apply is made after the stop.
TEST_P(tracker_exports, ACalibrationRunsOnTheTrackerAndItsDataComesBack) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_calibration_start(device), ZORVA_ERROR_NO_ERROR);
    // The refusal must leave the running calibration alone, because the collecting below continues
    // it.
    EXPECT_EQ(zorva_calibration_start(device), ZORVA_ERROR_CALIBRATION_ALREADY_STARTED);
    ASSERT_EQ(zorva_calibration_collect_data_2d(device, 0.25F, 0.75F), ZORVA_ERROR_NO_ERROR);
    uint32_t outcome = 9;
    ASSERT_EQ(zorva_calibration_collect_data_per_eye_2d(device, 0.5F, 0.5F, ZORVA_EYE_RIGHT, &outcome),
              ZORVA_ERROR_NO_ERROR);
    // The outcome starts at 9, outside the accepted 0 to 2, so an output left unwritten fails
    // here.
    EXPECT_LE(outcome, 2u);
    // 3 is what the tracker itself uses for both eyes, as points[0] shows below, but it is not an
    // eye the application may pass. The refused call must not add a point either: the count below
    // stays at 2.
    EXPECT_EQ(zorva_calibration_collect_data_per_eye_2d(device, 0.5F, 0.5F, 3, &outcome),
              ZORVA_ERROR_INVALID_PARAMETER);
    ASSERT_EQ(zorva_calibration_compute_and_apply(device), ZORVA_ERROR_NO_ERROR);
    std::vector<uint8_t> blob;
    // The bytes are copied, since they belong to the caller of the receiver. assign replaces
    // earlier content, so blob ends up holding the last delivery.
    const zorva_data_receiver_t keep = [](const void* data, uint64_t size, void* user) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        static_cast<std::vector<uint8_t>*>(user)->assign(bytes, bytes + size);
    };
    ASSERT_EQ(zorva_calibration_retrieve(device, keep, &blob), ZORVA_ERROR_NO_ERROR);
    EXPECT_FALSE(blob.empty());
    ASSERT_EQ(zorva_calibration_stop(device), ZORVA_ERROR_NO_ERROR);
    // Read after the stop, so the simulator has to keep its points beyond the end of the
    // calibration.
    const std::vector<sim_tracker_calibration_point> points = sim_tracker_get_state(tracker).calibration_points;
    ASSERT_EQ(points.size(), 2u);
    // 0.25 and 0.75 are exact in binary, so the floats passed in compare equal to these doubles
    // without a tolerance.
    EXPECT_EQ(points[0].x, 0.25);
    EXPECT_EQ(points[0].y, 0.75);
    // A point collected without naming an eye reaches the tracker as 3, both eyes. The right eye,
    // the application's second, reaches it as 2.
    EXPECT_EQ(points[0].eye, 3u);
    EXPECT_EQ(points[1].eye, 2u);
    ASSERT_EQ(zorva_calibration_apply(device, blob.data(), blob.size()), ZORVA_ERROR_NO_ERROR);
    // The data must arrive byte for byte as it was retrieved; the library may not wrap or trim it.
    EXPECT_EQ(sim_tracker_get_state(tracker).calibration_data, blob);
}

// Runs the same script against two tracker generations, one calibrated with 2D points and one with
// 3D points. A collect of the other kind ends each list of steps and has to be refused.
TEST_P(tracker_exports, EveryCalibrationStepReachesTheTrackerOfItsKind) {
    using step = std::pair<const char*, std::function<zorva_error_t()>>;
    // The steps are closures that read the fixture's device when they run. The table can therefore
    // be built before any connection exists, and each round uses the device connected in that
    // round.
    const struct {
        const char* generation;
        std::vector<step> steps;    // the last one is of the kind of calibration this tracker does not make
        // Only points at 0.5 and -10 remain, both exact as float and double. For ZS5, 0.1 and 0.5
        // are collected, 0.1 is discarded, and 0.9 for the left eye is collected and discarded,
        // which leaves {0.5}.
        std::vector<double> left_x; // the points left on the tracker, by x
    } cases[] = {
        {"ZS5",
         {{"collect", [&] { return zorva_calibration_collect_data_2d(device, 0.1F, 0.1F); }},
          {"collect again", [&] { return zorva_calibration_collect_data_2d(device, 0.5F, 0.5F); }},
          {"discard", [&] { return zorva_calibration_discard_data_2d(device, 0.1F, 0.1F); }},
          {"collect left",
           [&] {
               uint32_t outcome = 9;
               const zorva_error_t result =
                   zorva_calibration_collect_data_per_eye_2d(device, 0.9F, 0.9F, ZORVA_EYE_LEFT, &outcome);
               // Folds a second check into the one result a step can return: an outcome other than
               // 0 becomes ZORVA_ERROR_INTERNAL, which matches neither of the results the loop
               // expects.
               return outcome == 0 ? result : ZORVA_ERROR_INTERNAL;
           }},
          {"discard left",
           [&] { return zorva_calibration_discard_data_per_eye_2d(device, 0.9F, 0.9F, ZORVA_EYE_LEFT); }},
          {"compute per eye",
           [&] {
               uint32_t outcome = 9;
               const zorva_error_t result = zorva_calibration_compute_and_apply_per_eye(device, &outcome);
               // The left-only point has been discarded by now and the point at 0.5, collected
               // without naming an eye, remains. For that set the outcome has to be 2.
               return outcome == 2 ? result : ZORVA_ERROR_INTERNAL;
           }},
          {"3D", [&] { return zorva_calibration_collect_data_3d(device, 1, 2, 600); }}},
         {0.5}},
        {"VR5",
         {{"collect", [&] { return zorva_calibration_collect_data_3d(device, 10, 20, 600); }},
          {"collect again", [&] { return zorva_calibration_collect_data_3d(device, -10, 20, 600); }},
          {"discard", [&] { return zorva_calibration_discard_data_3d(device, 10, 20, 600); }},
          {"compute", [&] { return zorva_calibration_compute_and_apply(device); }},
          {"2D", [&] { return zorva_calibration_collect_data_2d(device, 0.5F, 0.5F); }}},
         {-10}},
    };
    for (const auto& c : cases) {
        // The generation must be in place before connecting, because identity is taken from the
        // tracker at connection. The old device therefore goes first, then the state changes, then
        // a new device connects.
        destroy_device();
        sim_tracker_update_state(tracker, [&](sim_tracker_state& state) { state.generation = c.generation; });
        ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR) << c.generation;
        ASSERT_EQ(zorva_calibration_start(device), ZORVA_ERROR_NO_ERROR) << c.generation;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // Only the last index expects a refusal: for VR5 with its five steps that is i = 4.
            // EXPECT rather than ASSERT lets the remaining steps run after a failure.
            const zorva_error_t expected = i + 1 == c.steps.size() ? ZORVA_ERROR_NOT_SUPPORTED : ZORVA_ERROR_NO_ERROR;
            EXPECT_EQ(c.steps[i].second(), expected) << c.generation << ": " << c.steps[i].first;
        }
        std::vector<double> left_x;
        for (const sim_tracker_calibration_point& point : sim_tracker_get_state(tracker).calibration_points) {
            left_x.push_back(point.x);
        }
        // This also shows that the refused last step left no point behind, for example that VR5
        // did not take the 2D point at 0.5.
        EXPECT_EQ(left_x, c.left_x) << c.generation;
        // Clearing works only while a calibration runs: here it empties the simulator's points,
        // and after the stop the same call is refused.
        ASSERT_EQ(zorva_calibration_clear(device), ZORVA_ERROR_NO_ERROR) << c.generation;
        EXPECT_TRUE(sim_tracker_get_state(tracker).calibration_points.empty()) << c.generation;
        ASSERT_EQ(zorva_calibration_stop(device), ZORVA_ERROR_NO_ERROR) << c.generation;
        EXPECT_EQ(zorva_calibration_clear(device), ZORVA_ERROR_CALIBRATION_NOT_STARTED) << c.generation;
    }
}

TEST_P(tracker_exports, LegacyOperationsAndQueriesAnswerFromTheTracker) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    const sim_tracker_state state = sim_tracker_get_state(tracker);
    std::vector<std::string> extensions;
    // Only the name is kept, and add_text copies it, so nothing of the extension struct is used
    // after the receiver returns.
    const zorva_extension_receiver_t on_extension = [](const zorva_extension_t* extension, void* user) {
        add_text(extension->name, user);
    };
    ASSERT_EQ(zorva_enumerate_extensions(device, on_extension, &extensions), ZORVA_ERROR_NO_ERROR);
    // Lists the extensions the tracker has, whether or not they are enabled. The comparison is of
    // whole vectors, so order counts as well.
    EXPECT_EQ(extensions, (std::vector<std::string>{"low blink", "eye tracking"}));
    char value[ZORVA_CONFIGURATION_VALUE_SIZE] = {};
    ASSERT_EQ(zorva_get_configuration_key(device, value, "tracker.name"), ZORVA_ERROR_NO_ERROR);
    EXPECT_STREQ(value, "Simulated tracker");
    std::vector<std::string> faces;
    ASSERT_EQ(zorva_enumerate_face_types(device, &add_text, &faces), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(faces, state.face_types);
    char mode[ZORVA_ILLUMINATION_MODE_SIZE] = {};
    ASSERT_EQ(zorva_get_illumination_mode(device, mode), ZORVA_ERROR_NO_ERROR);
    EXPECT_STREQ(mode, "Default");
    float box[ZORVA_TRACK_BOX_VALUE_COUNT] = {};
    ASSERT_EQ(zorva_get_track_box(device, box), ZORVA_ERROR_NO_ERROR);
    // sizeof box covers all ZORVA_TRACK_BOX_VALUE_COUNT floats, so the simulator's array must hold
    // at least that many.
    EXPECT_EQ(std::memcmp(box, state.track_box.data(), sizeof box), 0);
    char text[ZORVA_STATE_TEXT_SIZE] = {};
    EXPECT_EQ(zorva_get_state_string(device, ZORVA_STATE_FAULT, text), ZORVA_ERROR_NOT_SUPPORTED);
    uint32_t supported = 9;
    ASSERT_EQ(zorva_capability_supported(device, ZORVA_CAPABILITY_CALIBRATION_PER_EYE, &supported),
              ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(supported, 1u);
    ASSERT_EQ(zorva_internal_capability_supported(device, ZORVA_INTERNAL_CAPABILITY_EYEBALL_CENTER, &supported),
              ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(supported, 1u);
    // No services endpoint runs beside the tracker: what needs one says so.
    zorva_display_info_t info{};
    EXPECT_EQ(zorva_get_display_info(device, &info), ZORVA_ERROR_NOT_AVAILABLE);
}

// Most of these calls pass a question to the tracker and its answer back. The exceptions are the
// requests refused for this tracker or for a null argument.
TEST_P(tracker_exports, TheLegacyForwardsHandOnWhatTheTrackerAnswers) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    char face[ZORVA_FACE_TYPE_SIZE] = {};
    ASSERT_EQ(zorva_get_face_type(device, face), ZORVA_ERROR_NO_ERROR);
    EXPECT_STREQ(face, "Human");
    EXPECT_EQ(zorva_get_face_type(device, nullptr), ZORVA_ERROR_INVALID_PARAMETER);

    std::vector<std::string> modes;
    ASSERT_EQ(zorva_enumerate_illumination_modes(device, &add_text, &modes), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(modes, (std::vector<std::string>{"Default", "Bright", "Dark"}));
    ASSERT_EQ(zorva_set_illumination_mode(device, "Bright"), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(sim_tracker_get_state(tracker).illumination_mode, "Bright");
    // Only a tracker with the low-blink switch knows that mode; this one is not asked.
    EXPECT_EQ(zorva_set_illumination_mode(device, "LOWBLINK"), ZORVA_ERROR_NOT_SUPPORTED);
    // The refused mode must not disturb the one set before it, so the simulator still holds
    // "Bright".
    EXPECT_EQ(sim_tracker_get_state(tracker).illumination_mode, "Bright");
    EXPECT_EQ(zorva_set_illumination_mode(device, nullptr), ZORVA_ERROR_INVALID_PARAMETER);

    std::vector<std::string> columns;
    const zorva_stream_type_column_receiver_t on_column = [](const zorva_stream_type_column_t* column, void* user) {
        // Joins each column into one text, such as "2 port u32", so that id, name and type are all
        // compared at once and in order.
        static_cast<std::vector<std::string>*>(user)->push_back(std::to_string(column->column_id) + " " +
                                                                column->first_string + " " + column->second_string);
    };
    ASSERT_EQ(
        zorva_enumerate_stream_type_columns(device, ZORVA_LEGACY_STREAM_TYPE_DIGITAL_SYNCPORT, on_column, &columns),
        ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(columns, (std::vector<std::string>{"1 timestamp s64", "2 port u32", "3 value u32"}));
    // Taken after the successful enumeration, so that request is already in the count. An
    // unchanged count after the next call shows that the head pose stream is refused without
    // asking the tracker.
    const uint32_t asked = sim_tracker_request_count(tracker, ZTP_OPCODE_ENUMERATE_STREAM_TYPE_COLUMNS);
    EXPECT_EQ(zorva_enumerate_stream_type_columns(device, ZORVA_LEGACY_STREAM_TYPE_HEAD_POSE, on_column, &columns),
              ZORVA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(sim_tracker_request_count(tracker, ZTP_OPCODE_ENUMERATE_STREAM_TYPE_COLUMNS), asked);

    std::vector<std::string> data;
    const zorva_data_receiver_t keep = [](const void* bytes, uint64_t size, void* user) {
        // The size is passed explicitly because the data is raw bytes and need not end in a zero.
        static_cast<std::vector<std::string>*>(user)->emplace_back(static_cast<const char*>(bytes), size);
    };
    ASSERT_EQ(zorva_diagnostics_get_data(device, 3, keep, &data), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(data, std::vector<std::string>{"diag"});
    EXPECT_EQ(zorva_diagnostics_get_data(device, 3, nullptr, nullptr), ZORVA_ERROR_INVALID_PARAMETER);

    std::vector<std::string> enabled;
    const zorva_extension_receiver_t on_extension = [](const zorva_extension_t* extension, void* user) {
        add_text(extension->name, user);
    };
    ASSERT_EQ(zorva_enumerate_enabled_extensions(device, on_extension, &enabled), ZORVA_ERROR_NO_ERROR);
    EXPECT_TRUE(enabled.empty());
    // Extensions are enabled by id: 2 is the one listed as "eye tracking". The vector was still
    // empty after the first enumeration, so the second one appending to it leaves exactly that
    // name.
    ASSERT_EQ(zorva_enable_extension(device, 2), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_enumerate_enabled_extensions(device, on_extension, &enabled), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(enabled, std::vector<std::string>{"eye tracking"});
}

// On such a tracker the illumination mode is no free text but a switch with two positions, and the
// library translates in both directions.
TEST_P(tracker_exports, ALowBlinkTrackerOffersTwoModesAndTakesAnyOtherTextAsDefault) {
    // The fixture's simulator is replaced by one started with a different model and with extension
    // 1 enabled. This has to happen before connect, so that the device meets the changed tracker
    // from the start.
    sim_tracker_stop(tracker);
    options.state.model = "ZS-LB1 tracker";
    options.state.enabled_extensions = {1};
    ASSERT_TRUE(start_sim_tracker(options, &tracker));
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    std::vector<std::string> modes;
    ASSERT_EQ(zorva_enumerate_illumination_modes(device, &add_text, &modes), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(modes, (std::vector<std::string>{"Default", "LOWBLINK"}));
    // Each row gives the text written, the switch value it must become and the text read back.
    // "Bright" after "LOWBLINK" takes the switch from 1 to 0 and reads as "Default". "lowblink"
    // does the same, so the comparison with the mode's name is case-sensitive.
    const struct {
        const char* written;
        uint32_t switch_value;
        const char* read;
    } cases[] = {{"LOWBLINK", 1, "LOWBLINK"}, {"Bright", 0, "Default"}, {"lowblink", 0, "Default"}};
    for (const auto& c : cases) {
        ASSERT_EQ(zorva_set_illumination_mode(device, c.written), ZORVA_ERROR_NO_ERROR) << c.written;
        EXPECT_EQ(sim_tracker_get_state(tracker).lowblink_mode, c.switch_value) << c.written;
        char mode[ZORVA_ILLUMINATION_MODE_SIZE] = {};
        ASSERT_EQ(zorva_get_illumination_mode(device, mode), ZORVA_ERROR_NO_ERROR);
        EXPECT_STREQ(mode, c.read) << c.written;
    }
    // The texts went to the switch and not to the ordinary mode setting: "Bright" was accepted
    // above but never became the simulator's illumination mode.
    EXPECT_EQ(sim_tracker_get_state(tracker).illumination_mode, "Default");
}

TEST_P(tracker_exports, ACustomCommandReachesTheTrackerAndItsReplyComesBack) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    std::vector<std::string> replies;
    const zorva_data_receiver_t keep = [](const void* data, uint64_t size, void* user) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(static_cast<const char*>(data), size);
    };
    const std::string bytes = "ping\0pong";
    // The simulated tracker answers with what it was sent.
    ASSERT_EQ(zorva_send_custom_command(device, 0, bytes.data(), bytes.size(), keep, &replies), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(replies, std::vector<std::string>{bytes});
    EXPECT_EQ(sim_tracker_request_count(tracker, ZTP_OPCODE_CUSTOM_COMMAND), 1u);
    // A legacy tracker knows only command 0: another is refused before anything is sent.
    EXPECT_EQ(zorva_send_custom_command(device, 1, bytes.data(), bytes.size(), keep, &replies),
              ZORVA_ERROR_NOT_SUPPORTED);
    // The count is still that of the first command, which shows that command 1 was turned down
    // inside the library.
    EXPECT_EQ(sim_tracker_request_count(tracker, ZTP_OPCODE_CUSTOM_COMMAND), 1u);
    sim_tracker_faults faults;
    // From here the simulator answers this opcode with an error status, and the library has to
    // translate it into its own error code.
    faults.error_status[ZTP_OPCODE_CUSTOM_COMMAND] = SIM_STATUS_OPERATION_FAILED;
    sim_tracker_set_faults(tracker, faults);
    EXPECT_EQ(zorva_send_custom_command(device, 0, bytes.data(), bytes.size(), keep, &replies),
              ZORVA_ERROR_OPERATION_FAILED);
    // The receiver must not be called for a failed command, so the one reply is still the first
    // command's.
    EXPECT_EQ(replies.size(), 1u);
}

TEST_P(tracker_exports, CapabilitiesFollowWhatTheTrackerSaysWhenAsked) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    // Returns the error and the answer together so that one comparison checks both. Starting at 9
    // tells a written 0 from an output never touched.
    const auto ask = [this](int32_t capability) {
        uint32_t supported = 9;
        const zorva_error_t result = zorva_capability_supported(device, capability, &supported);
        return std::make_pair(result, supported);
    };
    using answer = std::pair<zorva_error_t, uint32_t>;
    const answer yes{ZORVA_ERROR_NO_ERROR, 1};
    const answer no{ZORVA_ERROR_NO_ERROR, 0};
    // change is applied to the running simulator and expected lists only the capabilities worth
    // asking after it. The changes add up: per-eye calibration and face types are still off when
    // the last row runs.
    const struct {
        const char* tracker;
        std::function<void(sim_tracker_state&)> change;
        std::vector<std::pair<int32_t, answer>> expected;
    } cases[] = {
        {"as it starts",
         [](sim_tracker_state&) {},
         {{ZORVA_CAPABILITY_DISPLAY_AREA_WRITABLE, yes},
          {ZORVA_CAPABILITY_CALIBRATION_PER_EYE, yes},
          {ZORVA_CAPABILITY_FACE_TYPE, yes},
          {ZORVA_CAPABILITY_COMBINED_GAZE_VR, yes},
          // The wearable stream's members, but nothing a legacy tracker never sends.
          {ZORVA_CAPABILITY_WEARABLE_PUPIL_DIAMETER, yes},
          {ZORVA_CAPABILITY_WEARABLE_CONVERGENCE_DISTANCE, no},
          {ZORVA_CAPABILITY_USER_POSITION_GUIDE_XY, no},
          {19, no}}},
        // The module asks anew each time: a tracker that changed its mind is believed.
        {"without per-eye calibration and face types",
         [](sim_tracker_state& state) { state.capabilities[3] = state.capabilities[4] = false; },
         {{ZORVA_CAPABILITY_CALIBRATION_PER_EYE, no}, {ZORVA_CAPABILITY_FACE_TYPE, no}}},
        {"without the combined gaze columns",
         [](sim_tracker_state& state) { state.combined_gaze_columns = false; },
         {{ZORVA_CAPABILITY_COMBINED_GAZE_VR, no}}},
    };
    for (const auto& c : cases) {
        // There is no reconnection between rows, so a library that kept the answers from
        // connecting would fail from the second row on.
        sim_tracker_update_state(tracker, c.change);
        for (const auto& [capability, expected] : c.expected) EXPECT_EQ(ask(capability), expected) << c.tracker;
    }
    // A negative number is an invalid argument, whereas 19 in the table is a valid question
    // answered with no.
    EXPECT_EQ(ask(-1).first, ZORVA_ERROR_INVALID_PARAMETER);

    sim_tracker_faults faults;
    faults.error_status[ZTP_OPCODE_GET_CAPABILITIES] = SIM_STATUS_INTERNAL;
    sim_tracker_set_faults(tracker, faults);
    // Even when the query fails the output is written, as 0, so a caller that ignores the error
    // reads "not supported".
    EXPECT_EQ(ask(ZORVA_CAPABILITY_FACE_TYPE), (answer{ZORVA_ERROR_INTERNAL, 0}));
    // The failure is logged under the name of the function that asked, and only once.
    EXPECT_EQ(log.count_containing("platmod_ztp_capability_supported_face_type"), 1u);
    // The earlier status is removed first, so that the dropped connection is the only fault left
    // for this opcode.
    faults.error_status.clear();
    faults.drop_on = {ZTP_OPCODE_GET_CAPABILITIES};
    sim_tracker_set_faults(tracker, faults);
    EXPECT_EQ(ask(ZORVA_CAPABILITY_CALIBRATION_PER_EYE), (answer{ZORVA_ERROR_CONNECTION_FAILED, 0}));
}

// Passes through three attempts to reconnect: with no tracker running, with one that fails
// partway, and with one that works. The subscriptions are made once, at the beginning, and must
// survive all of it.
TEST_P(tracker_exports, ATrackerThatCameBackServesEverySubscriptionAfterReconnecting) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    gaze_subscribers gaze;
    subscribe_gaze(gaze);
    received<zorva_notification_t> notes;
    const zorva_notifications_callback_t on_note = &received<zorva_notification_t>::callback;
    ASSERT_EQ(zorva_notifications_subscribe(device, on_note, &notes), ZORVA_ERROR_NO_ERROR);

    sim_tracker_stop(tracker);
    tracker = nullptr;
    // The condition is never true, so only the lost connection can produce the expected result.
    EXPECT_EQ(process_until([] { return false; }), ZORVA_ERROR_CONNECTION_FAILED);
    // A failed reconnection must leave the device usable, because the same device is reconnected
    // twice more below.
    EXPECT_EQ(zorva_device_reconnect(device), ZORVA_ERROR_CONNECTION_FAILED);

    ASSERT_TRUE(sim_tracker_start(options, &tracker));
    // Back, but unable to say which eye is enabled: the reconnection gets as far as the device's notifications
    // and fails on the enabled eye's.
    sim_tracker_faults faults;
    faults.error_status[ZTP_OPCODE_GET_ENABLED_EYE] = SIM_STATUS_INTERNAL;
    sim_tracker_set_faults(tracker, faults);
    EXPECT_EQ(zorva_device_reconnect(device), ZORVA_ERROR_CONNECTION_FAILED);
    // Shows how far the attempt got: had it failed at an earlier step, the new simulator would
    // never have been asked for the enabled eye.
    EXPECT_GE(sim_tracker_request_count(tracker, ZTP_OPCODE_GET_ENABLED_EYE), 1u);
    EXPECT_EQ(log.count_containing("platmod_property_enabled_eye_subscribe"), 1u);
    // An empty set of faults restores normal answers for the third attempt.
    sim_tracker_set_faults(tracker, {});
    ASSERT_EQ(zorva_device_reconnect(device), ZORVA_ERROR_NO_ERROR);
    // The new simulator knows nothing of the old one's subscriptions, so the library must have
    // renewed this one itself. It is asserted before emitting because samples sent without a
    // subscriber would not arrive.
    ASSERT_TRUE(sim_tracker_subscribed(tracker, TRACKER_STREAM_GAZE));
    sim_tracker_emit(tracker, TRACKER_STREAM_GAZE, 2);
    EXPECT_EQ(process_until([&] { return gaze.hold(2); }), ZORVA_ERROR_NO_ERROR);
    // Exactly two for two samples: a stream subscribed twice, once by the failed attempt and once
    // by the good one, would show here as extra records.
    EXPECT_EQ(gaze.points.records.size(), 2u);
    EXPECT_EQ(gaze.raw.records.size(), 2u);
    // The module kept the notifications through the failed reconnection.
    ASSERT_EQ(zorva_set_enabled_eye(device, ZORVA_EYE_LEFT), ZORVA_ERROR_NO_ERROR);
    const auto eye_note = [&] {
        for (const zorva_notification_t& note : notes.records) {
            // Asks for the left eye in particular, so that a notification with another value
            // cannot satisfy the wait.
            if (note.type == ZORVA_NOTIFICATION_TYPE_ENABLED_EYE && note.value.eye == ZORVA_EYE_LEFT) return true;
        }
        return false;
    };
    EXPECT_EQ(process_until(eye_note), ZORVA_ERROR_NO_ERROR);
    EXPECT_TRUE(eye_note());
}

TEST_P(tracker_exports, CallsFromACallbackAreRefused) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    // The callback receives only one user pointer, so the device to call and the place for the
    // results travel together in this struct.
    struct inside {
        zorva_device_t* device;
        std::vector<zorva_error_t> results;
    } seen{device, {}};
    const zorva_gaze_raw_callback_t on_raw = [](const zorva_gaze_raw_t*, void* user) {
        auto* s = static_cast<inside*>(user);
        uint32_t eye = 0;
        float box[ZORVA_TRACK_BOX_VALUE_COUNT];
        // Braces evaluate from left to right, so the destroy comes last. It has to be refused like
        // the others: the library is still running beneath this callback, and the test goes on
        // using the device afterwards.
        s->results = {zorva_device_process_callbacks(s->device), zorva_get_enabled_eye(s->device, &eye),
                      zorva_get_track_box(s->device, box), zorva_gaze_raw_unsubscribe(s->device),
                      zorva_device_destroy(s->device)};
    };
    ASSERT_EQ(zorva_gaze_raw_subscribe(device, on_raw, &seen), ZORVA_ERROR_NO_ERROR);
    sim_tracker_emit(tracker, TRACKER_STREAM_GAZE, 1);
    EXPECT_EQ(process_until([&] { return !seen.results.empty(); }), ZORVA_ERROR_NO_ERROR);
    // One entry for each of the five calls made in the callback, all with the same error, whether
    // the call reads, unsubscribes or destroys.
    EXPECT_EQ(seen.results, std::vector<zorva_error_t>(5, ZORVA_ERROR_CALLBACK_IN_PROGRESS));
}

TEST_P(tracker_exports, NullAndOutOfRangeArgumentsAreRefused) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    // Left unset, because the rows use it only as a buffer in calls that must be refused.
    char text[ZORVA_CONFIGURATION_VALUE_SIZE];
    uint32_t word = 0;
    // All rows share one connected device. The last kinds of refusal depend on that device being
    // untouched: no calibration has been started and nothing is subscribed, so a row added here
    // must not change either.
    const struct {
        const char* call;
        std::function<zorva_error_t()> run;
        zorva_error_t expected;
    } cases[] = {
        {"enabled eye 3", [&] { return zorva_set_enabled_eye(device, 3); }, ZORVA_ERROR_INVALID_PARAMETER},
        {"no display area", [&] { return zorva_get_display_area(device, nullptr); }, ZORVA_ERROR_INVALID_PARAMETER},
        {"no raw callback", [&] { return zorva_gaze_raw_subscribe(device, nullptr, nullptr); },
         ZORVA_ERROR_INVALID_PARAMETER},
        {"no key", [&] { return zorva_get_configuration_key(device, text, nullptr); }, ZORVA_ERROR_INVALID_PARAMETER},
        {"no value", [&] { return zorva_get_configuration_key(device, nullptr, "tracker.name"); },
         ZORVA_ERROR_INVALID_PARAMETER},
        {"empty realm key", [&] { return zorva_open_realm(device, 7, text, 0); }, ZORVA_ERROR_INVALID_PARAMETER},
        {"no face type", [&] { return zorva_set_face_type(device, nullptr); }, ZORVA_ERROR_INVALID_PARAMETER},
        {"no syncport callback", [&] { return zorva_digital_syncport_subscribe(device, nullptr, nullptr); },
         ZORVA_ERROR_INVALID_PARAMETER},
        {"per-eye outside a calibration", [&] { return zorva_calibration_compute_and_apply_per_eye(device, &word); },
         ZORVA_ERROR_CALIBRATION_NOT_STARTED},
        {"no device", [&] { return zorva_enumerate_stream_types(nullptr, nullptr, nullptr); },
         ZORVA_ERROR_INVALID_PARAMETER},
        {"stream -1", [&] { return zorva_stream_supported(device, -1, &word); }, ZORVA_ERROR_INVALID_PARAMETER},
        {"not subscribed", [&] { return zorva_foveated_rendering_gaze_point_unsubscribe(device); },
         ZORVA_ERROR_NOT_SUBSCRIBED},
    };
    // EXPECT keeps going after a mismatch, so one run reports every row that fails, each by its
    // label.
    for (const auto& c : cases) EXPECT_EQ(c.run(), c.expected) << c.call;
}

// Tests written with TEST_P run only for a suite that has been given parameters, so the name here
// must be the one used in every TEST_P above.
ZORVA_TRACKER_ROADS(tracker_exports);

} // namespace
