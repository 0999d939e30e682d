// What only the embedded form has: packets lent by address, each given back exactly once whatever becomes of
// them, and the refusal of a channel that another process writes to.

#include <cstdlib>
#include <future>
#include <thread>

#include "client_fixture.h"
#include "clp_client/clp_client_internal.h"
#include "platform/pipe.h"
#include "platform/process.h"

namespace {

struct embedded_test : ::testing::Test {
    void SetUp() override {
        f = std::make_unique<client_fixture>(wire::embedded);
        ASSERT_TRUE(f->service->start());
        ASSERT_EQ(f->create(), CLP_ERROR_ENUM_NO_ERROR);
    }
    std::unique_ptr<client_fixture> f;
};

TEST_F(embedded_test, EveryPacketDeliveredIsGivenBackOnce) {
    for (int i = 0; i < 5; ++i) ASSERT_EQ(clp_client_stream_start(f->client, 3), CLP_ERROR_ENUM_NO_ERROR);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(f->service->push_stream(CLP_STREAM_ENUM_GAZE_POINT, clp_stream_record{}));
    ASSERT_TRUE(f->process_until(5));
    EXPECT_EQ(f->service->outstanding(), 0);
    EXPECT_EQ(f->service->released(), 1u + 5u + 5u); // CONNECT, the answers, the packages
    f->expect_clean();
}

TEST_F(embedded_test, AnAnswerThatArrivesAtTheDeadlineIsGivenBack) {
    f->client->config.response_timeout_us = 200000;
    f->service->script(corlane_sim::command(CLP_COMMAND_ENUM_STREAM_START), answer{.delay_ms = 200});
    EXPECT_EQ(clp_client_stream_start(f->client, 3), CLP_ERROR_ENUM_CONNECTION_FAILED);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    f->service->pump();
    // Whether it came just in time or just too late, it is not kept.
    EXPECT_EQ(clp_client_stream_stop(f->client, 3), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(f->service->outstanding(), 0);
    f->expect_clean();
}

TEST_F(embedded_test, WhatLiesUnreadIsGivenBackAtReconnectionAndDestruction) {
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(f->service->push_stream(CLP_STREAM_ENUM_GAZE_POINT, clp_stream_record{}));
    f->service->script(corlane_sim::command(CLP_COMMAND_ENUM_STREAM_STOP), answer{.transaction_offset = 1000});
    EXPECT_EQ(clp_client_stream_stop(f->client, 3), CLP_ERROR_ENUM_INTERNAL);
    EXPECT_EQ(f->service->outstanding(), 3);
    ASSERT_EQ(clp_client_reconnect(f->client, nullptr, nullptr), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(f->service->outstanding(), 0);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(f->service->push_stream(CLP_STREAM_ENUM_GAZE_POINT, clp_stream_record{}));
    EXPECT_EQ(f->service->outstanding(), 4);
    f->expect_clean();
    EXPECT_TRUE(f->packages.empty());
}

TEST(clp_client_gather_record, TakesRecordsWhateverTheChunksAndKeepsTheRest) {
    embedded_message_t sent[3];
    for (uintptr_t i = 0; i < 3; ++i) {
        sent[i] = {reinterpret_cast<clp_packet*>(0x1000 * (i + 1)), nullptr, reinterpret_cast<void*>(i + 7)};
    }
    const auto* wire_bytes = reinterpret_cast<const uint8_t*>(sent);
    struct chunking {
        const char* name;
        std::vector<std::size_t> chunks;
    };
    const chunking cases[] = {
        {"one per message", {24, 24, 24}},
        {"two and a piece, then the rest", {50, 22}},
        {"cut 10 and 14", {10, 14, 10, 14, 24}},
        {"all at once", {72}},
        {"byte by byte", std::vector<std::size_t>(72, 1)},
    };
    for (const chunking& c : cases) {
        SCOPED_TRACE(c.name);
        embedded_message_t partial{};
        uint64_t partial_size = 0;
        std::vector<embedded_message_t> got;
        std::size_t at = 0;
        for (std::size_t chunk : c.chunks) {
            const uint8_t* data = wire_bytes + at;
            std::size_t size = chunk;
            embedded_message_t record{};
            while (clp_client_gather_record(&partial, &partial_size, &data, &size, &record)) got.push_back(record);
            EXPECT_EQ(size, 0u);
            at += chunk;
        }
        ASSERT_EQ(got.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(got[i].message, sent[i].message);
            EXPECT_EQ(got[i].context, sent[i].context);
        }
        EXPECT_EQ(partial_size, 0u);
    }
}

// The helper program serves a corlane service from another process; the build puts it beside this one.
std::string peer_program() {
    char self[1024];
    const std::string path(self, plat_executable_path(self, sizeof self));
    return path.substr(0, path.find_last_of("/\\") + 1) + CORLANE_PEER_PROGRAM;
}

TEST(embedded_peer, AServiceInAnotherProcessIsRefusedInEmbeddedModeAndServedOtherwise) {
    const std::string name = "zorva-clp-peer-" + std::to_string(plat_process_id());
    auto peer = std::async(std::launch::async, [name] {
        const std::string command = peer_program() + " " + name + " 10000";
        return std::system(command.c_str());
    });
    const bool served = [&] {
        for (int i = 0; i < 300; ++i) {
            if (plat_pipe_exists(name.c_str())) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }();
    ASSERT_TRUE(served);

    for (const char* scheme : {"clp-embedded://", "clp-internal://"}) {
        SCOPED_TRACE(scheme);
        const bool embedded = std::string(scheme) == "clp-embedded://";
        corlane_sim::options unused;
        client_fixture f(wire::serialized, unused);
        clp_client_config_t config = f.config();
        config.response_timeout_us = 500000; // a refusal comes long before; don't wait 30 s for one that is missing
        std::snprintf(config.url, sizeof config.url, "%s%s", scheme, name.c_str());
        EXPECT_EQ(f.create(config), embedded ? CLP_ERROR_ENUM_CONNECTION_FAILED : CLP_ERROR_ENUM_NO_ERROR);
        f.destroy();
        EXPECT_EQ(f.allocator.live_blocks(), 0);
    }
    // Both reached the service; only the serialized one sent anything.
    EXPECT_EQ(peer.get(), 0);
}

} // namespace
