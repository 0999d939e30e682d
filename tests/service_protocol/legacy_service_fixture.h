#pragma once
// A services client against a simulated endpoint on a pipe of its own, over a counting allocator, with what the
// client's callbacks received.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "context/api.h"
#include "platform/process.h"
#include "service_protocol/legacy_service.h"
#include "sim_services.h"
#include "support/counting_allocator.h"
#include "support/log_recorder.h"

// A fresh endpoint URL: pipes are shared by everything on the machine.
std::string legacy_service_test_url();

// The first monitor the machine lists, with its adapter; false where none is listed (Linux lists none).
bool legacy_service_first_monitor(plat_display* adapter, plat_display* monitor);
// A system monitor id in the form an endpoint names it: lower case, '\' for '#'.
std::string legacy_service_endpoint_form(const char* system_id);

// What the callbacks saw, from whichever thread polled.
struct legacy_service_deliveries {
    std::mutex lock;
    std::vector<onsp_head_pose> head_poses;
    std::vector<legacy_service_device_change> changes;
    std::vector<void*> users;

    static void on_head_pose(void* user, const onsp_head_pose* pose);
    static void on_device_change(void* user, const legacy_service_device_change* change);
    size_t head_pose_count();
};

class legacy_service_test : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the endpoint with `config` on the test's URL.
    void start_endpoint(sim_services_config config = {});
    // Creates the client on the test's URL.
    [[nodiscard]] legacy_service_result create_client();
    // Polls until `done` holds or about two seconds passed, waiting on the notification channel between polls;
    // the last poll's result.
    template <typename Done>
    legacy_service_result poll_until(Done done) {
        legacy_service_result result = LEGACY_SERVICE_OK;
        for (int i = 0; i < 200 && !done(); ++i) {
            transport_waitable* waitable = transport_get_waitable(client_->notification_channel);
            if (waitable != nullptr) (void)transport_wait_any(&waitable, 1, 10000, nullptr);
            result = legacy_service_poll(client_.get(), &deliveries_);
            if (result != LEGACY_SERVICE_OK) break;
        }
        return result;
    }
    // The kinds of the requests the endpoint got, in order.
    std::vector<onsp_message_kind> request_kinds();

    counting_allocator allocator_;
    log_recorder log_;
    zorva_api_t* api_ = nullptr;
    std::string url_;
    std::unique_ptr<sim_services, void (*)(sim_services*)> endpoint_{nullptr, nullptr};
    std::unique_ptr<legacy_service_t> client_ = std::make_unique<legacy_service_t>();
    bool client_created_ = false;
    legacy_service_deliveries deliveries_;
};
