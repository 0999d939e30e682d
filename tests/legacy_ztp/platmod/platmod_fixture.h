#pragma once
// A started module against the simulated tracker (over a pipe or TCP) and, when asked, the simulated services
// endpoint, with the application's allocator and log recorded.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "context/api.h"
#include "legacy_ztp/platmod/platmod.h"
#include "legacy_ztp/platmod/platmod_instance.h"
#include "recorders.h"
#include "sim_services.h"
#include "simulator/tracker/sim_tracker.h"
#include "support/counting_allocator.h"
#include "support/log_recorder.h"
#include "support/sim_tracker_start.h"

std::string unique_name(const char* prefix);
std::string unique_tracker_address(sim_tracker_transport transport);

struct platmod_fixture {
    sim_tracker_options tracker_options;
    sim_tracker* tracker = nullptr;
    bool with_services = true;
    sim_services_config services_config;
    std::unique_ptr<sim_services, void (*)(sim_services*)> services{nullptr, &sim_services_stop};

    counting_allocator allocator;
    log_recorder log;
    zorva_api_t* api = nullptr;
    void* memory = nullptr;
    platmod_t* module = nullptr;
    std::string services_url;
    bool started = false;
    uint32_t start_result = 0;
    std::vector<platmod_device_description_t> descriptions;

    explicit platmod_fixture(sim_tracker_transport transport = SIM_TRACKER_PIPE);
    ~platmod_fixture();
    platmod_fixture(const platmod_fixture&) = delete;
    platmod_fixture& operator=(const platmod_fixture&) = delete;

    // Starts the simulators and the module; the result of platmod_start.
    uint32_t start();
    void stop();
    // The two halves of each, so that one pair of simulators can serve module after module. `before_start` runs
    // once the API object and the module's memory exist, right before platmod_start.
    [[nodiscard]] bool start_simulators();
    uint32_t start_module(const std::function<void()>& before_start = {});
    void stop_module();
    // Pumps until `done` holds or the time runs out; whether it holds.
    bool pump_until(const std::function<bool()>& done, int timeout_ms = 5000);
    [[nodiscard]] std::size_t errors_naming(const std::string& fragment) const {
        return log.count_containing(fragment);
    }
};

inline std::string carrier_name(const testing::TestParamInfo<sim_tracker_transport>& param) {
    return param.param == SIM_TRACKER_PIPE ? "pipe" : "tcp";
}
#define PLATMOD_CARRIERS testing::Values(SIM_TRACKER_PIPE, SIM_TRACKER_TCP), carrier_name
