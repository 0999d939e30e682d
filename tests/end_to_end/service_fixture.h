#pragma once
// An application's view of one device on a scripted external corlane service: the shared library through its
// public headers, the service through its script. The tracker's clock runs `tracker_lag_us` behind the library's.

#include <zorva/zorva.h>

#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "app_fixture.h"
#include "corlane_service.h"

inline constexpr int64_t tracker_lag_us = 10000000;
// An accepted clock exchange takes at most 6 ms, so the offset is known to within half of that.
inline constexpr int64_t offset_tolerance_us = 3000;

// Takes `id` out of one of the service's announced lists.
inline void remove_id(uint32_t* list, int32_t* count, uint32_t id) {
    int32_t kept = 0;
    for (int32_t i = 0; i < *count; ++i) {
        if (list[i] != id) list[kept++] = list[i];
    }
    *count = kept;
}

class external_device : public app_device {
protected:
    void SetUp() override {
        app_device::SetUp();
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
        destroy_device();
        service.reset();
        app_device::TearDown();
    }

    [[nodiscard]] zorva_error_t connect() {
        return zorva_device_create(api, service->url().c_str(), ZORVA_FIELD_OF_USE_INTERACTIVE, &device);
    }

    // How many requests of a kind the service received.
    [[nodiscard]] std::size_t sent(corlane_sim::request_key key) const { return service->requests(key).size(); }

    std::unique_ptr<corlane_sim::service> service;
};
