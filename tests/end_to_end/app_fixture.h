#pragma once
// What every end-to-end test holds as an application would: an API context on a counting allocator with its log
// recorded, and one device, destroyed before the context and checked for leaks at the end.

#include <zorva/zorva.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>

#include "support/counting_allocator.h"
#include "support/log_recorder.h"

// A subscriber that keeps a copy of every record it is given.
template <typename Record>
struct received {
    std::vector<Record> records;
    static void callback(const Record* record, void* user) { static_cast<received*>(user)->records.push_back(*record); }
};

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

    // Counts what one whole creation takes from the allocator, then fails each of its requests in turn: a creation
    // that fails must leave nothing behind and no device.
    void expect_every_failed_allocation_leaves_nothing(const std::function<zorva_error_t()>& create) {
        const uint64_t before = allocator.requests();
        ASSERT_EQ(create(), ZORVA_ERROR_NO_ERROR);
        destroy_device();
        const uint64_t taken = allocator.requests() - before;
        ASSERT_GT(taken, 0u);
        for (uint64_t n = 1; n <= taken; ++n) {
            const int64_t live = allocator.live_blocks();
            allocator.fail_at(allocator.requests() + n);
            const zorva_error_t result = create();
            allocator.fail_never();
            if (result == ZORVA_ERROR_NO_ERROR) {
                destroy_device();
            } else {
                EXPECT_EQ(device, nullptr) << n;
            }
            device = nullptr;
            EXPECT_EQ(allocator.live_blocks(), live) << "request " << n;
        }
    }

    counting_allocator allocator;
    log_recorder log;
    zorva_api_t* api = nullptr;
    zorva_device_t* device = nullptr;
};
