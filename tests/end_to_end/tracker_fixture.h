#pragma once
// An application's view of one device on a legacy tracker: the shared library through its public headers, which
// hosts the tracker's service in its own process, and the simulated tracker, reached over TCP or over its pipes
// as the test's parameter says. The tracker's clock runs an hour ahead of the library's, and it streams only
// what a test emits.

#include <zorva/zorva.h>
#include <zorva/zorva_internal.h>
#include <zorva/zorva_streams.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_fixture.h"
#include "platform/process.h"
#include "sim_services.h"
#include "support/sim_tracker_start.h"

// An accepted clock exchange takes at most 6 ms, so the offset is known to within half of that.
inline constexpr int64_t tracker_offset_tolerance_us = 3000;

class tracker_device : public app_device, public ::testing::WithParamInterface<sim_tracker_transport> {
protected:
    void SetUp() override {
        app_device::SetUp();
        options.transport = GetParam();
        if (options.transport == SIM_TRACKER_PIPE) options.address = unique_pipe_name();
        // Under Wine a datagram port is taken on every address at once and answers from 127.0.0.1, so the clock
        // exchanges work only for a tracker there (the fixed ports' lock keeps it ours).
        if (options.transport == SIM_TRACKER_TCP && plat_running_under_wine()) options.address = "127.0.0.1";
        options.timesync_required = true;
        options.state.stream_rate_hz = {};
        ASSERT_TRUE(start_sim_tracker(options, &tracker));
    }

    void TearDown() override {
        destroy_device();
        sim_tracker_stop(tracker);
        app_device::TearDown();
    }

    [[nodiscard]] std::string url() const { return sim_tracker_url(tracker); }
    [[nodiscard]] zorva_error_t connect() {
        return zorva_device_create(api, url().c_str(), ZORVA_FIELD_OF_USE_INTERACTIVE, &device);
    }

    // The device makes its first clock exchanges while it connects, and one that takes longer than 6 ms is not
    // recorded; on a busy machine under Wine all of them can, and the offset then stays 0, an hour from the
    // tracker's. A test of time stamps on the PC clock asks, until one exchange has been recorded.
    [[nodiscard]] bool clock_exchange_recorded() {
        constexpr int attempts = 50;
        for (int i = 0; i < attempts; ++i) {
            zorva_timesync_data_t exchange{};
            if (zorva_timesync(device, &exchange) == ZORVA_ERROR_NO_ERROR &&
                exchange.response_time_us - exchange.request_time_us <= 2 * tracker_offset_tolerance_us) {
                return true;
            }
        }
        return false;
    }

    // Raw gaze, which the module serves itself, beside the gaze point, which comes through the service.
    struct gaze_subscribers {
        received<zorva_gaze_raw_t> raw;
        received<zorva_gaze_point_t> points;
        [[nodiscard]] bool hold(std::size_t count) const {
            return raw.records.size() >= count && points.records.size() >= count;
        }
    };
    void subscribe_gaze(gaze_subscribers& gaze) {
        ASSERT_EQ(zorva_gaze_raw_subscribe(device, &received<zorva_gaze_raw_t>::callback, &gaze.raw),
                  ZORVA_ERROR_NO_ERROR);
        ASSERT_EQ(zorva_gaze_point_subscribe(device, &received<zorva_gaze_point_t>::callback, &gaze.points),
                  ZORVA_ERROR_NO_ERROR);
    }

    static std::string unique_pipe_name() {
        static std::atomic<int> counter{0};
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        return std::string("e2e-") + test->name() + "-" + std::to_string(counter++);
    }

    sim_tracker_options options;
    sim_tracker* tracker = nullptr;
};

// The same device with this computer's local services endpoint beside the tracker, serving the fixed name that
// every in-process device looks for; the shared lock of fixed endpoints keeps other tests off it. The endpoint
// can be stopped and started again while the device lives.
class tracker_device_with_services : public tracker_device {
protected:
    void SetUp() override {
        tracker_device::SetUp();
        start_services();
    }
    void TearDown() override {
        destroy_device();
        services.reset();
        tracker_device::TearDown();
    }

    void start_services() {
        services = sim_services_start(services_config);
        ASSERT_NE(services, nullptr) << "the services endpoint's name is taken";
    }
    [[nodiscard]] std::vector<sim_services_request> services_requests(onsp_message_kind kind) const {
        std::vector<sim_services_request> found;
        for (sim_services_request& request : sim_services_requests(services.get())) {
            if (request.kind == kind) found.push_back(std::move(request));
        }
        return found;
    }

    sim_services_config services_config;
    std::unique_ptr<sim_services, void (*)(sim_services*)> services{nullptr, &sim_services_stop};
};

// Test names that say which road the tracker takes.
inline std::string tracker_road_name(const ::testing::TestParamInfo<sim_tracker_transport>& info) {
    return info.param == SIM_TRACKER_TCP ? "Tcp" : "Pipes";
}
#define ZORVA_TRACKER_ROADS(fixture) \
    INSTANTIATE_TEST_SUITE_P(Roads, fixture, ::testing::Values(SIM_TRACKER_TCP, SIM_TRACKER_PIPE), tracker_road_name)
