#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "legacy_ztp/wire/response_schema.h"
#include "raw_client.h"

namespace {

class Requests : public testing::TestWithParam<sim_tracker_transport> {
protected:
    sim_fixture fixture{GetParam()};
    raw_client client;

    void start() {
        ASSERT_TRUE(fixture.start());
        ASSERT_EQ(client.connect(fixture.url()), TRANSPORT_ERROR_NO_ERROR);
        uint32_t version = 0;
        ASSERT_EQ(client.hello(&version), ZTP_PARSE_OK);
    }
    void SetUp() override { start(); }

    // The next notification, skipping anything else.
    bool next_notification(ztp_message* message, uint32_t timeout_ms = 1000) {
        for (;;) {
            if (client.next(message, timeout_ms) != ZTP_PARSE_OK) return false;
            if (message->kind == ZTP_KIND_NOTIFICATION) return true;
        }
    }
};

struct catalogue_entry {
    const ztp_request* request;
    std::vector<ztp_arg> args;
};

ztp_parse_result call_with(raw_client& client, const catalogue_entry& entry, ztp_message* message) {
    const uint32_t id = [&] {
        bytes buffer(64 * 1024);
        static uint32_t next_id = 1000;
        const uint32_t tid = ++next_id;
        const uint64_t size = ztp_build(*entry.request, tid, entry.args, buffer);
        if (size == 0) return 0u;
        buffer.resize(size);
        return client.send_bytes(buffer) ? tid : 0u;
    }();
    if (id == 0) return ZTP_PARSE_MALFORMED;
    return client.await(id, message);
}

TEST_P(Requests, AnswersEveryRequestByItsResponseSchema) {
    const uint8_t command[] = {1, 2, 3};
    // In an order that a calibration allows; opening a realm and applying a calibration have tests of their own.
    const catalogue_entry catalogue[] = {
        {&ztp_request_calibration_start, {}},
        {&ztp_request_calibration_add_point, {ztp_arg_fixed_double(0.5), ztp_arg_fixed_double(0.5)}},
        {&ztp_request_calibration_add_point_3d,
         {ztp_arg_fixed_double(0), ztp_arg_fixed_double(0), ztp_arg_fixed_double(600)}},
        {&ztp_request_calibration_add_point_per_eye,
         {ztp_arg_fixed_double(0.2), ztp_arg_fixed_double(0.2), ztp_arg_u32(1)}},
        {&ztp_request_calibration_remove_point, {ztp_arg_fixed_double(0.2), ztp_arg_fixed_double(0.2), ztp_arg_u32(1)}},
        {&ztp_request_calibration_remove_point_3d,
         {ztp_arg_fixed_double(0), ztp_arg_fixed_double(0), ztp_arg_fixed_double(600)}},
        {&ztp_request_calibration_compute_and_apply, {}},
        {&ztp_request_calibration_compute_and_apply_per_eye, {}},
        {&ztp_request_calibration_retrieve, {}},
        {&ztp_request_calibration_stop, {}},
        {&ztp_request_calibration_clear, {}},
        {&ztp_request_enumerate_stream_types, {}},
        {&ztp_request_enumerate_stream_type_columns, {ztp_arg_stream(TRACKER_STREAM_GAZE)}},
        {&ztp_request_subscribe, {ztp_arg_stream(TRACKER_STREAM_PRESENCE)}},
        {&ztp_request_unsubscribe, {ztp_arg_stream(TRACKER_STREAM_PRESENCE)}},
        {&ztp_request_get_configuration_key, {ztp_arg_string("tracker.name")}},
        {&ztp_request_get_properties, {}},
        {&ztp_request_get_capabilities, {}},
        {&ztp_request_get_track_box, {}},
        {&ztp_request_get_device_info, {}},
        {&ztp_request_get_display_area, {}},
        {&ztp_request_set_display_area,
         {ztp_arg_point3(-100, 200, 0), ztp_arg_point3(100, 200, 0), ztp_arg_point3(-100, 0, 0)}},
        {&ztp_request_display_area_writable, {}},
        {&ztp_request_set_lens_configuration, {ztp_arg_point3(-30, 0, 0), ztp_arg_point3(30, 0, 0)}},
        {&ztp_request_get_lens_configuration, {}},
        {&ztp_request_get_status, {}},
        {&ztp_request_diagnostics_dump_images, {ztp_arg_u32(1), ztp_arg_u32(2)}},
        {&ztp_request_diagnostics_get_data, {ztp_arg_u32(0)}},
        {&ztp_request_get_realm_state, {}},
        {&ztp_request_get_output_frequency, {}},
        {&ztp_request_set_output_frequency, {ztp_arg_fixed_float(30)}},
        {&ztp_request_enumerate_output_frequencies, {}},
        {&ztp_request_get_frequencies, {}},
        {&ztp_request_set_frequencies, {ztp_arg_u32_pair(2, 90)}},
        {&ztp_request_enumerate_frequencies, {}},
        {&ztp_request_get_device_name, {}},
        {&ztp_request_set_device_name, {ztp_arg_string("renamed")}},
        {&ztp_request_enable_extension, {ztp_arg_u32(1)}},
        {&ztp_request_enumerate_extensions, {}},
        {&ztp_request_enumerate_enabled_extensions, {}},
        {&ztp_request_get_lowblinkmode, {}},
        {&ztp_request_set_lowblinkmode, {ztp_arg_u32(1)}},
        {&ztp_request_get_illumination_mode, {}},
        {&ztp_request_set_illumination_mode, {ztp_arg_string("Bright")}},
        {&ztp_request_enumerate_illumination_modes, {}},
        {&ztp_request_get_geometry_mounting, {}},
        {&ztp_request_power_save_activate, {}},
        {&ztp_request_power_save_deactivate, {}},
        {&ztp_request_remote_wake_activate, {}},
        {&ztp_request_remote_wake_deactivate, {}},
        {&ztp_request_set_paused, {ztp_arg_u32(1)}},
        {&ztp_request_set_enabled_eye, {ztp_arg_u32(2)}},
        {&ztp_request_get_enabled_eye, {}},
        {&ztp_request_get_face_type, {}},
        {&ztp_request_set_face_type, {ztp_arg_string("Mannequin")}},
        {&ztp_request_enumerate_face_types, {}},
        {&ztp_request_send_custom_command, {ztp_arg_blob(command, sizeof command)}},
    };
    for (const catalogue_entry& entry : catalogue) {
        SCOPED_TRACE(entry.request->opcode);
        ztp_message message{};
        ASSERT_EQ(call_with(client, entry, &message), ZTP_PARSE_OK);
        const ztp_schema& schema = ztp_response_schema(entry.request->opcode);
        ASSERT_EQ(message.param_count, schema.count);
        for (int32_t i = 0; i < schema.count; ++i) EXPECT_EQ(message.params[i].value_type, schema.types[i]);
    }
}

std::string text_of(const ztp_message& message, int index) {
    return message.params[index].value.string;
}

TEST_P(Requests, AnswersFromItsState) {
    const sim_tracker_state state = fixture.options.state;
    ztp_message m{};

    ASSERT_EQ(client.call(ztp_request_get_device_info, {}, &m), ZTP_PARSE_OK);
    EXPECT_EQ(text_of(m, 0), state.model);
    EXPECT_EQ(text_of(m, 1), state.serial);
    EXPECT_EQ(text_of(m, 2), state.generation);
    EXPECT_EQ(text_of(m, 3), state.firmware);

    ASSERT_EQ(client.call(ztp_request_get_display_area, {}, &m), ZTP_PARSE_OK);
    for (int i = 0; i < 9; ++i) EXPECT_FLOAT_EQ(m.params[i / 3].value.point3[i % 3], state.display_area[i]);
    ASSERT_EQ(client.call(ztp_request_get_track_box, {}, &m), ZTP_PARSE_OK);
    for (int i = 0; i < 24; ++i) EXPECT_FLOAT_EQ(m.params[i / 3].value.point3[i % 3], state.track_box[i]);
    ASSERT_EQ(client.call(ztp_request_get_lens_configuration, {}, &m), ZTP_PARSE_OK);
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(m.params[i / 3].value.point3[i % 3], state.lens_configuration[i]);
    ASSERT_EQ(client.call(ztp_request_get_geometry_mounting, {}, &m), ZTP_PARSE_OK);
    EXPECT_EQ(m.params[0].value.u32, state.mounting.value_1);
    EXPECT_FLOAT_EQ(m.params[2].value.f32, state.mounting.angle_degrees);
    EXPECT_FLOAT_EQ(m.params[4].value.point3[1], state.mounting.offset_2[1]);

    ASSERT_EQ(client.call(ztp_request_enumerate_output_frequencies, {}, &m), ZTP_PARSE_OK);
    ASSERT_EQ(m.params[0].value.float_array.count, state.output_frequencies.size());
    for (std::size_t i = 0; i < state.output_frequencies.size(); ++i) {
        EXPECT_FLOAT_EQ(m.params[0].value.float_array.items[i], state.output_frequencies[i]);
    }
    ASSERT_EQ(client.call(ztp_request_get_frequencies, {}, &m), ZTP_PARSE_OK);
    EXPECT_EQ(m.params[0].value.pair.first, state.frequency.first);
    EXPECT_EQ(m.params[0].value.pair.second, state.frequency.second);
    ASSERT_EQ(client.call(ztp_request_enumerate_frequencies, {}, &m), ZTP_PARSE_OK);
    ASSERT_EQ(m.params[0].value.pairs.count, state.frequencies.size());
    EXPECT_EQ(m.params[0].value.pairs.items[3].second, state.frequencies[3].second);

    ASSERT_EQ(client.call(ztp_request_enumerate_face_types, {}, &m), ZTP_PARSE_OK);
    ASSERT_EQ(m.params[0].value.string_array.count, state.face_types.size());
    EXPECT_STREQ(m.params[0].value.string_array.items[1], state.face_types[1].c_str());
    ASSERT_EQ(client.call(ztp_request_enumerate_illumination_modes, {}, &m), ZTP_PARSE_OK);
    ASSERT_EQ(m.params[0].value.string_array.count, state.illumination_modes.size());
    EXPECT_STREQ(m.params[0].value.string_array.items[2], state.illumination_modes[2].c_str());

    ASSERT_EQ(client.call(ztp_request_enumerate_extensions, {}, &m), ZTP_PARSE_OK);
    ASSERT_EQ(m.params[0].value.extensions.count, state.extensions.size());
    EXPECT_STREQ(m.params[0].value.extensions.items[0].name, state.extensions[0].name);
    ASSERT_EQ(client.call(ztp_request_enumerate_enabled_extensions, {}, &m), ZTP_PARSE_OK);
    EXPECT_EQ(m.params[0].value.extensions.count, 0u);

    ASSERT_EQ(client.call(ztp_request_get_capabilities, {}, &m), ZTP_PARSE_OK);
    ASSERT_EQ(m.params[0].value.key_values.count, 6u);
    for (uint32_t key = 0; key < 6; ++key) {
        EXPECT_EQ(m.params[0].value.key_values.items[key].key, key);
        EXPECT_STREQ(m.params[0].value.key_values.items[key].text, state.capabilities[key] ? "true" : "false");
    }
    ASSERT_EQ(client.call(ztp_request_get_properties, {}, &m), ZTP_PARSE_OK);
    ASSERT_EQ(m.params[0].value.key_values.count, state.properties.size());
    EXPECT_STREQ(m.params[0].value.key_values.items[0].text, state.properties.at(0).c_str());
}

TEST_P(Requests, ReportsStatusFlagsAndTextsOnlyWhenThereAreAny) {
    const auto status = [&](std::map<uint32_t, std::string>* keys) {
        ztp_message m{};
        ASSERT_EQ(client.call(ztp_request_get_status, {}, &m), ZTP_PARSE_OK);
        for (uint32_t i = 0; i < m.params[0].value.key_values.count; ++i) {
            (*keys)[m.params[0].value.key_values.items[i].key] = m.params[0].value.key_values.items[i].text;
        }
    };
    std::map<uint32_t, std::string> quiet;
    status(&quiet);
    EXPECT_EQ(quiet.count(5) + quiet.count(6), 0u);
    EXPECT_EQ(quiet[3], "false");
    EXPECT_EQ(quiet[7], "0");
    sim_tracker_update_state(fixture.sim, [](sim_tracker_state& s) {
        s.fault = "camera lost";
        s.warning = "too warm";
        s.paused = true;
        s.calibration_id = 12;
    });
    std::map<uint32_t, std::string> loud;
    status(&loud);
    EXPECT_EQ(loud[5], "camera lost");
    EXPECT_EQ(loud[6], "too warm");
    EXPECT_EQ(loud[3], "true");
    EXPECT_EQ(loud[7], "12");
}

TEST_P(Requests, ReadsConfigurationKeysOfEveryKind) {
    struct key_case {
        const char* key;
        sim_tracker_config_value value;
    };
    const key_case cases[] = {
        {"text", {ZTP_CONFIGURATION_TEXT, 0, 0, 0, "hello"}},
        {"u32", {ZTP_CONFIGURATION_U32, 0xFEDCBA98, 0, 0, ""}},
        {"s32", {ZTP_CONFIGURATION_S32, 0, -12345, 0, ""}},
        {"double", {ZTP_CONFIGURATION_DOUBLE, 0, 0, -2.5, ""}},
    };
    sim_tracker_update_state(fixture.sim, [&](sim_tracker_state& s) {
        for (const key_case& c : cases) s.configuration_keys[c.key] = c.value;
    });
    for (const key_case& c : cases) {
        SCOPED_TRACE(c.key);
        ztp_message m{};
        ASSERT_EQ(client.call(ztp_request_get_configuration_key, {ztp_arg_string(c.key)}, &m), ZTP_PARSE_OK);
        const unsigned char* area = m.params[0].value.configuration;
        switch (c.value.kind) {
        case ZTP_CONFIGURATION_TEXT: EXPECT_STREQ(reinterpret_cast<const char*>(area), "hello"); break;
        case ZTP_CONFIGURATION_U32: {
            uint32_t v = 0;
            std::memcpy(&v, area, sizeof v);
            EXPECT_EQ(v, c.value.u32);
            break;
        }
        case ZTP_CONFIGURATION_S32: {
            int32_t v = 0;
            std::memcpy(&v, area, sizeof v);
            EXPECT_EQ(v, c.value.s32);
            break;
        }
        case ZTP_CONFIGURATION_DOUBLE: {
            double v = 0;
            std::memcpy(&v, area, sizeof v);
            EXPECT_DOUBLE_EQ(v, c.value.f64);
            break;
        }
        default: FAIL();
        }
    }
}

TEST_P(Requests, EchoesCustomCommandsOfAnySize) {
    for (std::size_t size : {std::size_t{0}, std::size_t{5}, std::size_t{100000}}) {
        SCOPED_TRACE(size);
        bytes command(size);
        for (std::size_t i = 0; i < size; ++i) command[i] = static_cast<uint8_t>(i * 7);
        ztp_message m{};
        ASSERT_EQ(client.call(ztp_request_send_custom_command, {ztp_arg_blob(command.data(), size)}, &m), ZTP_PARSE_OK);
        const ztp_blob& reply = m.params[0].value.blob;
        EXPECT_EQ(bytes(reply.data, reply.data + reply.size), command);
    }
}

// A setter changes the state, and the tracker announces it where a tracker does.
TEST_P(Requests, ChangesItsStateAndAnnouncesIt) {
    struct change {
        const ztp_request* request;
        std::vector<ztp_arg> args;
        ztp_opcode announced;
        std::function<void(const sim_tracker_state&)> check_state;
        std::function<void(const ztp_message&)> check_notification;
    };
    const change changes[] = {
        {&ztp_request_set_display_area,
         {ztp_arg_point3(-100, 200, 0), ztp_arg_point3(100, 200, 0), ztp_arg_point3(-100, 0, 0)},
         ZTP_OPCODE_NOTIFY_DISPLAY_AREA,
         [](const sim_tracker_state& s) { EXPECT_FLOAT_EQ(s.display_area[3], 100); },
         [](const ztp_message& n) {
             ASSERT_EQ(n.param_count, 3);
             EXPECT_FLOAT_EQ(n.params[2].value.point3[0], -100);
         }},
        {&ztp_request_set_output_frequency,
         {ztp_arg_fixed_float(120)},
         ZTP_OPCODE_NOTIFY_OUTPUT_FREQUENCY,
         [](const sim_tracker_state& s) { EXPECT_FLOAT_EQ(s.output_frequency, 120); },
         [](const ztp_message& n) { EXPECT_FLOAT_EQ(n.params[0].value.f32, 120); }},
        {&ztp_request_set_frequencies,
         {ztp_arg_u32_pair(2, 90)},
         ZTP_OPCODE_NOTIFY_FREQUENCIES,
         [](const sim_tracker_state& s) { EXPECT_EQ(s.frequency.second, 90u); },
         [](const ztp_message& n) { EXPECT_EQ(n.params[0].value.pair.second, 90u); }},
        {&ztp_request_set_paused,
         {ztp_arg_u32(1)},
         ZTP_OPCODE_NOTIFY_DEVICE_PAUSED,
         [](const sim_tracker_state& s) { EXPECT_TRUE(s.paused); },
         [](const ztp_message& n) { EXPECT_EQ(n.params[0].value.u32, 1u); }},
        {&ztp_request_power_save_activate,
         {},
         ZTP_OPCODE_NOTIFY_POWER_SAVE_ON,
         [](const sim_tracker_state& s) { EXPECT_TRUE(s.power_save); },
         nullptr},
        {&ztp_request_power_save_deactivate,
         {},
         ZTP_OPCODE_NOTIFY_POWER_SAVE_OFF,
         [](const sim_tracker_state& s) { EXPECT_FALSE(s.power_save); },
         nullptr},
        {&ztp_request_set_enabled_eye,
         {ztp_arg_u32(1)},
         ZTP_OPCODE_NOTIFY_ENABLED_EYE,
         [](const sim_tracker_state& s) { EXPECT_EQ(s.enabled_eye, 1u); },
         [](const ztp_message& n) { EXPECT_EQ(n.params[0].value.u32, 1u); }},
        {&ztp_request_set_face_type,
         {ztp_arg_string("Mannequin")},
         ZTP_OPCODE_NOTIFY_FACE_TYPE,
         [](const sim_tracker_state& s) { EXPECT_EQ(s.face_type, "Mannequin"); },
         [](const ztp_message& n) { EXPECT_STREQ(n.params[0].value.string, "Mannequin"); }},
        {&ztp_request_remote_wake_activate,
         {},
         ZTP_OPCODE_NONE,
         [](const sim_tracker_state& s) { EXPECT_TRUE(s.remote_wake); },
         nullptr},
        {&ztp_request_set_device_name,
         {ztp_arg_string("renamed")},
         ZTP_OPCODE_NONE,
         [](const sim_tracker_state& s) { EXPECT_EQ(s.device_name, "renamed"); },
         nullptr},
        {&ztp_request_set_illumination_mode,
         {ztp_arg_string("Dark")},
         ZTP_OPCODE_NONE,
         [](const sim_tracker_state& s) { EXPECT_EQ(s.illumination_mode, "Dark"); },
         nullptr},
        {&ztp_request_set_lens_configuration,
         {ztp_arg_point3(-31, 1, 2), ztp_arg_point3(31, 1, 2)},
         ZTP_OPCODE_NONE,
         [](const sim_tracker_state& s) { EXPECT_FLOAT_EQ(s.lens_configuration[4], 1); },
         nullptr},
        {&ztp_request_enable_extension,
         {ztp_arg_u32(2)},
         ZTP_OPCODE_NONE,
         [](const sim_tracker_state& s) { EXPECT_EQ(s.enabled_extensions.count(2), 1u); },
         nullptr},
    };
    for (const change& c : changes) {
        SCOPED_TRACE(c.request->opcode);
        ztp_message m{};
        ASSERT_EQ(call_with(client, {c.request, c.args}, &m), ZTP_PARSE_OK);
        c.check_state(sim_tracker_get_state(fixture.sim));
        if (c.announced == ZTP_OPCODE_NONE) continue;
        ASSERT_TRUE(next_notification(&m));
        EXPECT_EQ(m.opcode, uint32_t{c.announced});
        if (c.check_notification) c.check_notification(m);
    }
    // Nothing else was announced.
    ztp_message m{};
    EXPECT_FALSE(next_notification(&m, 100));
}

TEST_P(Requests, RefusesWhatItDoesNotOffer) {
    struct refusal {
        const ztp_request* request;
        std::vector<ztp_arg> args;
        ztp_parse_result result;
    };
    const refusal refusals[] = {
        {&ztp_request_set_output_frequency, {ztp_arg_fixed_float(59)}, ZTP_PARSE_STATUS_0509},
        {&ztp_request_set_frequencies, {ztp_arg_u32_pair(3, 77)}, ZTP_PARSE_STATUS_0509},
        {&ztp_request_set_enabled_eye, {ztp_arg_u32(0)}, ZTP_PARSE_STATUS_0509},
        {&ztp_request_set_paused, {ztp_arg_u32(2)}, ZTP_PARSE_STATUS_0509},
        {&ztp_request_set_illumination_mode, {ztp_arg_string("LOWBLINK")}, ZTP_PARSE_STATUS_0509},
        {&ztp_request_set_face_type, {ztp_arg_string("Robot")}, ZTP_PARSE_STATUS_0509},
        {&ztp_request_enable_extension, {ztp_arg_u32(99)}, ZTP_PARSE_STATUS_0509},
        {&ztp_request_get_configuration_key, {ztp_arg_string("no.such.key")}, ZTP_PARSE_STATUS_0509},
        {&ztp_request_get_lowblinkmode, {}, ZTP_PARSE_STATUS_0500}, // its extension is not enabled
        {&ztp_request_enumerate_stream_type_columns,
         {ztp_arg_stream(TRACKER_STREAM_OPCODE_1283)},
         ZTP_PARSE_STATUS_0509},
        {&ztp_request_subscribe, {ztp_arg_stream(TRACKER_STREAM_OPCODE_1290)}, ZTP_PARSE_STATUS_0500},
        {&ztp_request_calibration_retrieve, {}, ZTP_PARSE_STATUS_0502},
    };
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.request->opcode);
        ztp_message m{};
        EXPECT_EQ(call_with(client, {r.request, r.args}, &m), r.result);
    }
    EXPECT_EQ(sim_tracker_get_state(fixture.sim).output_frequency, fixture.options.state.output_frequency);
    sim_tracker_update_state(fixture.sim, [](sim_tracker_state& s) { s.display_area_writable = 0; });
    ztp_message m{};
    EXPECT_EQ(client.call(ztp_request_set_display_area,
                          {ztp_arg_point3(0, 0, 0), ztp_arg_point3(1, 0, 0), ztp_arg_point3(0, 1, 0)}, &m),
              ZTP_PARSE_STATUS_0500);
}

TEST_P(Requests, RefusesARequestWhosePayloadIsNotItsOwn) {
    // A device-name request carrying a u32 where its string belongs.
    ztp_message m{};
    const ztp_request wrong = ztp_describe(ZTP_OPCODE_SET_DEVICE_NAME, {ztp_take_u32});
    EXPECT_EQ(client.call(wrong, {ztp_arg_u32(5)}, &m), ZTP_PARSE_STATUS_0509);
    const ztp_request unknown = ztp_describe(static_cast<ztp_opcode>(4242));
    EXPECT_EQ(client.call(unknown, {}, &m), ZTP_PARSE_STATUS_0500);
    EXPECT_EQ(sim_tracker_get_state(fixture.sim).device_name, fixture.options.state.device_name);
}

INSTANTIATE_TEST_SUITE_P(Transports, Requests, SIM_TRANSPORTS);

} // namespace
