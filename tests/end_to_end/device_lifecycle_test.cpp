// Creating a device: what the service's answer or the allocator's refusal makes of it, and what stays behind.

#include <zorva/zorva_config.h>
#include <zorva/zorva_streams.h>
#include <zorva/zorva_wearable.h>

#include <cstring>
#include <string>
#include <vector>

#include "service_fixture.h"

namespace {

using corlane_sim::command;

TEST_F(external_device, AFirmwareUpgradeInProgressRefusesTheDeviceAtInformationLevel) {
    service->offer().firmware_upgrade_in_progress = 1;
    EXPECT_EQ(connect(), ZORVA_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS);
    EXPECT_EQ(device, nullptr);
    const auto lines = log.lines();
    std::size_t reports = 0;
    for (const auto& line : lines) {
        if (line.text.find("FIRMWARE_UPGRADE_IN_PROGRESS") == std::string::npos) continue;
        ++reports;
        EXPECT_EQ(line.level, static_cast<uint32_t>(ZORVA_LOG_LEVEL_INFO)) << line.text;
    }
    EXPECT_EQ(reports, 2u); // by the device core and by the export
}

TEST_F(external_device, EveryFailedAllocationLeavesNothingBehind) {
    expect_every_failed_allocation_leaves_nothing([this] { return connect(); });
}

TEST_F(external_device, AWaitOnMoreHandlesThanTheSystemTakesIsAnInternalError) {
    // One handle per device on an external service: one device more than a system wait takes.
    constexpr int32_t count = 65;
    corlane_sim::options roomy;
    roomy.slots = count;
    corlane_sim::service many(roomy);
    many.offer_everything();
    ASSERT_TRUE(many.start());
    struct device_list {
        std::vector<zorva_device_t*> devices;
        ~device_list() {
            for (zorva_device_t* each : devices) EXPECT_EQ(zorva_device_destroy(each), ZORVA_ERROR_NO_ERROR);
        }
    } list;
    for (int32_t i = 0; i < count; ++i) {
        zorva_device_t* more = nullptr;
        ASSERT_EQ(zorva_device_create(api, many.url().c_str(), ZORVA_FIELD_OF_USE_INTERACTIVE, &more),
                  ZORVA_ERROR_NO_ERROR)
            << i;
        list.devices.push_back(more);
    }
    const std::size_t lines = log.count();
    EXPECT_EQ(zorva_wait_for_callbacks(count, list.devices.data()), ZORVA_ERROR_INTERNAL);
    EXPECT_EQ(log.count(), lines + 1);
    // As many handles as the system takes are waited on as usual.
    const zorva_error_t fewer = zorva_wait_for_callbacks(count - 1, list.devices.data());
    EXPECT_TRUE(fewer == ZORVA_ERROR_NO_ERROR || fewer == ZORVA_ERROR_TIMED_OUT) << fewer;
    EXPECT_EQ(log.count(), lines + 1);
}

TEST_F(external_device, ACombinedWearableStreamFeedsBothRecordsAndStopsWithTheLast) {
    clp_connect_response& offer = service->offer();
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
    ASSERT_EQ(zorva_wearable_advanced_data_subscribe(
                  device,
                  [](const zorva_wearable_advanced_data_t* d, void* user) {
                      static_cast<wearable*>(user)->advanced.push_back(*d);
                  },
                  &got),
              ZORVA_ERROR_NO_ERROR);

    clp_compound_stream_record record{};
    record.wearable.timestamp_us = 4000000;
    record.wearable.left = {1, {1, 2, 3}, 1, {4, 5, 6}, 1, 3.5f, 1, 0.0f, 1, {0.25f, 0.5f}, 1, {0.1f, 0.2f}};
    record.wearable.right.eye_openness = 0.7f;
    record.wearable.convergence_distance_valid = 1;
    record.wearable.convergence_distance = 650;
    ASSERT_TRUE(service->push_compound(CLP_COMPOUND_STREAM_ENUM_WEARABLE, record));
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
    EXPECT_NEAR(static_cast<double>(got.advanced[0].timestamp_us - 4000000), static_cast<double>(tracker_lag_us),
                static_cast<double>(offset_tolerance_us));

    ASSERT_EQ(zorva_wearable_consumer_data_unsubscribe(device), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(sent(command(CLP_COMMAND_ENUM_COMPOUND_STREAM_STOP)), 0u);
    ASSERT_EQ(zorva_wearable_advanced_data_unsubscribe(device), ZORVA_ERROR_NO_ERROR);
    const auto stops = service->requests(command(CLP_COMMAND_ENUM_COMPOUND_STREAM_STOP));
    ASSERT_EQ(stops.size(), 1u);
    EXPECT_EQ(stops[0]->packet.record.command_request.compound_stream, CLP_COMPOUND_STREAM_ENUM_WEARABLE);
}

TEST_F(external_device, SupportFollowsTheAnnouncement) {
    clp_connect_response& offer = service->offer();
    // No compute-and-apply, no user presence, one wearable compound with two members.
    int32_t kept = 0;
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
    offer.compound_streams[0] = {CLP_COMPOUND_STREAM_ENUM_WEARABLE, {}, 2};
    offer.compound_streams[0].streams[0] = CLP_STREAM_ENUM_WEARABLE_PUPIL_DIAMETER;
    offer.compound_streams[0].streams[1] = CLP_STREAM_ENUM_WEARABLE_PUPIL_POSITION;
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);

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
        uint32_t supported = 9;
        EXPECT_EQ(zorva_capability_supported(device, c.capability, &supported), ZORVA_ERROR_NO_ERROR);
        EXPECT_EQ(supported, c.supported) << "capability " << c.capability;
    }
    uint32_t supported = 9;
    EXPECT_EQ(zorva_capability_supported(device, -1, &supported), ZORVA_ERROR_INVALID_PARAMETER);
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
    EXPECT_EQ(zorva_user_presence_subscribe(
                  device, [](uint32_t, int64_t, void*) {}, nullptr),
              ZORVA_ERROR_NOT_SUPPORTED);
    char text[ZORVA_STATE_TEXT_SIZE];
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
    id.calibration_id = 0x01020304;
    service->set_property(CLP_PROPERTY_ENUM_CALIBRATION_ID, id);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    uint32_t value = 55;
    EXPECT_EQ(zorva_get_state_bool(device, ZORVA_STATE_DEVICE_PAUSED, &value), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(value, 1u);
    EXPECT_EQ(zorva_get_state_uint32(device, ZORVA_STATE_CALIBRATION_ID, &value), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(value, 0x01020304u);
    value = 55;
    EXPECT_EQ(zorva_get_state_uint32(device, ZORVA_STATE_POWER_SAVE_ACTIVE, &value), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(zorva_get_state_bool(device, ZORVA_STATE_CALIBRATION_ID, &value), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(zorva_get_state_bool(device, ZORVA_STATE_FAULT, &value), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(value, 55u);
}

TEST_F(external_device, DeviceInfoIsCopiedFieldByField) {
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
