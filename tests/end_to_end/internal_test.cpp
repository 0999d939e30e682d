// The platform's own tools through an external service: custom streams and commands, the track box, capabilities,
// and the legacy operations that only an in-process device serves.

#include <zorva/zorva_config.h>
#include <zorva/zorva_internal.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "service_fixture.h"

namespace {

using corlane_sim::command;

struct custom_samples {
    std::vector<std::pair<uint32_t, std::string>> seen;
    static void callback(const zorva_custom_stream_data_t* data, void* user) {
        static_cast<custom_samples*>(user)->seen.emplace_back(
            data->custom_stream_id, std::string(static_cast<const char*>(data->data), data->size));
    }
};

bool push_custom(corlane_sim::service& service, uint32_t id, const char* text) {
    clp_stream_record record{};
    record.custom = {id, {reinterpret_cast<const uint8_t*>(text), std::strlen(text)}};
    return service.push_stream(CLP_STREAM_ENUM_CUSTOM, record);
}

TEST_F(external_device, CustomStreamsReachTheSubscriberOfTheirId) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    custom_samples got;
    for (const uint32_t id : {1u, 2u, 3u}) {
        ASSERT_EQ(zorva_custom_stream_subscribe(device, &custom_samples::callback, id, &got), ZORVA_ERROR_NO_ERROR);
    }
    EXPECT_EQ(zorva_custom_stream_subscribe(device, &custom_samples::callback, 2, &got),
              ZORVA_ERROR_ALREADY_SUBSCRIBED);
    ASSERT_EQ(zorva_custom_stream_unsubscribe(device, 1), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(zorva_custom_stream_unsubscribe(device, 1), ZORVA_ERROR_NOT_SUBSCRIBED);
    ASSERT_TRUE(push_custom(*service, 1, "one"));
    ASSERT_TRUE(push_custom(*service, 3, "three"));
    ASSERT_TRUE(push_custom(*service, 2, "two"));
    EXPECT_EQ(process_until([&] { return got.seen.size() >= 2; }), ZORVA_ERROR_NO_ERROR);
    const std::vector<std::pair<uint32_t, std::string>> expected{{3, "three"}, {2, "two"}};
    EXPECT_EQ(got.seen, expected);
}

TEST_F(external_device, TheCustomStreamSlotsHoldTwoHundredFiftySix) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    for (uint32_t id = 0; id < ZORVA_MAX_CUSTOM_STREAMS; ++id) {
        ASSERT_EQ(zorva_custom_stream_subscribe(device, &custom_samples::callback, id, nullptr), ZORVA_ERROR_NO_ERROR);
    }
    const std::size_t starts = sent(command(CLP_COMMAND_ENUM_CUSTOM_STREAM_START));
    EXPECT_EQ(zorva_custom_stream_subscribe(device, &custom_samples::callback, 1000, nullptr),
              ZORVA_ERROR_TOO_MANY_SUBSCRIBERS);
    EXPECT_EQ(sent(command(CLP_COMMAND_ENUM_CUSTOM_STREAM_START)), starts);
}

TEST_F(external_device, ACustomCommandsReplyReachesItsReceiver) {
    static const uint8_t reply[] = {'o', 'k'};
    clp_command_response response{};
    response.custom_command = {5, {reply, sizeof reply}};
    service->set_command_response(CLP_COMMAND_ENUM_CUSTOM_COMMAND, response);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    std::string got;
    const char request[] = "ping";
    ASSERT_EQ(zorva_send_custom_command(
                  device, 5, request, 4,
                  [](const void* data, uint64_t size, void* user) {
                      static_cast<std::string*>(user)->assign(static_cast<const char*>(data), size);
                  },
                  &got),
              ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(got, "ok");
    const auto sent_commands = service->requests(command(CLP_COMMAND_ENUM_CUSTOM_COMMAND));
    ASSERT_EQ(sent_commands.size(), 1u);
    const clp_custom_command& c = sent_commands[0]->packet.record.command_request.custom_command;
    EXPECT_EQ(c.id, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.data.data), c.data.size), "ping");
}

TEST_F(external_device, TheTrackBoxFallsBackToTheDefaultWhenTheServiceHasNone) {
    service->script(corlane_sim::property_get(CLP_PROPERTY_ENUM_TRACK_BOX_COMBINED_GAZE),
                    {CLP_ERROR_ENUM_NOT_SUPPORTED});
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    float box[ZORVA_TRACK_BOX_VALUE_COUNT] = {};
    ASSERT_EQ(zorva_get_combined_gaze_hid_track_box(device, box), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(box[0], 150.0f);
    EXPECT_EQ(box[3], -150.0f);
    EXPECT_EQ(box[23], 900.0f);
    EXPECT_EQ(box[22], -200.0f);
}

TEST_F(external_device, InternalCapabilitiesComeFromTheAnnouncement) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    uint32_t supported = 7;
    EXPECT_EQ(zorva_internal_capability_supported(device, ZORVA_INTERNAL_CAPABILITY_EYEBALL_CENTER, &supported),
              ZORVA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(supported, 7u);
    EXPECT_EQ(zorva_internal_capability_supported(device, ZORVA_INTERNAL_CAPABILITY_FACE_ID, &supported),
              ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(supported, 1u);
    EXPECT_EQ(zorva_internal_capability_supported(device, 6, &supported), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(supported, 0u);
    EXPECT_EQ(zorva_internal_capability_supported(device, -1, &supported), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(zorva_internal_stream_supported(device, ZORVA_INTERNAL_STREAM_IMAGE_COLLECTION, &supported),
              ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(supported, 1u);
    EXPECT_EQ(zorva_internal_stream_supported(device, ZORVA_INTERNAL_STREAM_CLEAN_IR, &supported),
              ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(supported, 0u);
}

TEST_F(external_device, LegacyOperationsAreNotSupportedOnAnExternalService) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    char value[ZORVA_CONFIGURATION_VALUE_SIZE];
    uint32_t word = 0;
    zorva_display_info_t info{};
    const uint8_t key[] = {1};
    const struct {
        const char* name;
        std::function<zorva_error_t()> call;
    } cases[] = {
        {"zorva_gaze_raw_subscribe",
         [&] {
             return zorva_gaze_raw_subscribe(
                 device, [](const zorva_gaze_raw_t*, void*) {}, nullptr);
         }},
        {"zorva_gaze_raw_unsubscribe", [&] { return zorva_gaze_raw_unsubscribe(device); }},
        {"zorva_image_unsubscribe", [&] { return zorva_image_unsubscribe(device); }},
        {"zorva_enable_extension", [&] { return zorva_enable_extension(device, 3); }},
        {"zorva_get_configuration_key", [&] { return zorva_get_configuration_key(device, value, "key"); }},
        {"zorva_open_realm", [&] { return zorva_open_realm(device, 1, key, 1); }},
        {"zorva_send_statistics", [&] { return zorva_send_statistics(device, "name", "value"); }},
        {"zorva_get_display_info", [&] { return zorva_get_display_info(device, &info); }},
        {"zorva_diagnostics_dump_images", [&] { return zorva_diagnostics_dump_images(device, 1, 2); }},
        {"zorva_get_gaze_hid_enabled", [&] { return zorva_get_gaze_hid_enabled(device, &word); }},
        {"zorva_get_face_type", [&] { return zorva_get_face_type(device, value); }},
        {"zorva_set_illumination_mode", [&] { return zorva_set_illumination_mode(device, "Default"); }},
        {"zorva_enumerate_illumination_modes",
         [&] {
             return zorva_enumerate_illumination_modes(
                 device, [](const char*, void*) {}, nullptr);
         }},
        {"zorva_enumerate_stream_type_columns",
         [&] {
             return zorva_enumerate_stream_type_columns(
                 device, ZORVA_LEGACY_STREAM_TYPE_GAZE, [](const zorva_stream_type_column_t*, void*) {}, nullptr);
         }},
        {"zorva_diagnostics_get_data",
         [&] {
             return zorva_diagnostics_get_data(
                 device, 1, [](const void*, uint64_t, void*) {}, nullptr);
         }},
        {"zorva_enumerate_enabled_extensions",
         [&] {
             return zorva_enumerate_enabled_extensions(
                 device, [](const zorva_extension_t*, void*) {}, nullptr);
         }},
    };
    for (const auto& c : cases) {
        log.clear();
        EXPECT_EQ(c.call(), ZORVA_ERROR_NOT_SUPPORTED) << c.name;
        EXPECT_EQ(log.count_containing(std::string("in function \"") + c.name + "\""), 1u) << c.name;
    }
    log.clear();
    EXPECT_EQ(zorva_set_display_info(device, &info), ZORVA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(zorva_set_fw_upgrade_allowed(api, 1), ZORVA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(zorva_open_realm(device, 1, key, 0), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(zorva_get_configuration_key(device, value, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(zorva_get_configuration_key(device, nullptr, "key"), ZORVA_ERROR_INVALID_PARAMETER);
}

} // namespace
