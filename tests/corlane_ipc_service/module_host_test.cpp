// The module host between the module's device reports and the device list.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "clis_sink_recorder.h"
#include "corlane_ipc_service/device.h"
#include "corlane_ipc_service/service.h"
#include "fake_module.h"
#include "support/counting_allocator.h"

namespace {

struct module_host_fixture : ::testing::Test {
    counting_allocator allocator;
    custom_alloc alloc = allocator.triple();
    clis_sink_recorder recorder;
    clis_log_sink log = recorder.sink();
    clis_t* service = nullptr;

    void SetUp() override {
        fake_module_reset();
        ASSERT_EQ(clis_create_embedded(&service, fake_module_instance(), &log, &alloc), 0U);
    }
    void TearDown() override {
        if (service != nullptr) {
            EXPECT_EQ(clis_destroy(service), 0U);
        }
        EXPECT_EQ(allocator.live_blocks(), 0);
    }
    void report(uint64_t handle, uint32_t change_kind, const char* id = nullptr) {
        platmod_device_description_t description = fake_module_description();
        description.change_kind = change_kind;
        if (id != nullptr) {
            std::snprintf(description.device_id, sizeof description.device_id, "%s", id);
        }
        module_queue_device_change(fake_module_instance(), handle, &description, service->host);
    }
    int devices() {
        int count = 0;
        for (clis_device_t* device = clis_first_device(service); device != nullptr; device = clis_next_device(device)) {
            ++count;
        }
        return count;
    }
};

TEST_F(module_host_fixture, reports_add_refuse_remove_and_readd_devices) {
    module_process_device_changes(service->host); // the start's report
    ASSERT_EQ(devices(), 1);
    clis_device_t* device = clis_first_device(service);
    const struct {
        uint64_t handle;
        uint32_t kind;
        const char* expected;
    } steps[] = {
        {platmod_no_device_handle, 0, "change request, invalid handle"},
        {0, 0, "device with same unique identifier already exists"},
        {7, 1, "removal failed, handle mismatch"},
        {0, 1, "' removed"},
        {0, 0, "re-added (fw_upgrading : false, pending_shutdown true)"},
        {0, 2, "reported unknown state (0x2)."},
    };
    for (const auto& step : steps) {
        report(step.handle, step.kind);
        module_process_device_changes(service->host);
        EXPECT_EQ(recorder.count_containing(step.expected), 1U) << step.expected;
    }
    EXPECT_EQ(devices(), 1);
    EXPECT_EQ(device_state_get_handle(&device->state), 0U);
    report(0, 1, "never-seen");
    module_process_device_changes(service->host);
    EXPECT_EQ(recorder.count_containing("removed, but device was unknown to the runtime."), 1U);
}

TEST_F(module_host_fixture, a_full_queue_drops_its_oldest_report) {
    // The start's report is queued already; fifteen more fill the queue and drop it.
    for (int n = 0; n < 15; ++n) {
        report(0, 1, ("queued-" + std::to_string(n)).c_str());
    }
    EXPECT_EQ(recorder.count_containing("Dropped device change package regarding device"), 1U);
    module_process_device_changes(service->host);
    EXPECT_EQ(devices(), 0);
    EXPECT_EQ(recorder.count_containing("removed, but device was unknown to the runtime."), 15U);
    report(0, 1, "left-over");
    report(0, 1, "left-over");
    EXPECT_EQ(clis_destroy(service), 0U);
    service = nullptr;
    EXPECT_EQ(recorder.count_containing("regarding device 'left-over'"), 2U); // what was still queued
}

} // namespace
