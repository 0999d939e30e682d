/*
 * Gives each test a running service and a connected client, and checks on the way out that both
 * gave back what they took. Requests and stream data travel separately: while a client call waits,
 * its idle callback runs clis_process, whereas streams and notifications move only when deliver,
 * or a test itself, processes the subscriptions. The callbacks store what arrives in the fixture,
 * where the tests read it.
 */
#pragma once
// An embedded service on the fake module with one real CLP client connected to it.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "clis_sink_recorder.h"
#include "clp_client/clp_client.h"
#include "corlane_ipc_service/client_records.h"
#include "corlane_ipc_service/clis.h"
#include "corlane_ipc_service/device.h"
#include "corlane_ipc_service/device_traffic.h"
#include "fake_module.h"
#include "platform/process.h"
#include "support/counting_allocator.h"
#include "support/log_recorder.h"

struct embedded_fixture : ::testing::Test {
    // Members are initialised in declaration order, so allocator must stay above alloc, and
    // recorder above log.
    counting_allocator allocator;
    custom_alloc alloc = allocator.triple();
    clis_sink_recorder recorder;
    clis_log_sink log = recorder.sink();
    log_recorder client_lines;
    clis_t* service = nullptr;
    std::vector<float> gaze_x;
    int notifications = 0;
    alignas(8) uint8_t client_memory[clp_client_memory_given] = {};
    clp_client_t* client = nullptr;

    // Lets a blocking client call finish without a service thread: the client calls this while it
    // waits, and the service answers from inside it.
    static void pump(void* user) { clis_process(static_cast<clis_t*>(user)); }
    static void on_stream(uint32_t stream, const void* record, void* user) {
        if (stream == CLP_STREAM_ENUM_GAZE_POINT) {
            static_cast<embedded_fixture*>(user)->gaze_x.push_back(
                static_cast<const clp_stream_record*>(record)->gaze_point.point[0]);
        }
    }
    static void on_notification(const void* /*notification*/, void* user) {
        ++static_cast<embedded_fixture*>(user)->notifications;
    }

    // The module is reset first because its counters are compared with exact numbers later, also
    // when a test runs TearDown and SetUp again.
    void SetUp() override {
        fake_module_reset();
        ASSERT_EQ(clis_create_embedded(&service, fake_module_instance(), &log, &alloc), 0U);
        clis_process(service); // the module's report becomes a listening device
        ASSERT_EQ(std::string(clis_first_device_url(service)),
                  std::string("clp-embedded://") + fake_module_device_id());
        ASSERT_EQ(connect(), CLP_ERROR_ENUM_NO_ERROR);
    }
    // Returns the error instead of asserting, so that tests can also use it to reconnect to the
    // same running service.
    clp_error_enum connect() {
        clp_client_config_t config{};
        std::strcpy(config.url, clis_first_device_url(service));
        config.idle_fn = &pump;
        config.idle_user = service;
        config.stream_fn = &on_stream;
        config.stream_user = this;
        config.notification_fn = &on_notification;
        config.notification_user = this;
        // The property test reads this 1 back as the field of use.
        config.field_of_use = 1;
        const log_sink client_log = client_lines.sink("client");
        return clp_client_create(&client, client_memory, sizeof client_memory, &config, &client_log, &alloc, nullptr,
                                 nullptr);
    }
    void TearDown() override {
        // Null when a test has already destroyed its client. The client goes before the service
        // because its idle callback uses the service, and the block count is read only after both
        // are gone.
        if (client != nullptr) {
            (void)clp_client_destroy(client);
        }
        EXPECT_EQ(clis_destroy(service), 0U);
        EXPECT_EQ(fake_module().stopped.load(), 1);
        EXPECT_EQ(allocator.live_blocks(), 0);
    }
    clis_device_t* device() { return clis_first_device(service); }
    // The order matters: the service first puts waiting records into the client's pipe, then the
    // client reads them and runs the callbacks. A failed assertion here leaves only this helper,
    // not the calling test.
    void deliver() {
        clis_process_subscriptions(service);
        ASSERT_EQ(clp_client_process_subscriptions(client), CLP_ERROR_ENUM_NO_ERROR);
    }
};
