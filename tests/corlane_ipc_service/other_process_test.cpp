// The service and clients in other processes: an embedded service refuses them on every channel, a standalone
// one serves them, and neither lets one client's misbehaviour cost the others anything.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clis_sink_recorder.h"
#include "clp_client/clp_client.h"
#include "corlane_ipc_service/clis.h"
#include "fake_module.h"
#include "peer_process.h"
#include "platform/process.h"
#include "support/counting_allocator.h"
#include "support/log_recorder.h"

namespace {

std::string unique_device_id(const char* what) {
    static int counter = 0;
    return std::string("FAKE-") + what + "-" + std::to_string(plat_process_id()) + "-" + std::to_string(++counter);
}

void store_value(const void* record, void* user) {
    *static_cast<clp_property_value*>(user) = *static_cast<const clp_property_value*>(record);
}

TEST(embedded_service, refuses_a_client_of_another_process_and_carries_on) {
    fake_module_reset();
    fake_module_set_device_id(unique_device_id("intrude").c_str());
    counting_allocator allocator;
    const custom_alloc alloc = allocator.triple();
    clis_sink_recorder recorder;
    const clis_log_sink log = recorder.sink();
    clis_t* service = nullptr;
    ASSERT_EQ(clis_create_embedded(&service, fake_module_instance(), &log, &alloc), 0U);
    clis_process(service);
    auto peer = start_peer(std::string("intrude ") + clis_first_device_url(service));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (peer.wait_for(std::chrono::milliseconds(0)) != std::future_status::ready &&
           std::chrono::steady_clock::now() < deadline) {
        clis_process(service);
    }
    ASSERT_EQ(peer.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    EXPECT_EQ(exit_code(peer.get()), 0);
    EXPECT_EQ(recorder.count_containing("this device serves only its own process"), 1U);
    clis_process(service); // still serving
    EXPECT_EQ(clis_destroy(service), 0U);
    EXPECT_EQ(allocator.live_blocks(), 0);
}

template <typename Condition>
bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

TEST(standalone_service, serves_two_processes_and_survives_a_vanished_and_a_garbled_client) {
    fake_module_reset();
    const std::string id = unique_device_id("standalone");
    fake_module_set_device_id(id.c_str());
    clis_sink_recorder recorder;
    const clis_log_sink log = recorder.sink();
    usage_log usage;
    const usage_statistics_sink_t sink = usage.sink();
    clis_t* service = nullptr;
    ASSERT_EQ(clis_create(&service, fake_module_instance(), &log, &sink), 0U);
    ASSERT_EQ(clis_start(service), 0U);
    // The client thread opens the pipes once the device manager has made the device.
    ASSERT_TRUE(
        eventually([&] { return recorder.count_containing("Server listening for incoming connections") == 1; }));
    const std::string url = std::string("zorva-clp://") + id;

    // A client of this process stays through everything.
    counting_allocator allocator;
    const custom_alloc alloc = allocator.triple();
    log_recorder client_lines;
    const log_sink client_log = client_lines.sink("client");
    clp_client_config_t config{};
    std::snprintf(config.url, sizeof config.url, "%s", url.c_str());
    config.field_of_use = 1;
    alignas(8) static unsigned char memory[clp_client_memory_given];
    clp_client_t* client = nullptr;
    ASSERT_EQ(clp_client_create(&client, memory, sizeof memory, &config, &client_log, &alloc, nullptr, nullptr),
              CLP_ERROR_ENUM_NO_ERROR);

    auto vanished = start_peer("calibrate " + url);
    EXPECT_EQ(exit_code(vanished.get()), 0);
    EXPECT_TRUE(eventually([] {
        std::lock_guard<std::mutex> guard(fake_module().mutex);
        return !fake_module().calibrating && fake_module().calibration_stops == 1;
    }));

    auto garbled = start_peer("garbage " + url);
    EXPECT_EQ(exit_code(garbled.get()), 0);

    clp_property_value value{};
    // A property the codec has no record for is refused under id 0, and the client stays.
    constexpr uint32_t unknown_property = 25;
    EXPECT_EQ(clp_client_property_get(client, unknown_property, &store_value, &value), CLP_ERROR_ENUM_NOT_SUPPORTED);
    EXPECT_EQ(recorder.count_containing("Error occured when trying to serialize message"), 1U);
    EXPECT_EQ(clp_client_property_get(client, CLP_PROPERTY_ENUM_ENABLED_EYE, &store_value, &value),
              CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(value.enabled_eye, 0U);
    (void)clp_client_destroy(client);

    EXPECT_TRUE(eventually([&] { return usage.count("disconnected") >= 2; }));
    EXPECT_EQ(usage.count("connected"), 2U);
    EXPECT_EQ(usage.count("ondrel.usages.client.connected=analytical"), 1U);
    EXPECT_EQ(usage.count("ondrel.usages.client.connected=interactive"), 1U);
    EXPECT_EQ(usage.count("ondrel.usages.client.calibration_start="), 1U);
    EXPECT_GE(recorder.count_containing("Dropping request and disconnecting client"), 1U);
    EXPECT_EQ(clis_stop(service), 0U);
    EXPECT_EQ(clis_destroy(service), 0U);
    EXPECT_EQ(fake_module().stopped.load(), 1);
    EXPECT_EQ(allocator.live_blocks(), 0);
}

} // namespace
