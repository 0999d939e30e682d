#pragma once
// A CLP client connected over real pipes to a scripted corlane service, serialized or embedded, with an allocator
// that counts and a recorder of what the client delivers.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "clp_client/clp_client.h"
#include "corlane_service.h"
#include "support/counting_allocator.h"
#include "support/log_recorder.h"

using corlane_sim::answer;
using corlane_sim::wire;

struct delivered_package {
    uint32_t kind; // the operation that brought it
    uint32_t id;
    clp_packet_record record;
    std::vector<uint8_t> blob; // a custom stream's data, copied while it was valid
};

class client_fixture {
public:
    explicit client_fixture(wire mode, corlane_sim::options given = {}) {
        given.mode = mode;
        service = std::make_unique<corlane_sim::service>(given);
        service->offer_everything();
    }

    ~client_fixture() { destroy(); }

    [[nodiscard]] clp_client_config_t config() {
        clp_client_config_t c{};
        std::strncpy(c.url, service->url().c_str(), sizeof c.url - 1);
        const uint32_t version[4] = {4, 1, 0, 3};
        std::memcpy(c.client_version, version, sizeof version);
        if (service->mode() == wire::embedded) {
            c.idle_fn = &corlane_sim::service::pump_function;
            c.idle_user = service.get();
        }
        c.stream_fn = &on_stream;
        c.stream_user = this;
        c.compound_stream_fn = &on_compound;
        c.compound_stream_user = this;
        c.notification_fn = &on_notification;
        c.notification_user = this;
        c.field_of_use = 1;
        c.response_timeout_us = response_timeout_us;
        return c;
    }

    [[nodiscard]] clp_error_enum create() { return create(config()); }
    [[nodiscard]] clp_error_enum create(const clp_client_config_t& c) {
        sink = log.sink("device");
        alloc = allocator.triple();
        return clp_client_create(&client, memory.get(), clp_client_memory_given, &c, &sink, &alloc, &on_connected,
                                 this);
    }

    void destroy() {
        if (client != nullptr) {
            EXPECT_EQ(clp_client_destroy(client), CLP_ERROR_ENUM_NO_ERROR);
        }
        client = nullptr;
    }

    // Subscription processing until `count` packages came, pumping an embedded service meanwhile.
    bool process_until(std::size_t count) {
        return service->wait_until([&] {
            last_process = clp_client_process_subscriptions(client);
            return packages.size() >= count || last_process != CLP_ERROR_ENUM_NO_ERROR;
        }) && last_process == CLP_ERROR_ENUM_NO_ERROR;
    }

    // Leaves nothing behind: no storage, no packet of the service's unreturned.
    void expect_clean() {
        destroy();
        EXPECT_EQ(allocator.live_blocks(), 0);
        EXPECT_EQ(service->outstanding(), 0);
        EXPECT_EQ(service->bad_releases(), 0u);
    }

    std::unique_ptr<corlane_sim::service> service;
    counting_allocator allocator;
    log_recorder log;
    log_sink sink{};
    custom_alloc alloc{};
    uint64_t response_timeout_us = 0;
    std::unique_ptr<uint64_t[]> memory{new uint64_t[clp_client_memory_given / 8]};
    clp_client_t* client = nullptr;
    std::vector<clp_connect_response> connects;
    std::vector<delivered_package> packages;
    clp_error_enum last_process = CLP_ERROR_ENUM_NO_ERROR;

private:
    static void on_connected(clp_client_t*, const clp_connect_response* response, void* user) {
        static_cast<client_fixture*>(user)->connects.push_back(*response);
    }
    static void on_stream(uint32_t stream, const void* record, void* user) {
        delivered_package p{CLP_OPERATION_ENUM_STREAM_PACKAGE, stream, {}, {}};
        std::memcpy(&p.record.stream, record, sizeof p.record.stream);
        if (stream == CLP_STREAM_ENUM_CUSTOM) {
            const clp_blob& data = p.record.stream.custom.data;
            p.blob.assign(data.data, data.data + data.size);
        }
        static_cast<client_fixture*>(user)->packages.push_back(std::move(p));
    }
    static void on_compound(uint32_t compound, const void* record, void* user) {
        delivered_package p{CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE, compound, {}, {}};
        std::memcpy(&p.record.compound_stream, record, sizeof p.record.compound_stream);
        static_cast<client_fixture*>(user)->packages.push_back(std::move(p));
    }
    static void on_notification(const void* notification, void* user) {
        const auto* words = static_cast<const uint32_t*>(notification);
        delivered_package p{CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, words[0], {}, {}};
        std::memcpy(&p.record.property, words + 2, sizeof p.record.property);
        static_cast<client_fixture*>(user)->packages.push_back(std::move(p));
    }
};

inline const char* mode_name(const ::testing::TestParamInfo<wire>& info) {
    return info.param == wire::embedded ? "embedded" : "serialized";
}
