// The whole road: a CLP client, the service, the platform module and the simulated tracker. Embedded, over the
// tracker's pipe and over TCP; standalone, with its clients in other processes.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "clis_sink_recorder.h"
#include "clp_client/clp_client.h"
#include "context/api.h"
#include "corlane_ipc_service/clis.h"
#include "corlane_ipc_service/device.h"
#include "legacy_ztp/platmod/platmod.h"
#include "legacy_ztp/platmod/platmod_instance.h"
#include "peer_process.h"
#include "platform/process.h"
#include "simulator/tracker/sim_tracker.h"
#include "support/counting_allocator.h"
#include "support/log_recorder.h"
#include "support/sim_tracker_start.h"

namespace {

std::string unique_name(const char* prefix) {
    static int counter = 0;
    return std::string(prefix) + "-" + std::to_string(plat_process_id()) + "-" + std::to_string(counter++);
}

struct real_road : ::testing::TestWithParam<sim_tracker_transport> {
    sim_tracker* tracker = nullptr;
    counting_allocator allocator;
    custom_alloc alloc = allocator.triple();
    log_recorder api_lines;
    zorva_api_t* api = nullptr;
    void* block = nullptr;
    platmod_t* module = nullptr;
    std::string services_url = "zorva-onsp://" + unique_name("absent-services");
    clis_sink_recorder recorder;
    clis_log_sink log = recorder.sink();
    clis_t* service = nullptr;
    log_recorder client_lines;
    alignas(8) uint8_t client_memory[clp_client_memory_given] = {};
    clp_client_t* client = nullptr;
    std::vector<float> gaze_x;

    static void pump(void* user) { clis_process(static_cast<clis_t*>(user)); }
    static void on_stream(uint32_t stream, const void* record, void* user) {
        if (stream == CLP_STREAM_ENUM_GAZE_POINT) {
            static_cast<real_road*>(user)->gaze_x.push_back(
                static_cast<const clp_stream_record*>(record)->gaze_point.point[0]);
        }
    }

    void SetUp() override {
        sim_tracker_options options;
        options.transport = GetParam();
        if (options.transport == SIM_TRACKER_PIPE) {
            options.address = unique_name("service-tracker");
        }
        options.state.stream_rate_hz = {}; // samples only when the test emits them
        ASSERT_TRUE(start_sim_tracker(options, &tracker));
        const custom_log sink = api_lines.callback();
        ASSERT_EQ(api_create(&api, &alloc, &sink), ZORVA_ERROR_NO_ERROR);
        block = api_alloc(api, platmod_device_block_bytes);
        const std::string url = sim_tracker_url(tracker);
        const std::string id = unique_name("real-device");
        const platmod_create_params_t params{api, alloc, url.c_str(), id.c_str(), block, platmod_device_block_bytes};
        ASSERT_EQ(platmod_create(&module, &params), 0U);
        module->services_url = services_url.c_str();
        ASSERT_EQ(clis_create_embedded(&service, module, &log, &alloc), 0U);
        clis_process(service);
        ASSERT_EQ(connect(), CLP_ERROR_ENUM_NO_ERROR);
    }
    clp_error_enum connect() {
        clp_client_config_t config{};
        std::snprintf(config.url, sizeof config.url, "%s", clis_first_device_url(service));
        config.idle_fn = &pump;
        config.idle_user = service;
        config.stream_fn = &on_stream;
        config.stream_user = this;
        config.field_of_use = 1;
        const log_sink client_log = client_lines.sink("client");
        return clp_client_create(&client, client_memory, sizeof client_memory, &config, &client_log, &alloc, nullptr,
                                 nullptr);
    }
    clis_device_t* device() { return clis_first_device(service); }
    // Pumps the module and the service until the client has `count` gaze samples or five seconds have passed.
    void receive_gaze(std::size_t count) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (gaze_x.size() < count && std::chrono::steady_clock::now() < deadline) {
            (void)platmod_process(module, 0);
            clis_process_subscriptions(service);
            ASSERT_EQ(clp_client_process_subscriptions(client), CLP_ERROR_ENUM_NO_ERROR);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void TearDown() override {
        if (client != nullptr) {
            (void)clp_client_destroy(client);
        }
        if (service != nullptr) {
            EXPECT_EQ(clis_destroy(service), 0U);
        }
        if (module != nullptr) {
            (void)platmod_destroy(module);
        }
        api_free(api, block);
        if (api != nullptr) {
            api_destroy(api);
        }
        sim_tracker_stop(tracker);
        EXPECT_EQ(allocator.live_blocks(), 0);
    }
};

void store_blob(const void* record, void* user) {
    const clp_blob& blob = static_cast<const clp_command_response*>(record)->calibration;
    static_cast<std::vector<uint8_t>*>(user)->assign(blob.data, blob.data + blob.size);
}

void store_value(const void* record, void* user) {
    *static_cast<clp_property_value*>(user) = *static_cast<const clp_property_value*>(record);
}

TEST_P(real_road, properties_a_whole_calibration_and_streams_reach_the_simulated_tracker) {
    clp_property_value value{};
    EXPECT_EQ(clp_client_property_get(client, CLP_PROPERTY_ENUM_DISPLAY_AREA, &store_value, &value),
              CLP_ERROR_ENUM_NO_ERROR);

    ASSERT_EQ(clp_client_command(client, CLP_COMMAND_ENUM_CALIBRATION_START, nullptr, nullptr, nullptr),
              CLP_ERROR_ENUM_NO_ERROR);
    clp_command_request point{};
    point.point_2d[0] = 0.5F;
    point.point_2d[1] = 0.5F;
    EXPECT_EQ(clp_client_command(client, CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_2D, &point, nullptr, nullptr),
              CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(clp_client_command(client, CLP_COMMAND_ENUM_CALIBRATION_COMPUTE_AND_APPLY, nullptr, nullptr, nullptr),
              CLP_ERROR_ENUM_NO_ERROR);
    std::vector<uint8_t> blob;
    EXPECT_EQ(clp_client_command(client, CLP_COMMAND_ENUM_CALIBRATION_RETRIEVE, nullptr, &store_blob, &blob),
              CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_FALSE(blob.empty());
    EXPECT_EQ(clp_client_command(client, CLP_COMMAND_ENUM_CALIBRATION_STOP, nullptr, nullptr, nullptr),
              CLP_ERROR_ENUM_NO_ERROR);

    ASSERT_EQ(clp_client_stream_start(client, CLP_STREAM_ENUM_GAZE_POINT), CLP_ERROR_ENUM_NO_ERROR);
    sim_tracker_emit(tracker, TRACKER_STREAM_GAZE, 10);
    receive_gaze(10);
    EXPECT_EQ(gaze_x.size(), 10U);
    EXPECT_EQ(clp_client_stream_stop(client, CLP_STREAM_ENUM_GAZE_POINT), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(device_free_messages(device()), device_message_count);
}

TEST_P(real_road, after_bursts_disconnects_and_reconnects_the_pool_is_whole) {
    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(clp_client_stream_start(client, CLP_STREAM_ENUM_GAZE_POINT), CLP_ERROR_ENUM_NO_ERROR) << round;
        // More samples than the pool holds: the module's ring keeps its newest, the pool what it can.
        sim_tracker_emit(tracker, TRACKER_STREAM_GAZE, 300);
        gaze_x.clear();
        receive_gaze(1);
        ASSERT_FALSE(gaze_x.empty()) << round;
        // A request behind the burst still finds its message.
        clp_property_value value{};
        EXPECT_EQ(clp_client_property_get(client, CLP_PROPERTY_ENUM_DISPLAY_AREA, &store_value, &value),
                  CLP_ERROR_ENUM_NO_ERROR)
            << round;
        // The next burst is handed over and never read: the client goes with it in flight.
        sim_tracker_emit(tracker, TRACKER_STREAM_GAZE, 300);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (device_free_messages(device()) > device_message_reserve && std::chrono::steady_clock::now() < deadline) {
            (void)platmod_process(module, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_EQ(device_free_messages(device()), device_message_reserve) << round;
        clis_process_subscriptions(service);
        (void)clp_client_destroy(client);
        client = nullptr;
        for (int step = 0; step < 5; ++step) {
            clis_process(service);
        }
        clis_process_subscriptions(service);
        EXPECT_EQ(device_free_messages(device()), device_message_count) << round;
        ASSERT_EQ(connect(), CLP_ERROR_ENUM_NO_ERROR) << round;
    }
    // The last client's arrival changed the field of use; once that notification is out, every message is home.
    clis_process_subscriptions(service);
    ASSERT_EQ(clp_client_process_subscriptions(client), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(device_free_messages(device()), device_message_count);
    EXPECT_GE(recorder.count_containing("Failed to allocate message (gaze_point) from message pool"), 3U);
}

// A host of the standalone service pumps the module on a thread of its own, as the service leaves that to it.
TEST(standalone_road, serves_two_other_processes_while_its_host_pumps_the_module) {
    sim_tracker_options options;
    options.transport = SIM_TRACKER_PIPE;
    options.address = unique_name("standalone-tracker");
    sim_tracker* tracker = nullptr;
    ASSERT_TRUE(start_sim_tracker(options, &tracker)); // streams gaze at its own rate
    counting_allocator allocator;
    const custom_alloc alloc = allocator.triple();
    log_recorder api_lines;
    const custom_log api_sink = api_lines.callback();
    zorva_api_t* api = nullptr;
    ASSERT_EQ(api_create(&api, &alloc, &api_sink), ZORVA_ERROR_NO_ERROR);
    void* block = api_alloc(api, platmod_device_block_bytes);
    const std::string url = sim_tracker_url(tracker);
    const std::string id = unique_name("standalone-device");
    const std::string services_url = "zorva-onsp://" + unique_name("absent-services");
    const platmod_create_params_t params{api, alloc, url.c_str(), id.c_str(), block, platmod_device_block_bytes};
    platmod_t* module = nullptr;
    ASSERT_EQ(platmod_create(&module, &params), 0U);
    module->services_url = services_url.c_str();

    clis_sink_recorder recorder;
    const clis_log_sink log = recorder.sink();
    usage_log usage;
    const usage_statistics_sink_t sink = usage.sink();
    clis_t* service = nullptr;
    ASSERT_EQ(clis_create(&service, module, &log, &sink), 0U);
    std::atomic<bool> pumping{true};
    std::thread pump([&] {
        while (pumping.load()) {
            (void)platmod_process(module, 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_EQ(clis_start(service), 0U);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (recorder.count_containing("Server listening for incoming connections") == 0 &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const std::string device_url = "zorva-clp://" + id;

    // The first client starts a calibration and vanishes; the second can only calibrate once the service has
    // stopped that one, then takes its gaze samples and leaves.
    EXPECT_EQ(exit_code(start_peer("calibrate " + device_url).get()), 0);
    EXPECT_EQ(exit_code(start_peer("use " + device_url).get()), 0);

    const auto settled = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (usage.count("disconnected") < 2 && std::chrono::steady_clock::now() < settled) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(usage.count("connected"), 2U);
    EXPECT_EQ(usage.count("disconnected"), 2U);
    EXPECT_EQ(usage.count("ondrel.usages.client.calibration_start="), 2U);
    EXPECT_EQ(usage.count("ondrel.usages.client.gazepoint_subscribed="), 1U);
    pumping = false;
    pump.join();
    EXPECT_EQ(clis_stop(service), 0U);
    EXPECT_EQ(clis_destroy(service), 0U);
    (void)platmod_destroy(module);
    api_free(api, block);
    api_destroy(api);
    sim_tracker_stop(tracker);
    EXPECT_EQ(allocator.live_blocks(), 0);
}

INSTANTIATE_TEST_SUITE_P(transports, real_road, ::testing::Values(SIM_TRACKER_PIPE, SIM_TRACKER_TCP),
                         [](const ::testing::TestParamInfo<sim_tracker_transport>& param) {
                             return std::string(param.param == SIM_TRACKER_PIPE ? "pipe" : "tcp");
                         });

} // namespace
