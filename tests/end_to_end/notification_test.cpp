// Property notifications through an external service: current values first, then changes, each to the
// subscription it belongs to.

#include <zorva/zorva_config.h>
#include <zorva/zorva_internal.h>
#include <zorva/zorva_streams.h>

#include <cstring>
#include <string>
#include <vector>

#include "service_fixture.h"

namespace {

using corlane_sim::command;

struct notifications {
    std::vector<zorva_notification_t> seen;
    static void callback(const zorva_notification_t* n, void* user) {
        static_cast<notifications*>(user)->seen.push_back(*n);
    }
};

std::vector<uint32_t> started_properties(const corlane_sim::service& service, uint32_t operation) {
    std::vector<uint32_t> properties;
    for (const auto& r : service.requests(command(operation))) {
        properties.push_back(r->packet.record.command_request.property);
    }
    return properties;
}

void offer_notifications(corlane_sim::service& service, std::initializer_list<uint32_t> properties) {
    clp_connect_response& offer = service.offer();
    offer.notification_property_count = 0;
    for (const uint32_t p : properties) offer.notification_properties[offer.notification_property_count++] = p;
}

TEST_F(external_device, NotificationsStartForTheirOwnPropertiesAndDeliverCurrentValuesFirst) {
    offer_notifications(*service, {1, 11, 2, 17});
    clp_property_value area{};
    area.display_area[8] = 9.5f;
    service->set_property(CLP_PROPERTY_ENUM_DISPLAY_AREA, area);
    clp_property_value on{};
    on.power_save_active = 1;
    service->set_property(CLP_PROPERTY_ENUM_POWER_SAVE_ACTIVE, on);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);

    notifications got;
    ASSERT_EQ(zorva_notifications_subscribe(device, &notifications::callback, &got), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(started_properties(*service, CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_START),
              (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(zorva_notifications_subscribe(device, &notifications::callback, &got), ZORVA_ERROR_ALREADY_SUBSCRIBED);

    clp_property_value id{};
    id.calibration_id = 77;
    ASSERT_TRUE(service->push_notification(CLP_PROPERTY_ENUM_CALIBRATION_ID, id));
    EXPECT_EQ(process_until([&] { return got.seen.size() >= 3; }), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(got.seen.size(), 3u);
    EXPECT_EQ(got.seen[0].type, static_cast<uint32_t>(ZORVA_NOTIFICATION_TYPE_DISPLAY_AREA));
    EXPECT_EQ(got.seen[0].value_kind, static_cast<uint32_t>(ZORVA_NOTIFICATION_VALUE_DISPLAY_AREA));
    EXPECT_EQ(got.seen[0].value.display_area.bottom_left[2], 9.5f);
    EXPECT_EQ(got.seen[1].type, static_cast<uint32_t>(ZORVA_NOTIFICATION_TYPE_POWER_SAVE_ACTIVE));
    EXPECT_EQ(got.seen[1].value.flag, 1u);
    EXPECT_EQ(got.seen[2].type, static_cast<uint32_t>(ZORVA_NOTIFICATION_TYPE_CALIBRATION_ID));
    EXPECT_EQ(got.seen[2].value.uint32_value, 77u);

    EXPECT_EQ(zorva_notifications_unsubscribe(device), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(started_properties(*service, CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_STOP), (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(zorva_notifications_unsubscribe(device), ZORVA_ERROR_NOT_SUBSCRIBED);
}

TEST_F(external_device, AFailedNotificationStartUndoesTheOthersAndSubscribesNothing) {
    offer_notifications(*service, {1, 2, 4});
    service->script(command(CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_START), {CLP_ERROR_ENUM_NO_ERROR});
    service->script(command(CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_START), {CLP_ERROR_ENUM_NOT_SUPPORTED});
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    notifications got;
    EXPECT_EQ(zorva_notifications_subscribe(device, &notifications::callback, &got), ZORVA_ERROR_INTERNAL);
    EXPECT_EQ(started_properties(*service, CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_STOP), (std::vector<uint32_t>{1}));
    EXPECT_EQ(zorva_notifications_unsubscribe(device), ZORVA_ERROR_NOT_SUBSCRIBED);
    // Nothing of the failed attempt stays: a second one starts from scratch.
    EXPECT_EQ(zorva_notifications_subscribe(device, &notifications::callback, &got), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(started_properties(*service, CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_START),
              (std::vector<uint32_t>{1, 2, 1, 2, 4}));
}

TEST_F(external_device, EndingNotificationsKeepsTheValuesQueuedForOtherSubscriptions) {
    offer_notifications(*service, {1, 17, 18, 2});
    clp_property_value field{};
    field.field_of_use = 0;
    service->set_property(CLP_PROPERTY_ENUM_FIELD_OF_USE, field);
    clp_property_value display{};
    std::strcpy(display.display_id, "display-7");
    service->set_property(CLP_PROPERTY_ENUM_DISPLAY_ID, display);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);

    struct values {
        std::vector<uint32_t> fields;
        std::vector<std::string> displays;
    } got;
    notifications ignored;
    ASSERT_EQ(zorva_notifications_subscribe(device, &notifications::callback, &ignored), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_field_of_use_subscribe(
                  device, [](uint32_t f, void* user) { static_cast<values*>(user)->fields.push_back(f); }, &got),
              ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(
        zorva_display_id_subscribe(
            device, [](const char* d, void* user) { static_cast<values*>(user)->displays.emplace_back(d); }, &got),
        ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_notifications_unsubscribe(device), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_device_process_callbacks(device), ZORVA_ERROR_NO_ERROR);
    EXPECT_TRUE(ignored.seen.empty());
    // Field of use 0 reads as interactive.
    EXPECT_EQ(got.fields, std::vector<uint32_t>{ZORVA_FIELD_OF_USE_INTERACTIVE});
    EXPECT_EQ(got.displays, std::vector<std::string>{"display-7"});
}

TEST_F(external_device, AWaitReturnsAtOnceWhileInitialValuesAreQueued) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_user_presence_subscribe(
                  device, [](uint32_t, int64_t, void*) {}, nullptr),
              ZORVA_ERROR_NO_ERROR);
    int64_t before = 0;
    int64_t after = 0;
    ASSERT_EQ(zorva_system_clock(api, &before), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(zorva_wait_for_callbacks(1, &device), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_system_clock(api, &after), ZORVA_ERROR_NO_ERROR);
    EXPECT_LT(after - before, 50000);
}

TEST_F(external_device, ClearingDropsWhatArrivedAndKeepsTheSubscriptions) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    struct presence {
        int calls = 0;
        static void callback(uint32_t, int64_t, void* user) { ++static_cast<presence*>(user)->calls; }
    } got;
    ASSERT_EQ(zorva_user_presence_subscribe(device, &presence::callback, &got), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_device_clear_callback_buffers(device), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_device_process_callbacks(device), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(got.calls, 0);
    clp_property_value change{};
    change.user_presence = {1, 2};
    ASSERT_TRUE(service->push_notification(CLP_PROPERTY_ENUM_USER_PRESENCE, change));
    EXPECT_EQ(process_until([&] { return got.calls > 0; }), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(got.calls, 1);
}

} // namespace
