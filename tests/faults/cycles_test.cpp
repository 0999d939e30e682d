// Hundreds of lives of an API context and a device, each created, connected, subscribed, processed and destroyed,
// leave no descriptor (Linux) or handle (Windows) and no thread-local slot behind.

#include <zorva/zorva_streams.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "corlane_service.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "support/sim_tracker_start.h"

namespace {

constexpr int cycles = 300;

// An in-process device connects to its tracker and looks for the services endpoint, which takes longer: CI runs a
// hundred of them, ZORVA_FAULT_SWEEP=full in the environment five hundred.
int in_process_cycles() {
    const char* sweep = std::getenv("ZORVA_FAULT_SWEEP");
    return sweep != nullptr && std::string(sweep) == "full" ? 500 : 100;
}

// The count against which the cycles are measured. Under MinGW the runtime's thread library gives a thread that
// first sleeps through it a record holding a handle to that thread for the rest of its life; the waits below
// sleep only when they must, so the test's own thread sleeps once before it counts.
uint32_t baseline_handle_count() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return plat_open_handle_count();
}

// Empty when the cycle went through, else the step that failed.
std::string one_cycle(const std::string& url) {
    zorva_api_t* api = nullptr;
    if (zorva_api_create(&api, nullptr, nullptr) != ZORVA_ERROR_NO_ERROR) return "api_create";
    zorva_device_t* device = nullptr;
    std::string failed;
    if (zorva_device_create(api, url.c_str(), ZORVA_FIELD_OF_USE_INTERACTIVE, &device) != ZORVA_ERROR_NO_ERROR) {
        failed = "device_create";
    } else if (zorva_gaze_point_subscribe(
                   device, [](const zorva_gaze_point_t*, void*) {}, nullptr) != ZORVA_ERROR_NO_ERROR) {
        failed = "gaze_point_subscribe";
    } else if (zorva_device_process_callbacks(device) != ZORVA_ERROR_NO_ERROR) {
        failed = "process_callbacks";
    }
    if (device != nullptr && zorva_device_destroy(device) != ZORVA_ERROR_NO_ERROR) failed += " device_destroy";
    if (zorva_api_destroy(api) != ZORVA_ERROR_NO_ERROR) failed += " api_destroy";
    return failed;
}

TEST(resource_cycles, ExternalDevicesLeaveNothingBehind) {
    corlane_sim::service service;
    service.offer_everything();
    ASSERT_TRUE(service.start());
    const auto settled = [&] {
        return service.wait_until([&] {
            return service.connected(TRANSPORT_CHANNEL_CLP_COMMAND) +
                       service.connected(TRANSPORT_CHANNEL_CLP_SUBSCRIPTION) +
                       service.connected(TRANSPORT_CHANNEL_CLP_TIMESYNC) ==
                   0;
        });
    };
    // What the process sets up once, on its first connection, is no leak.
    ASSERT_EQ(one_cycle(service.url()), "");
    ASSERT_TRUE(settled());
    const uint32_t handles = baseline_handle_count();
    ASSERT_GT(handles, 0u);
    for (int i = 0; i < cycles; ++i) ASSERT_EQ(one_cycle(service.url()), "") << "cycle " << i;
    ASSERT_TRUE(settled());
    EXPECT_EQ(plat_open_handle_count(), handles);
    EXPECT_EQ(plat_tls_slots_held(), 0);
}

TEST(resource_cycles, InProcessDevicesLeaveNothingBehind) {
    sim_tracker_options options;
    options.transport = SIM_TRACKER_PIPE;
    options.address = "faults-cycles-" + std::to_string(plat_process_id());
    options.state.stream_rate_hz = {};
    sim_tracker* tracker = nullptr;
    ASSERT_TRUE(start_sim_tracker(options, &tracker));
    const std::string url = sim_tracker_url(tracker);
    const auto settled = [&] {
        for (int i = 0; i < 300 && sim_tracker_connection_count(tracker) != 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return sim_tracker_connection_count(tracker) == 0;
    };
    ASSERT_EQ(one_cycle(url), "");
    ASSERT_TRUE(settled());
    const uint32_t handles = baseline_handle_count();
    for (int i = 0, n = in_process_cycles(); i < n; ++i) ASSERT_EQ(one_cycle(url), "") << "cycle " << i;
    ASSERT_TRUE(settled());
    EXPECT_EQ(plat_open_handle_count(), handles);
    EXPECT_EQ(plat_tls_slots_held(), 0);
    sim_tracker_stop(tracker);
}

} // namespace
