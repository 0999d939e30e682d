#pragma once
// What every end-to-end test holds as an application would: an API context on a counting allocator with its log
// recorded, and one device, destroyed before the context and checked for leaks at the end.

#include <zorva/zorva.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

#include "support/counting_allocator.h"
#include "support/log_recorder.h"

class app_device : public ::testing::Test {
protected:
    void SetUp() override {
        const custom_alloc triple = allocator.triple();
        const custom_log callback = log.callback();
        ASSERT_EQ(zorva_api_create(&api, &triple, &callback), ZORVA_ERROR_NO_ERROR);
    }

    // The device goes first, then whatever serves it (the derived fixture's TearDown), then the context.
    void destroy_device() {
        if (device != nullptr) {
            EXPECT_EQ(zorva_device_destroy(device), ZORVA_ERROR_NO_ERROR);
            device = nullptr;
        }
    }
    void TearDown() override {
        destroy_device();
        if (api != nullptr) {
            EXPECT_EQ(zorva_api_destroy(api), ZORVA_ERROR_NO_ERROR);
        }
        EXPECT_EQ(allocator.live_blocks(), 0);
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

    counting_allocator allocator;
    log_recorder log;
    zorva_api_t* api = nullptr;
    zorva_device_t* device = nullptr;
};
