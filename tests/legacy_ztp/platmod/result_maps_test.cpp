// What the module makes of each answer the tracker gives: one row per operation and answer, against the
// simulated tracker. A failure is logged once under the operation's name; a success logs nothing and hands over
// what the tracker answered.

#include <string>

#include "platmod_fixture.h"

namespace {

// In place of a status word: the tracker closes the link instead of answering.
constexpr uint32_t link_dropped = ~0U;

// The same bytes go to the simulator as its realm key and to platmod_ztp_open_realm, so the signed
// answer matches. With two different keys the row that expects success would fail.
const std::vector<uint8_t> realm_key = {'r', 'e', 'a', 'l', 'm'};
// Used in both directions: the simulator holds it as its calibration for the retrieve rows, and
// the apply rows send it. It contains zero bytes, so it has to be handled by length and not as a C
// string.
const std::vector<uint8_t> stored_calibration = {'Z', 'S', 'C', 'B', 0, 0, 0, 0};

// The host relies on a successful custom command having called its reply callback exactly once.
uint32_t custom_command(platmod_fixture& f) {
    // Comparing the whole vector checks the number of calls as well as the text: a second callback
    // would give two entries, and a callback on a failed command would give one where none is
    // expected.
    texts replies;
    const uint32_t result = platmod_command_custom_command(f.module, 0, 0, "ping", 4, &texts::on_block, &replies);
    EXPECT_EQ(replies.got, result == 0 ? std::vector<std::string>{"ping"} : std::vector<std::string>{});
    return result;
}

uint32_t calibration_retrieve(platmod_fixture& f) {
    texts blob;
    const uint32_t result = platmod_command_calibration_retrieve(f.module, 0, &texts::on_block, &blob);
    // Built from iterators so that all 8 bytes are kept. Built from a plain char pointer it would
    // end at the first zero, after 4 characters, and no longer equal the blob that on_block
    // records by size.
    const std::string stored(stored_calibration.begin(), stored_calibration.end());
    EXPECT_EQ(blob.got, result == 0 ? std::vector<std::string>{stored} : std::vector<std::string>{});
    return result;
}

// The simulator answers a point with the tracker's eye it was given: the right eye (host 1, tracker 2) comes
// back as outcome 1; compute answers both eyes (tracker 3), outcome 2. Failures leave the outcome alone.
uint32_t collect_per_eye(platmod_fixture& f) {
    // 9 is neither the 1 expected on success nor a cleared 0, so an outcome written on a failure
    // is noticed.
    uint32_t outcome = 9;
    const uint32_t result = platmod_ztp_calibration_collect_data_per_eye_2d(f.module, 0.5F, 0.5F, 1, &outcome);
    EXPECT_EQ(outcome, result == 0 ? 1U : 9U);
    return result;
}

uint32_t compute_per_eye(platmod_fixture& f) {
    uint32_t outcome = 9;
    const uint32_t result = platmod_ztp_calibration_compute_and_apply_per_eye(f.module, &outcome);
    EXPECT_EQ(outcome, result == 0 ? 2U : 9U);
    return result;
}

uint32_t open_realm(platmod_fixture& f) {
    // Success is checked at the simulator too, not just by the returned code. Its count is
    // compared with the one before the call, so it must grow by exactly one on success and stay
    // the same when the answer is refused or the link is lost.
    const uint32_t before = sim_tracker_realm_openings(f.tracker);
    const uint32_t result = platmod_ztp_open_realm(f.module, 7, realm_key.data(), realm_key.size());
    EXPECT_EQ(sim_tracker_realm_openings(f.tracker), before + (result == 0 ? 1 : 0));
    return result;
}

uint32_t calibration_apply(platmod_fixture& f) {
    return platmod_command_calibration_apply(f.module, 0, stored_calibration.data(), stored_calibration.size());
}

uint32_t lens_get(platmod_fixture& f) {
    // The 9s show whether the array was written. -32 is the simulator's own value, since the test
    // sets no lens configuration; only the first of the six floats is compared.
    float lenses[6] = {9, 9, 9, 9, 9, 9};
    const uint32_t result = platmod_property_lens_configuration_get(f.module, 0, lenses);
    EXPECT_EQ(lenses[0], result == 0 ? -32.0F : 9.0F);
    return result;
}

uint32_t lens_set(platmod_fixture& f) {
    const float lenses[6] = {-30, 0, 0, 30, 0, 0};
    return platmod_property_lens_configuration_set(f.module, 0, lenses);
}

uint32_t track_box_get(platmod_fixture& f) {
    platmod_track_box_t box{};
    return platmod_property_track_box_get(f.module, 0, &box);
}

uint32_t display_area_get(platmod_fixture& f) {
    platmod_display_area_t area{};
    return platmod_property_display_area_get(f.module, 0, &area);
}

uint32_t ztp_track_box_get(platmod_fixture& f) {
    // Left uninitialised because the one row using it expects a failure and the contents are not
    // read. A row that expects success should check them.
    float box[24];
    return platmod_ztp_get_track_box(f.module, box);
}

// Setting a frequency can fail at two requests, and the rows try both. A bad state in answer to
// the enumeration becomes PLATMOD_ERROR_INTERNAL, while the same status in answer to the switch
// itself becomes PLATMOD_ERROR_OPERATION_FAILED.
uint32_t frequency_set(platmod_fixture& f) {
    return platmod_property_advanced_gaze_output_frequency_set(f.module, 0, 60);
}

uint32_t enabled_eye_subscribe(platmod_fixture& f) {
    const uint32_t result = platmod_property_enabled_eye_subscribe(
        f.module, 0, [](uint32_t, void*) {}, nullptr);
    // The returned code and the slot must agree: a subscribe that reports an error may not leave
    // its callback behind, or the host would get calls for a subscription it was told it does not
    // have.
    EXPECT_EQ(f.module->slots[PLATMOD_SLOT_ENABLED_EYE].callback != nullptr, result == 0);
    return result;
}

uint32_t per_eye_capability(platmod_fixture& f) {
    // Unlike the per-eye outcomes, this output is overwritten on failure: the 9 must become 0, so
    // a caller that ignores the result reads "not supported".
    uint32_t supported = 9;
    const uint32_t result = platmod_ztp_capability_supported_calibration_per_eye(f.module, &supported);
    EXPECT_EQ(supported, result == 0 ? 1U : 0U) << "written on failure too";
    return result;
}

uint32_t face_type_get(platmod_fixture& f) {
    char face[64];
    return platmod_ztp_get_face_type(f.module, face);
}

// Here a lost link and a refusal part ways. With the link dropped the call returns 0 and the
// callback stays in its slot; with SIM_STATUS_INVALID_PARAMETER it returns PLATMOD_ERROR_INTERNAL
// and the slot must be empty. The same comparison covers both.
uint32_t gaze_point_subscribe(platmod_fixture& f) {
    const uint32_t result = platmod_stream_gaze_point_subscribe(
        f.module, 0, [](const platmod_gaze_point_t*, void*) {}, nullptr);
    EXPECT_EQ(f.module->slots[PLATMOD_SLOT_GAZE_POINT].callback != nullptr, result == 0);
    return result;
}

uint32_t image_subscribe(platmod_fixture& f) {
    return platmod_ztp_image_subscribe(
        f.module, [](const zorva_image_t*, void*) {}, nullptr);
}

// The subscribe is answered; only the unsubscribe meets the fault.
uint32_t image_unsubscribe(platmod_fixture& f) {
    // Faults are set before the operation runs and are keyed by opcode, so this subscribe goes
    // through although the unsubscribe fault is already in place. It must succeed, or the slot
    // would be empty from the start and the check below would prove nothing.
    EXPECT_EQ(image_subscribe(f), 0U);
    const uint32_t result = platmod_ztp_image_unsubscribe(f.module);
    EXPECT_EQ(f.module->slots[PLATMOD_SLOT_IMAGE].callback, nullptr) << "cleared whatever the tracker says";
    return result;
}

// The refusal that image_subscribe returns as ZORVA_ERROR_INVALID_PARAMETER comes back from this
// call as ZORVA_ERROR_INTERNAL, so the two cannot share one map.
uint32_t gaze_raw_subscribe(platmod_fixture& f) {
    return platmod_ztp_gaze_raw_subscribe(
        f.module, [](const zorva_gaze_raw_t*, void*) {}, nullptr);
}

uint32_t enumerate_stream_types(platmod_fixture& f) {
    return platmod_ztp_enumerate_stream_types(
        f.module, [](const zorva_stream_type_t*, void*) {}, nullptr);
}

// One row of the table. `call` is a plain function pointer, so a row can name one of the helpers
// above or hold a lambda, provided the lambda captures nothing and returns exactly uint32_t.
struct map_case {
    const char* operation; // the name its lines carry
    uint32_t opcode;       // the request answered with `status`; 0 for none
    uint32_t status;       // SIM_STATUS_* or link_dropped
    uint32_t expected;     // PLATMOD_ERROR_* or ZORVA_ERROR_*, as the operation returns
    uint32_t (*call)(platmod_fixture& f);
};

// Drops the prefix up to the first underscore and adds the row's index: row 9,
// "platmod_ztp_get_track_box", becomes "ztp_get_track_box_9". The index is needed because several
// rows share an operation and GoogleTest wants unique names. It also means that a row inserted in
// the middle renames those after it.
std::string case_name(const testing::TestParamInfo<map_case>& param) {
    std::string name = param.param.operation;
    name.erase(0, name.find('_') + 1);
    return name + "_" + std::to_string(param.index);
}

class ResultMaps : public testing::TestWithParam<map_case> {};

// A row gets its own fixture, with its own simulators and module, so a dropped link or a fault
// left set cannot reach the next row. Options have to be filled in before start(), because that is
// when the simulator is given them.
TEST_P(ResultMaps, TrackerAnswerBecomesTheModulesCode) {
    const map_case& c = GetParam();
    platmod_fixture f;
    f.tracker_options.realm.announced = true; // left closed at connect: no key is configured in the build
    f.tracker_options.realm.key = realm_key;
    f.tracker_options.state.calibration_active = true;
    // The seeded point lies at (0.5, 0.5), the coordinates the collect and discard rows pass, so
    // those calls name a point the simulator already has.
    f.tracker_options.state.calibration_points = {{0.5, 0.5, 0, 3, false}};
    f.tracker_options.state.calibration_data = stored_calibration;
    // Start runs without faults, so the requests made while connecting are answered normally. If
    // the faults were set earlier, a row whose opcode is also used at connect could fail here
    // instead of in the operation under test.
    ASSERT_EQ(f.start(), 0U);
    if (c.opcode != 0) {
        sim_tracker_faults faults;
        // link_dropped is not a status the simulator could send, so it goes into a separate set of
        // faults: the request with this opcode makes it close the link. Other values are sent back
        // as the answer's status word.
        if (c.status == link_dropped) {
            faults.drop_on.insert(c.opcode);
        } else {
            faults.error_status[c.opcode] = c.status;
        }
        sim_tracker_set_faults(f.tracker, faults);
    }
    // Counted before the call because starting up may already have logged lines under this name.
    // The quotes around the name are part of the search text, so a longer name that merely begins
    // with this one does not count.
    const std::size_t lines = f.errors_naming(std::string("in function \"") + c.operation + "\"");
    EXPECT_EQ(c.call(f), c.expected);
    // One line more for an error and none for success. This follows the returned code and not the
    // fault: the gaze point row with a dropped link expects 0, so it must add no line.
    EXPECT_EQ(f.errors_naming(std::string("in function \"") + c.operation + "\""), lines + (c.expected != 0 ? 1 : 0));
}

// With this opcode the test sets no faults at all, and the row's status is not read; SIM_STATUS_OK
// in such rows only documents what the tracker answers.
constexpr uint32_t none = 0;

// The expected code depends on the operation as much as on the answer.
// SIM_STATUS_INVALID_PARAMETER, for example, is PLATMOD_ERROR_INTERNAL when setting the lens
// configuration but PLATMOD_ERROR_INVALID_PARAMETER for a custom command. A change to a map shared
// by operations can therefore break rows in more than one group.
INSTANTIATE_TEST_SUITE_P(
    Rows, ResultMaps,
    testing::Values(
        // Lens configuration: refused by the tracker or not reached; its own map.
        map_case{"platmod_property_lens_configuration_get", none, SIM_STATUS_OK, PLATMOD_ERROR_NO_ERROR, &lens_get},
        map_case{"platmod_property_lens_configuration_get", ZTP_OPCODE_GET_LENS_CONFIGURATION, SIM_STATUS_NOT_SUPPORTED,
                 PLATMOD_ERROR_NOT_SUPPORTED, &lens_get},
        map_case{"platmod_property_lens_configuration_get", ZTP_OPCODE_GET_LENS_CONFIGURATION, link_dropped,
                 PLATMOD_ERROR_CONNECTION_FAILED, &lens_get},
        map_case{"platmod_property_lens_configuration_set", ZTP_OPCODE_SET_LENS_CONFIGURATION,
                 SIM_STATUS_INVALID_PARAMETER, PLATMOD_ERROR_INTERNAL, &lens_set},
        map_case{"platmod_property_lens_configuration_set", ZTP_OPCODE_SET_LENS_CONFIGURATION, SIM_STATUS_NOT_SUPPORTED,
                 PLATMOD_ERROR_NOT_SUPPORTED, &lens_set},
        // Geometry: the track box and the display area read the same answer differently.
        map_case{"platmod_property_track_box_get", ZTP_OPCODE_GET_TRACK_BOX, SIM_STATUS_NOT_SUPPORTED,
                 PLATMOD_ERROR_INTERNAL, &track_box_get},
        map_case{"platmod_property_track_box_get", ZTP_OPCODE_GET_TRACK_BOX, SIM_STATUS_INVALID_PARAMETER,
                 PLATMOD_ERROR_INVALID_PARAMETER, &track_box_get},
        map_case{"platmod_property_display_area_get", ZTP_OPCODE_GET_DISPLAY_AREA, SIM_STATUS_NOT_SUPPORTED,
                 PLATMOD_ERROR_NOT_SUPPORTED, &display_area_get},
        map_case{"platmod_property_display_area_get", ZTP_OPCODE_GET_DISPLAY_AREA, SIM_STATUS_INTERNAL,
                 PLATMOD_ERROR_CONNECTION_FAILED, &display_area_get},
        map_case{"platmod_ztp_get_track_box", ZTP_OPCODE_GET_TRACK_BOX, SIM_STATUS_NOT_SUPPORTED, ZORVA_ERROR_INTERNAL,
                 &ztp_track_box_get},
        // Output frequency: only the switch's bad state is an operation failure.
        map_case{"platmod_property_advanced_gaze_output_frequency_set", ZTP_OPCODE_SET_FREQUENCIES,
                 SIM_STATUS_BAD_STATE, PLATMOD_ERROR_OPERATION_FAILED, &frequency_set},
        map_case{"platmod_property_advanced_gaze_output_frequency_set", ZTP_OPCODE_ENUMERATE_FREQUENCIES,
                 SIM_STATUS_BAD_STATE, PLATMOD_ERROR_INTERNAL, &frequency_set},
        map_case{"platmod_property_enabled_eye_subscribe", ZTP_OPCODE_GET_ENABLED_EYE, link_dropped,
                 PLATMOD_ERROR_CONNECTION_FAILED, &enabled_eye_subscribe},
        // Custom command: the reply reaches the host once, or not at all.
        map_case{"platmod_command_custom_command", none, SIM_STATUS_OK, PLATMOD_ERROR_NO_ERROR, &custom_command},
        map_case{"platmod_command_custom_command", ZTP_OPCODE_CUSTOM_COMMAND, SIM_STATUS_INVALID_PARAMETER,
                 PLATMOD_ERROR_INVALID_PARAMETER, &custom_command},
        map_case{"platmod_command_custom_command", ZTP_OPCODE_CUSTOM_COMMAND, link_dropped,
                 PLATMOD_ERROR_CONNECTION_FAILED, &custom_command},
        // Calibration retrieve: the stored blob, once.
        map_case{"platmod_command_calibration_retrieve", none, SIM_STATUS_OK, PLATMOD_ERROR_NO_ERROR,
                 &calibration_retrieve},
        map_case{"platmod_command_calibration_retrieve", ZTP_OPCODE_CALIBRATION_RETRIEVE, SIM_STATUS_OPERATION_FAILED,
                 PLATMOD_ERROR_OPERATION_FAILED, &calibration_retrieve},
        map_case{"platmod_command_calibration_retrieve", ZTP_OPCODE_CALIBRATION_RETRIEVE, SIM_STATUS_BAD_STATE,
                 PLATMOD_ERROR_INTERNAL, &calibration_retrieve},
        // Calibration commands: start, point and apply each have their map.
        map_case{"platmod_command_calibration_start", ZTP_OPCODE_CALIBRATION_START, SIM_STATUS_INVALID_PARAMETER,
                 PLATMOD_ERROR_INTERNAL,
                 [](platmod_fixture& f) { return platmod_command_calibration_start(f.module, 0); }},
        map_case{
            "platmod_command_calibration_collect_data_2d", ZTP_OPCODE_CALIBRATION_ADD_POINT,
            SIM_STATUS_INVALID_PARAMETER, PLATMOD_ERROR_INVALID_PARAMETER,
            [](platmod_fixture& f) { return platmod_command_calibration_collect_data_2d(f.module, 0, 0.5F, 0.5F); }},
        map_case{"platmod_command_calibration_clear", ZTP_OPCODE_CALIBRATION_CLEAR, SIM_STATUS_BAD_STATE,
                 PLATMOD_ERROR_CALIBRATION_NOT_STARTED,
                 [](platmod_fixture& f) { return platmod_command_calibration_clear(f.module, 0); }},
        map_case{"platmod_command_calibration_apply", ZTP_OPCODE_CALIBRATION_APPLY, SIM_STATUS_INTERNAL,
                 PLATMOD_ERROR_OPERATION_FAILED, &calibration_apply},
        map_case{"platmod_command_calibration_apply", ZTP_OPCODE_CALIBRATION_APPLY, SIM_STATUS_NOT_SUPPORTED,
                 PLATMOD_ERROR_INTERNAL, &calibration_apply},
        // Per-eye calibration: the outcome on success, and three maps that differ.
        map_case{"platmod_ztp_calibration_collect_data_per_eye_2d", none, SIM_STATUS_OK, ZORVA_ERROR_NO_ERROR,
                 &collect_per_eye},
        map_case{"platmod_ztp_calibration_collect_data_per_eye_2d", ZTP_OPCODE_CALIBRATION_ADD_POINT_PER_EYE,
                 SIM_STATUS_OPERATION_FAILED, ZORVA_ERROR_OPERATION_FAILED, &collect_per_eye},
        map_case{"platmod_ztp_calibration_collect_data_per_eye_2d", ZTP_OPCODE_CALIBRATION_ADD_POINT_PER_EYE,
                 SIM_STATUS_BAD_STATE, ZORVA_ERROR_CALIBRATION_NOT_STARTED, &collect_per_eye},
        map_case{"platmod_ztp_calibration_discard_data_per_eye_2d", none, SIM_STATUS_OK, ZORVA_ERROR_NO_ERROR,
                 [](platmod_fixture& f) {
                     // The cast fixes the lambda's return type to uint32_t; without it a function
                     // returning another type would give a lambda that does not convert to
                     // map_case::call.
                     return static_cast<uint32_t>(
                         platmod_ztp_calibration_discard_data_per_eye_2d(f.module, 0.5F, 0.5F, 0));
                 }},
        map_case{"platmod_ztp_calibration_discard_data_per_eye_2d", ZTP_OPCODE_CALIBRATION_REMOVE_POINT,
                 SIM_STATUS_OPERATION_FAILED, ZORVA_ERROR_INTERNAL,
                 [](platmod_fixture& f) {
                     // SIM_STATUS_OPERATION_FAILED is passed on as such when a point is collected
                     // per eye, but becomes ZORVA_ERROR_INTERNAL when one is discarded.
                     return static_cast<uint32_t>(
                         platmod_ztp_calibration_discard_data_per_eye_2d(f.module, 0.5F, 0.5F, 2));
                 }},
        map_case{"platmod_ztp_calibration_compute_and_apply_per_eye", none, SIM_STATUS_OK, ZORVA_ERROR_NO_ERROR,
                 &compute_per_eye},
        map_case{"platmod_ztp_calibration_compute_and_apply_per_eye", ZTP_OPCODE_CALIBRATION_COMPUTE_AND_APPLY_PER_EYE,
                 SIM_STATUS_INVALID_PARAMETER, ZORVA_ERROR_INTERNAL, &compute_per_eye},
        map_case{"platmod_ztp_calibration_compute_and_apply_per_eye", ZTP_OPCODE_CALIBRATION_COMPUTE_AND_APPLY_PER_EYE,
                 SIM_STATUS_BAD_STATE, ZORVA_ERROR_CALIBRATION_NOT_STARTED, &compute_per_eye},
        // Realm opening: the challenge signed with the key opens it; a refused answer or a lost link does not.
        map_case{"platmod_ztp_open_realm", none, SIM_STATUS_OK, ZORVA_ERROR_NO_ERROR, &open_realm},
        map_case{"platmod_ztp_open_realm", ZTP_OPCODE_REALM_RESPONSE, SIM_STATUS_INVALID_PARAMETER,
                 ZORVA_ERROR_INVALID_PARAMETER, &open_realm},
        map_case{"platmod_ztp_open_realm", ZTP_OPCODE_OPEN_REALM, link_dropped, ZORVA_ERROR_CONNECTION_FAILED,
                 &open_realm},
        // Legacy-only queries.
        map_case{"platmod_ztp_capability_supported_calibration_per_eye", none, SIM_STATUS_OK, ZORVA_ERROR_NO_ERROR,
                 &per_eye_capability},
        map_case{"platmod_ztp_capability_supported_calibration_per_eye", ZTP_OPCODE_GET_CAPABILITIES, link_dropped,
                 ZORVA_ERROR_CONNECTION_FAILED, &per_eye_capability},
        map_case{"platmod_ztp_get_face_type", ZTP_OPCODE_GET_FACE_TYPE, SIM_STATUS_BAD_STATE, ZORVA_ERROR_INTERNAL,
                 &face_type_get},
        map_case{
            "platmod_ztp_set_face_type", ZTP_OPCODE_SET_FACE_TYPE, SIM_STATUS_BAD_STATE, ZORVA_ERROR_OPERATION_FAILED,
            [](platmod_fixture& f) { return static_cast<uint32_t>(platmod_ztp_set_face_type(f.module, "Human")); }},
        map_case{"platmod_ztp_enumerate_stream_types", ZTP_OPCODE_ENUMERATE_STREAM_TYPES, SIM_STATUS_INTERNAL,
                 ZORVA_ERROR_CONNECTION_FAILED, &enumerate_stream_types},
        map_case{"platmod_ztp_enumerate_stream_types", ZTP_OPCODE_ENUMERATE_STREAM_TYPES, link_dropped,
                 ZORVA_ERROR_CONNECTION_FAILED, &enumerate_stream_types},
        // Subscriptions: an unreachable tracker keeps the subscription; the two legacy maps differ.
        map_case{"platmod_stream_gaze_point_subscribe", ZTP_OPCODE_SUBSCRIBE, link_dropped, PLATMOD_ERROR_NO_ERROR,
                 &gaze_point_subscribe},
        map_case{"platmod_stream_gaze_point_subscribe", ZTP_OPCODE_SUBSCRIBE, SIM_STATUS_INVALID_PARAMETER,
                 PLATMOD_ERROR_INTERNAL, &gaze_point_subscribe},
        map_case{"platmod_ztp_image_subscribe", ZTP_OPCODE_SUBSCRIBE, SIM_STATUS_INVALID_PARAMETER,
                 ZORVA_ERROR_INVALID_PARAMETER, &image_subscribe},
        map_case{"platmod_ztp_image_unsubscribe", ZTP_OPCODE_UNSUBSCRIBE, SIM_STATUS_TOO_MANY_SUBSCRIBERS,
                 ZORVA_ERROR_INTERNAL, &image_unsubscribe},
        map_case{"platmod_ztp_gaze_raw_subscribe", ZTP_OPCODE_SUBSCRIBE, SIM_STATUS_INVALID_PARAMETER,
                 ZORVA_ERROR_INTERNAL, &gaze_raw_subscribe}),
    case_name);

} // namespace
