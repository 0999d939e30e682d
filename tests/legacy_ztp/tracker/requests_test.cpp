// Every request family: what goes on the wire and what the caller gets back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client_fixture.h"

namespace {

struct TrackerRequests : testing::Test {
    void SetUp() override { ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR); }
    // The fields of the only request of this opcode sent so far.
    bytes fields_of(uint32_t opcode) {
        const auto sent = f.sent(opcode);
        EXPECT_EQ(sent.size(), 1u) << opcode;
        return sent.empty() ? bytes{} : sent[0].fields;
    }
    client_fixture f;
};

struct simple_case {
    const char* name;
    tracker_error (*call)(tracker_t*);
    uint32_t opcode;
    bytes fields;
};

bytes no_fields() {
    return {};
}

TEST_F(TrackerRequests, RequestsWithoutOutputsSendTheirOpcodeAndFields) {
    const bytes empty_array = field(23, be32(0));
    const simple_case cases[] = {
        {"gaze subscribe", &tracker_gaze_subscribe, 1220, u32f(1280) + empty_array},
        {"image subscribe", &tracker_image_subscribe, 1220, u32f(1281) + empty_array},
        {"clean ir subscribe", &tracker_clean_ir_subscribe, 1220, u32f(1282) + empty_array},
        {"presence subscribe", &tracker_presence_subscribe, 1220, u32f(1284) + empty_array},
        {"wearable subscribe", &tracker_wearable_subscribe, 1220, u32f(1285) + empty_array},
        {"custom subscribe", &tracker_custom_stream_subscribe, 1220, u32f(6000) + empty_array},
        {"diagnostics subscribe", &tracker_diagnostics_image_subscribe, 1220, u32f(1286) + empty_array},
        {"syncport subscribe", &tracker_digital_syncport_subscribe, 1220, u32f(1287) + empty_array},
        {"collection subscribe", &tracker_image_collection_subscribe, 1220, u32f(1288) + empty_array},
        {"gaze unsubscribe", &tracker_gaze_unsubscribe, 1230, u32f(1280)},
        {"image unsubscribe", &tracker_image_unsubscribe, 1230, u32f(1281)},
        {"clean ir unsubscribe", &tracker_clean_ir_unsubscribe, 1230, u32f(1282)},
        {"presence unsubscribe", &tracker_presence_unsubscribe, 1230, u32f(1284)},
        {"wearable unsubscribe", &tracker_wearable_unsubscribe, 1230, u32f(1285)},
        {"custom unsubscribe", &tracker_custom_stream_unsubscribe, 1230, u32f(6000)},
        {"diagnostics unsubscribe", &tracker_diagnostics_image_unsubscribe, 1230, u32f(1286)},
        {"syncport unsubscribe", &tracker_digital_syncport_unsubscribe, 1230, u32f(1287)},
        {"collection unsubscribe", &tracker_image_collection_unsubscribe, 1230, u32f(1288)},
        {"calibration start", &tracker_calibration_start, 1010, no_fields()},
        {"calibration stop", &tracker_calibration_stop, 1020, no_fields()},
        {"calibration clear", &tracker_calibration_clear, 1060, no_fields()},
        {"compute and apply", &tracker_calibration_compute_and_apply, 1070, no_fields()},
        {"power save on", &tracker_power_save_activate, 3000, no_fields()},
        {"power save off", &tracker_power_save_deactivate, 3010, no_fields()},
        {"remote wake on", &tracker_remote_wake_activate, 3040, no_fields()},
        {"remote wake off", &tracker_remote_wake_deactivate, 3050, no_fields()},
        {"pause", &tracker_pause_device, 3100, u32f(1)},
        {"resume", &tracker_resume_device, 3100, u32f(0)},
    };
    for (const simple_case& c : cases) {
        const std::size_t before = f.peer->requests().size();
        const uint32_t last = f.last_transaction_id();
        EXPECT_EQ(c.call(f.tracker), TRACKER_ERROR_NO_ERROR) << c.name;
        const auto requests = f.peer->requests();
        ASSERT_EQ(requests.size(), before + 1) << c.name;
        EXPECT_EQ(requests.back().opcode, c.opcode) << c.name;
        EXPECT_EQ(requests.back().fields, c.fields) << c.name;
        EXPECT_EQ(requests.back().transaction_id, last + 1) << c.name;
    }
    // A refusal is the engine's code and the subscription writes no line of its own.
    f.peer->answer(1220, scripted_answer{{}, 0x20000516});
    f.log.clear();
    EXPECT_EQ(tracker_gaze_subscribe(f.tracker), TRACKER_ERROR_TOO_MANY_SUBSCRIBERS);
    EXPECT_EQ(f.log.count_containing("tracker_subscribe ("), 0u);
}

TEST(TrackerGates, ProtocolGatesRefuseWithNothingSent) {
    const struct {
        uint32_t version;
        tracker_error (*call)(tracker_t*);
    } gated[] = {
        {0x10006, [](tracker_t* t) { return tracker_set_enabled_eye(t, 1); }},
        {0x10006,
         [](tracker_t* t) {
             uint32_t eye = 0;
             return tracker_get_enabled_eye(t, &eye);
         }},
        {0x10003, &tracker_pause_device},
        {0x10003, [](tracker_t* t) { return tracker_calibration_add_point_3d(t, 1, 2, 3); }},
        {0x10003, [](tracker_t* t) { return tracker_calibration_remove_point_3d(t, 1, 2, 3); }},
        {0x10003, [](tracker_t* t) { return tracker_get_properties(t, nullptr); }},
        {0x10002, &tracker_power_save_activate},
        {0x10001, [](tracker_t* t) { return tracker_get_geometry_mounting(t, nullptr); }},
        {0x10001, [](tracker_t* t) { return tracker_send_custom_command(t, nullptr, 0, nullptr, nullptr); }},
        {0x10007, [](tracker_t* t) { return tracker_calibration_remove_point_per_eye(t, 1, 2, 1); }},
    };
    // The version is the one the tracker answers in the hello; each gate meets a tracker of its own.
    for (const auto& g : gated) {
        client_fixture f;
        f.peer->version = g.version;
        ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
        ASSERT_EQ(tracker_get_protocol_version(f.tracker), g.version);
        const std::size_t before = f.peer->requests().size();
        f.log.clear();
        EXPECT_EQ(g.call(f.tracker), TRACKER_ERROR_NOT_SUPPORTED) << std::hex << g.version;
        EXPECT_EQ(f.peer->requests().size(), before);
        EXPECT_EQ(f.log.count(), 0u);
        if (g.version == 0x10006) {
            uint32_t* none = nullptr;
            EXPECT_EQ(tracker_get_enabled_eye(f.tracker, none), TRACKER_ERROR_INVALID_PARAMETER);
        }
    }
}

TEST_F(TrackerRequests, DeviceInformationIsCutToItsFields) {
    const std::string first(200, 'A');
    f.peer->answer(1420, string_field(first) + string_field("two") + string_field("gen") + string_field("four"));
    tracker_device_info info{};
    ASSERT_EQ(tracker_get_device_info(f.tracker, &info), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(std::string(info.identity_1), first.substr(0, 127));
    EXPECT_STREQ(info.generation, "gen");
    EXPECT_STREQ(info.identity_4, "four");

    f.peer->answer(1420, string_field("a") + string_field("b") + string_field("c"));
    tracker_device_info untouched{};
    std::memset(&untouched, 'x', sizeof untouched);
    tracker_device_info kept = untouched;
    EXPECT_EQ(tracker_get_device_info(f.tracker, &kept), TRACKER_ERROR_INTERNAL);
    EXPECT_EQ(std::memcmp(&kept, &untouched, sizeof kept), 0);
    EXPECT_EQ(tracker_get_device_info(f.tracker, nullptr), TRACKER_ERROR_INTERNAL);
}

TEST_F(TrackerRequests, PropertiesKeepTheirKeysAndRefuseABadFlag) {
    f.peer->answer(1330, key_value(0, "HMD") + key_value(5, "true") + key_value(8, std::string(100, 'p')) +
                             key_value(2, "skipped") + key_value(12, "skipped"));
    tracker_properties p{};
    p.property_3_present = 1;
    ASSERT_EQ(tracker_get_properties(f.tracker, &p), TRACKER_ERROR_NO_ERROR);
    EXPECT_STREQ(p.property_0, "HMD");
    EXPECT_EQ(p.property_5, 1u);
    EXPECT_EQ(std::string(p.property_8), std::string(64, 'p'));
    EXPECT_EQ(p.property_0_present + p.property_5_present + p.property_8_present, 3u);
    EXPECT_EQ(p.property_1_present + p.property_3_present + p.property_4_present + p.property_7_present +
                  p.property_9_present + p.property_10_present + p.property_11_present,
              0u);

    f.peer->answer(1330, key_value(1, "TRUE"));
    EXPECT_EQ(tracker_get_properties(f.tracker, &p), TRACKER_ERROR_INTERNAL);
}

TEST_F(TrackerRequests, StatusFlagsTextsAndTheCalibrationId) {
    const struct {
        const char* text;
        uint32_t id;
    } ids[] = {{"0x1F", 31},
               {"12abc", 12},
               {"letters", 0},
               {" -1", 0xFFFFFFFF},
               {"4294967295", 4294967295u},
               {"3000000000", 3000000000u},
               {"99999999999", 0xFFFFFFFF},
               {"010", 8}};
    for (const auto& c : ids) {
        f.peer->answer(1490, key_value(7, c.text));
        tracker_status s{};
        ASSERT_EQ(tracker_get_status(f.tracker, &s), TRACKER_ERROR_NO_ERROR) << c.text;
        EXPECT_EQ(s.calibration_id, c.id) << c.text;
        EXPECT_EQ(s.calibration_id_present, 1u);
    }
    f.peer->answer(1490, key_value(1, "true") + key_value(4, "true") + key_value(5, std::string(600, 'e')) +
                             key_value(8, "false"));
    tracker_status s{};
    s.device_paused_present = 1;
    ASSERT_EQ(tracker_get_status(f.tracker, &s), TRACKER_ERROR_NO_ERROR); // a flag under key 4 is skipped
    EXPECT_EQ(s.power_save_active, 1u);
    EXPECT_EQ(s.power_save_active_present, 1u);
    EXPECT_EQ(s.device_paused_present, 0u);
    EXPECT_EQ(s.calibration_active_present, 1u);
    EXPECT_EQ(std::string(s.fault), std::string(119, 'e')); // the list keeps 119 characters of a text

    f.peer->answer(1490, key_value(3, "yes"));
    EXPECT_EQ(tracker_get_status(f.tracker, &s), TRACKER_ERROR_INTERNAL);
    f.peer->answer(1490, bytes{});
    ASSERT_EQ(tracker_get_status(f.tracker, &s), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(s.power_save_active_present + s.calibration_id_present + s.fault_present, 0u);
}

TEST_F(TrackerRequests, CapabilitiesAreTrueOnlyForTrue) {
    f.peer->answer(1350, list_head(5, 10000) + key_value(1, "TRUE") + key_value(3, "true") + key_value(3, "false") +
                             key_value(4, "true") + key_value(9, "true"));
    uint32_t flags[6] = {9, 9, 9, 9, 9, 9};
    ASSERT_EQ(tracker_get_capabilities(f.tracker, flags), TRACKER_ERROR_NO_ERROR);
    const uint32_t expected[6] = {0, 0, 0, 0, 1, 0};
    EXPECT_EQ(std::memcmp(flags, expected, sizeof flags), 0);
}

TEST_F(TrackerRequests, NamesAndModesAreCutAndSetAsGiven) {
    f.peer->answer(1700, string_field(std::string(70, 'n')));
    f.peer->answer(2010, string_field(std::string(100, 'm')));
    f.peer->answer(3300, string_field("adult"));
    char text[64] = {};
    ASSERT_EQ(tracker_get_device_name(f.tracker, text), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(std::string(text), std::string(63, 'n'));
    ASSERT_EQ(tracker_get_illumination_mode(f.tracker, text), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(std::string(text), std::string(63, 'm'));
    ASSERT_EQ(tracker_get_face_type(f.tracker, text), TRACKER_ERROR_NO_ERROR);
    EXPECT_STREQ(text, "adult");
    EXPECT_EQ(tracker_set_device_name(f.tracker, "mine"), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(tracker_set_illumination_mode(f.tracker, "bright"), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(tracker_set_face_type(f.tracker, "child"), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(fields_of(1710), string_field("mine"));
    EXPECT_EQ(fields_of(2020), string_field("bright"));
    EXPECT_EQ(fields_of(3310), string_field("child"));
    EXPECT_EQ(tracker_set_face_type(f.tracker, nullptr), TRACKER_ERROR_INTERNAL);

    f.peer->answer(2010, bytes{});
    std::memcpy(text, "kept", 5);
    f.peer->answer(2010, scripted_answer{{}, 0});
    EXPECT_EQ(tracker_get_illumination_mode(f.tracker, text), TRACKER_ERROR_INTERNAL);
    EXPECT_STREQ(text, "kept");
}

TEST_F(TrackerRequests, GeometryIsReadInTheTrackersOrder) {
    f.peer->answer(1430, point3d(-100, 200, 0) + point3d(100, 200, 0) + point3d(-100, 0, 0));
    float area[9] = {};
    ASSERT_EQ(tracker_get_display_area(f.tracker, area), TRACKER_ERROR_NO_ERROR);
    const float expected[9] = {-100, 200, 0, 100, 200, 0, -100, 0, 0};
    EXPECT_EQ(std::memcmp(area, expected, sizeof area), 0);
    EXPECT_EQ(tracker_set_display_area(f.tracker, expected), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(fields_of(1440),
              point3d(-100, 200, 0) + point3d(100, 200, 0) + point3d(-100, 0, 0) + list_head(0, 12345));

    f.peer->answer(1430, point3d(1, 2, 3) + fx16f(1) + point3d(1, 2, 3));
    float kept[9] = {5, 5, 5, 5, 5, 5, 5, 5, 5};
    EXPECT_EQ(tracker_get_display_area(f.tracker, kept), TRACKER_ERROR_INTERNAL);
    EXPECT_EQ(kept[0], 5.0f);

    bytes box;
    for (int i = 0; i < 8; ++i) box = box + point3d(i, -i, 2 * i);
    f.peer->answer(1400, box);
    float corners[24] = {};
    ASSERT_EQ(tracker_get_track_box(f.tracker, corners), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(corners[21], 7.0f);
    EXPECT_EQ(corners[23], 14.0f);

    f.peer->answer(2110, u32f(3) + fx16f(1.5) + fx16f(-20) + point3d(1, 2, 3) + point3d(4, 5, 6));
    tracker_geometry_mounting mounting{};
    ASSERT_EQ(tracker_get_geometry_mounting(f.tracker, &mounting), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(mounting.value_1, 3u);
    EXPECT_EQ(mounting.angle, -20.0f);
    EXPECT_EQ(mounting.offset_2[2], 6.0f);

    f.peer->answer(1460, u32f(2));
    uint32_t writable = 0;
    ASSERT_EQ(tracker_display_area_writable(f.tracker, &writable), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(writable, 2u);
}

TEST_F(TrackerRequests, FrequenciesEyesAndLenses) {
    EXPECT_EQ(tracker_set_output_frequency(f.tracker, 59.94f), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(fields_of(1620), field(3, be32(3928227)));
    f.peer->answer(1610, fx16f(120));
    float frequency = 0;
    ASSERT_EQ(tracker_get_output_frequency(f.tracker, &frequency), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(frequency, 120.0f);

    std::vector<double> twelve;
    for (int i = 1; i <= 12; ++i) twelve.push_back(i * 10.0);
    f.peer->answer(1630, float_array_field(twelve));
    std::vector<float> listed;
    const tracker_frequency_receiver receiver{
        [](float value, void* user) { static_cast<std::vector<float>*>(user)->push_back(value); }, &listed};
    ASSERT_EQ(tracker_enumerate_output_frequencies(f.tracker, &receiver), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(listed.size(), 10u);

    f.peer->answer(1650, struct_head(11000, 2) + u32f(7) + u32f(120));
    uint32_t hz = 0, first = 0;
    ASSERT_EQ(tracker_get_frequencies(f.tracker, &hz, &first), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(hz, 120u);
    EXPECT_EQ(first, 7u);
    EXPECT_EQ(tracker_set_frequencies(f.tracker, 120, 7), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(fields_of(1660), struct_head(11000, 2) + u32f(7) + u32f(120));
    f.peer->answer(1670, list_head(2, 11000) + struct_head(11000, 2) + u32f(1) + u32f(60) + struct_head(11000, 2) +
                             u32f(2) + u32f(90));
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    ASSERT_EQ(tracker_enumerate_frequencies(
                  f.tracker,
                  [](uint32_t h, uint32_t v, void* user) {
                      static_cast<std::vector<std::pair<uint32_t, uint32_t>>*>(user)->emplace_back(h, v);
                  },
                  &pairs),
              TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(pairs, (std::vector<std::pair<uint32_t, uint32_t>>{{60, 1}, {90, 2}}));
    EXPECT_EQ(tracker_enumerate_frequencies(f.tracker, nullptr, nullptr), TRACKER_ERROR_INVALID_PARAMETER);

    EXPECT_EQ(tracker_set_enabled_eye(f.tracker, 0), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(fields_of(3160), u32f(3));
    f.peer->answer(3170, u32f(5));
    uint32_t eye = 0;
    ASSERT_EQ(tracker_get_enabled_eye(f.tracker, &eye), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(eye, 3u);

    const float lenses[6] = {1, 2, 3, 4, 5, 6};
    EXPECT_EQ(tracker_set_lens_configuration(f.tracker, lenses), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(fields_of(1470), point3d(1, 2, 3) + point3d(4, 5, 6));
    f.peer->answer(1480, point3d(1, 2, 3));
    float read[6] = {};
    EXPECT_EQ(tracker_get_lens_configuration(f.tracker, read), TRACKER_ERROR_INTERNAL);
}

TEST_F(TrackerRequests, LowBlinkEnablesItsExtensionEveryTime) {
    f.peer->answer(1920, u32f(1));
    uint32_t value = 0;
    ASSERT_EQ(tracker_get_lowblinkmode(f.tracker, &value), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(value, 1u);
    ASSERT_EQ(tracker_set_lowblinkmode(f.tracker, 0), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(f.sent(1800).size(), 2u);
    EXPECT_EQ(f.sent(1800)[0].fields, u32f(1));
    EXPECT_EQ(tracker_get_lowblinkmode(f.tracker, nullptr), TRACKER_ERROR_INTERNAL);
    EXPECT_EQ(f.sent(1800).size(), 2u);

    f.peer->answer(1800, scripted_answer{{}, 0x20000500});
    EXPECT_EQ(tracker_get_lowblinkmode(f.tracker, &value), TRACKER_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(tracker_set_lowblinkmode(f.tracker, 1), TRACKER_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(f.sent(1920).size(), 1u);
    EXPECT_EQ(f.sent(1930).size(), 1u);
}

TEST_F(TrackerRequests, CalibrationPointsGoOutAsFixedPointDoubles) {
    ASSERT_EQ(tracker_calibration_add_point(f.tracker, 0.5f, 0.25f), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(fields_of(1030), fx42f(0.5) + fx42f(0.25) + u32f(3));
    ASSERT_EQ(tracker_calibration_remove_point(f.tracker, 0.5f, 0.25f), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(tracker_calibration_add_point_3d(f.tracker, 1, 2, 3), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(fields_of(1031), fx42f(1) + fx42f(2) + fx42f(3) + u32f(3));
    ASSERT_EQ(tracker_calibration_remove_point_3d(f.tracker, 1, 2, 3), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(fields_of(1081), fx42f(1) + fx42f(2) + fx42f(3) + u32f(3));

    f.peer->answer(1032, u32f(5));
    uint32_t status = 0;
    ASSERT_EQ(tracker_calibration_add_point_per_eye(f.tracker, 0.5f, 0.5f, 7, &status), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(status, 3u);
    EXPECT_EQ(fields_of(1032), fx42f(0.5) + fx42f(0.5) + u32f(3));
    ASSERT_EQ(tracker_calibration_remove_point_per_eye(f.tracker, 0.5f, 0.5f, 2), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(f.sent(1080).back().fields, fx42f(0.5) + fx42f(0.5) + u32f(2));
    f.peer->answer(1071, u32f(2));
    ASSERT_EQ(tracker_calibration_compute_and_apply_per_eye(f.tracker, &status), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(status, 2u);
    f.peer->answer(1071, scripted_answer{{}, 0x20000508});
    EXPECT_EQ(tracker_calibration_compute_and_apply_per_eye(f.tracker, &status), TRACKER_ERROR_BAD_STATE);
}

TEST_F(TrackerRequests, CalibrationDataAndPassThroughBlocks) {
    const uint32_t last = f.last_transaction_id();
    EXPECT_EQ(tracker_calibration_apply(f.tracker, nullptr, 5), TRACKER_ERROR_INTERNAL);
    bytes data(100000);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i);
    const int64_t live_before = f.allocator.live_bytes();
    ASSERT_EQ(tracker_calibration_apply(f.tracker, data.data(), data.size()), TRACKER_ERROR_NO_ERROR);
    EXPECT_GE(f.allocator.live_bytes() - live_before, 101024); // the send buffer grew for the block
    EXPECT_EQ(fields_of(1110), blob_field(data));
    EXPECT_EQ(f.last_transaction_id(), last + 1); // the refused call took no id

    int calls = 0;
    const tracker_block_receiver counter{[](const void*, uint64_t, void* user) { ++*static_cast<int*>(user); }, &calls};
    f.peer->answer(1100, bytes{});
    EXPECT_EQ(tracker_calibration_retrieve(f.tracker, &counter), TRACKER_ERROR_INTERNAL);
    EXPECT_EQ(calls, 0);
    f.peer->answer(5000, bytes{});
    EXPECT_EQ(tracker_send_custom_command(f.tracker, data.data(), 3, counter.fn, &calls), TRACKER_ERROR_INTERNAL);
    EXPECT_EQ(calls, 0);
    f.peer->answer(5000, blob_field({}));
    EXPECT_EQ(tracker_send_custom_command(f.tracker, data.data(), 0, counter.fn, &calls), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(tracker_send_custom_command(f.tracker, data.data(), 1, nullptr, nullptr), TRACKER_ERROR_INTERNAL);

    f.peer->answer(1510, blob_field({4, 5}));
    EXPECT_EQ(tracker_diagnostics_get_data(f.tracker, 9, counter.fn, &calls), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(fields_of(1510), u32f(9));
    EXPECT_EQ(tracker_diagnostics_dump_images(f.tracker, 1, 2), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(fields_of(1500), u32f(1) + u32f(2));

    f.peer->answer(1310, struct_head(6000, 5) + string_field("key") + u32f(0) + u32f(0) + u32f(0) +
                             string_field(std::string(600, 'v')));
    char value[512];
    EXPECT_EQ(tracker_get_configuration_key(f.tracker, value, nullptr), TRACKER_ERROR_INVALID_PARAMETER);
    ASSERT_EQ(tracker_get_configuration_key(f.tracker, value, "key"), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(std::string(value), std::string(511, 'v'));
}

TEST_F(TrackerRequests, ADiagnosticsQueryHasNoDeadline) {
    f.peer->answer(1510, scripted_answer{blob_field({1}), 0, 3500});
    int calls = 0;
    EXPECT_EQ(tracker_diagnostics_get_data(
                  f.tracker, 1, [](const void*, uint64_t, void* user) { ++*static_cast<int*>(user); }, &calls),
              TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(calls, 1);
}

struct listing {
    client_fixture* f;
    std::vector<tracker_stream_type_record> types;
    std::vector<std::vector<uint32_t>> columns; // per listed type, asked from inside the callback
};

TEST_F(TrackerRequests, StreamTypesListAndReceiversMayAskFurther) {
    bytes types = list_head(4, 5001);
    const std::pair<uint32_t, std::string> offered[] = {
        {1280, "gaze"}, {1284, "presence"}, {1283, std::string(70, 'x')}, {4321, "unknown"}};
    for (const auto& [opcode, text] : offered) {
        types = types + struct_head(5001, 4) + u32f(opcode) + string_field(text) + string_field("two") + u32f(9);
    }
    f.peer->answer(1200, types);
    f.peer->intercept([](scripted_tracker& peer, const received_request& request) {
        if (request.opcode != 1210) return false;
        // The columns of a stream are its data opcode's last digit, once and twice.
        const uint32_t opcode = request.fields.size() >= 9 ? be32_at(request.fields, 5) : 0;
        bytes listed = list_head(2, 5000);
        for (uint32_t id : {opcode % 10, opcode % 10 * 2}) {
            listed =
                listed + struct_head(5000, 5) + u32f(id) + string_field("a") + string_field("b") + u32f(1) + u32f(2);
        }
        peer.send(frame('R', request.transaction_id, 1210, listed));
        return true;
    });
    listing seen{&f, {}, {}};
    ASSERT_EQ(tracker_enumerate_stream_types(
                  f.tracker,
                  [](const tracker_stream_type_record* record, void* user) {
                      auto* l = static_cast<listing*>(user);
                      l->types.push_back(*record);
                      std::vector<uint32_t> ids;
                      EXPECT_EQ(tracker_enumerate_stream_type_columns(
                                    l->f->tracker, record->stream_type,
                                    [](const tracker_stream_column_record* column, void* u) {
                                        static_cast<std::vector<uint32_t>*>(u)->push_back(column->column_id);
                                    },
                                    &ids),
                                TRACKER_ERROR_NO_ERROR);
                      l->columns.push_back(ids);
                  },
                  &seen),
              TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(seen.types.size(), 4u);
    EXPECT_EQ(seen.types[0].stream_type, TRACKER_ENUMERATED_STREAM_GAZE);
    EXPECT_EQ(seen.types[1].stream_type, TRACKER_ENUMERATED_STREAM_PRESENCE);
    EXPECT_EQ(seen.types[2].stream_type, TRACKER_ENUMERATED_STREAM_OPCODE_1283);
    EXPECT_EQ(std::string(seen.types[2].text_1), std::string(63, 'x'));
    EXPECT_EQ(seen.types[3].stream_type, TRACKER_ENUMERATED_STREAM_NONE);
    EXPECT_EQ(seen.types[3].word, 9u);
    // Each type's own columns, though every callback's request replaced the answer being walked.
    EXPECT_EQ(seen.columns[0], (std::vector<uint32_t>{0, 0}));
    EXPECT_EQ(seen.columns[1], (std::vector<uint32_t>{4, 8}));
    EXPECT_EQ(seen.columns[2], (std::vector<uint32_t>{0, 0})); // neither names a stream to ask about
    EXPECT_EQ(seen.columns[3], (std::vector<uint32_t>{0, 0}));
    const auto asked = f.sent(1210);
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[1].fields, u32f(1284));
    EXPECT_EQ(asked[2].fields, u32f(0));
    EXPECT_EQ(asked[3].fields, u32f(0));

    const std::size_t before = f.peer->requests().size();
    const uint32_t last = f.last_transaction_id();
    EXPECT_EQ(tracker_enumerate_stream_types(f.tracker, nullptr, nullptr), TRACKER_ERROR_INTERNAL);
    EXPECT_EQ(tracker_enumerate_stream_type_columns(f.tracker, TRACKER_ENUMERATED_STREAM_GAZE, nullptr, nullptr),
              TRACKER_ERROR_INTERNAL);
    EXPECT_EQ(f.peer->requests().size(), before);
    // Neither took a transaction id.
    EXPECT_EQ(tracker_calibration_start(f.tracker), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(f.last_transaction_id(), last + 1);
}

TEST_F(TrackerRequests, ExtensionsAndTextListsReachTheirReceivers) {
    f.peer->answer(1810, list_head(1, 9000) + struct_head(9000, 4) + u32f(1) + u32f(2) +
                             string_field(std::string(64, 'e')) + u32f(3));
    f.peer->answer(1820, list_head(0, 9000));
    std::vector<tracker_extension_record> found;
    const auto keep = [](const tracker_extension_record* record, void* user) {
        static_cast<std::vector<tracker_extension_record>*>(user)->push_back(*record);
    };
    ASSERT_EQ(tracker_enumerate_extensions(f.tracker, keep, &found), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].word_3, 3u);
    EXPECT_EQ(std::string(found[0].name), std::string(63, 'e'));
    ASSERT_EQ(tracker_enumerate_enabled_extensions(f.tracker, keep, &found), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(found.size(), 1u);
    EXPECT_EQ(tracker_enable_extension(f.tracker, 1), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(fields_of(1800), u32f(1));
    f.peer->answer(1810, u32f(1));
    EXPECT_EQ(tracker_enumerate_extensions(f.tracker, keep, &found), TRACKER_ERROR_INTERNAL);

    std::vector<std::string> faces;
    for (int i = 0; i < 12; ++i) faces.push_back("face " + std::to_string(i));
    f.peer->answer(3320, string_array_field(faces));
    f.peer->answer(2030, string_array_field({}));
    std::vector<std::string> got;
    const tracker_text_receiver receiver{
        [](const char* item, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(item); }, &got};
    ASSERT_EQ(tracker_enumerate_face_types(f.tracker, &receiver), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(got.size(), 10u);
    EXPECT_EQ(got[9], "face 9");
    ASSERT_EQ(tracker_enumerate_illumination_modes(f.tracker, &receiver), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(got.size(), 10u);
}

} // namespace
