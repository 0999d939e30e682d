#pragma once
// An application's view of one device on a scripted external corlane service: the shared library through its
// public headers, the service through its script. The tracker's clock runs `tracker_lag_us` behind the library's.

#include <zorva/zorva.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "corlane_service.h"
#include "support/counting_allocator.h"
#include "support/log_recorder.h"

inline constexpr int64_t tracker_lag_us = 10000000;
// An accepted clock exchange takes at most 6 ms, so the offset is known to within half of that.
inline constexpr int64_t offset_tolerance_us = 3000;

class external_device : public ::testing::Test {
protected:
    void SetUp() override {
        const custom_alloc triple = allocator.triple();
        const custom_log callback = log.callback();
        ASSERT_EQ(zorva_api_create(&api, &triple, &callback), ZORVA_ERROR_NO_ERROR);
        service = std::make_unique<corlane_sim::service>();
        service->offer_everything();
        zorva_api_t* clock_api = api;
        service->set_tracker_time([clock_api] {
            int64_t now = 0;
            (void)zorva_system_clock(clock_api, &now);
            return now - tracker_lag_us;
        });
        ASSERT_TRUE(service->start());
    }

    void TearDown() override {
        if (device != nullptr) {
            EXPECT_EQ(zorva_device_destroy(device), ZORVA_ERROR_NO_ERROR);
        }
        service.reset();
        if (api != nullptr) {
            EXPECT_EQ(zorva_api_destroy(api), ZORVA_ERROR_NO_ERROR);
        }
        EXPECT_EQ(allocator.live_blocks(), 0);
    }

    [[nodiscard]] zorva_error_t connect() {
        return zorva_device_create(api, service->url().c_str(), ZORVA_FIELD_OF_USE_INTERACTIVE, &device);
    }

    // Waits and processes until `done` holds, or a processing fails, or 3 s passed; the last processing's result.
    zorva_error_t process_until(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        zorva_error_t result = ZORVA_ERROR_NO_ERROR;
        while (!done() && std::chrono::steady_clock::now() < until) {
            (void)zorva_wait_for_callbacks(1, &device);
            result = zorva_device_process_callbacks(device);
            if (result != ZORVA_ERROR_NO_ERROR) break;
        }
        return result;
    }

    // How many requests of a kind the service received.
    [[nodiscard]] std::size_t sent(corlane_sim::request_key key) const { return service->requests(key).size(); }

    counting_allocator allocator;
    log_recorder log;
    zorva_api_t* api = nullptr;
    std::unique_ptr<corlane_sim::service> service;
    zorva_device_t* device = nullptr;
};
