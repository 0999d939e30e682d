#include "corlane_ipc_service/server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clis_sink_recorder.h"
#include "corlane_ipc_service/client_records.h"
#include "platform/process.h"
#include "support/counting_allocator.h"

namespace {

struct server_fixture : ::testing::Test {
    counting_allocator allocator;
    custom_alloc alloc = allocator.triple();
    clis_sink_recorder recorder;
    clis_log_sink log = recorder.sink();
    std::vector<uint64_t> disconnected_keys;
    usage_statistics_sink_t usage{this, &on_connected, &on_disconnected, &on_report};
    server_t* server = nullptr;
    const uint32_t own = plat_process_id();

    static void on_connected(void* /*user*/, uint64_t /*key*/, const char* /*url*/, const char* /*name*/) {}
    static void on_disconnected(void* user, uint64_t key) {
        static_cast<server_fixture*>(user)->disconnected_keys.push_back(key);
    }
    static void on_report(void* /*user*/, uint64_t /*key*/, const char* /*name*/, const char* /*value*/) {}

    server_config config(bool own_process_only) {
        return {"clp-embedded://device", "clp-internal://s", "clp-internal://t", &log, nullptr, &alloc, &usage,
                own_process_only};
    }
    void SetUp() override {
        const server_config embedded = config(true);
        ASSERT_TRUE(server_create(&server, &embedded));
    }
    void TearDown() override {
        server_destroy(server);
        EXPECT_EQ(allocator.live_blocks(), 0);
    }

    uint64_t handle_of(uint32_t channel, int32_t id) {
        uint64_t handle = clis_no_client;
        EXPECT_TRUE(handles_by_ids_lookup(server, channel, id, &handle));
        return handle;
    }
    // What the connect command does once both pipes are up.
    void pair(uint64_t command, uint64_t subscription) {
        auto* cmd = server_acquire<command_client_t>(server, SERVER_CHANNEL_COMMAND, command);
        ASSERT_NE(cmd, nullptr);
        cmd->paired_subscription_handle = subscription;
        cmd->handshake_finalized = 1;
        server_release(server, SERVER_CHANNEL_COMMAND, command, cmd);
        auto* sub = server_acquire<subscription_client_t>(server, SERVER_CHANNEL_SUBSCRIPTION, subscription);
        ASSERT_NE(sub, nullptr);
        sub->paired_command_handle = command;
        server_release(server, SERVER_CHANNEL_SUBSCRIPTION, subscription, sub);
    }
    uint32_t queued_disconnects(uint32_t channel) const { return server->pending_disconnects[channel].count; }
};

TEST_F(server_fixture, a_paired_client_leaves_whole_whichever_pipe_breaks_first) {
    for (const bool command_first : {true, false}) {
        ASSERT_TRUE(server_on_client_connected(server, SERVER_CHANNEL_COMMAND, 0, own));
        ASSERT_TRUE(server_on_client_connected(server, SERVER_CHANNEL_SUBSCRIPTION, 1, own));
        const uint64_t command = handle_of(SERVER_CHANNEL_COMMAND, 0);
        const uint64_t subscription = handle_of(SERVER_CHANNEL_SUBSCRIPTION, 1);
        pair(command, subscription);
        const uint32_t first = command_first ? SERVER_CHANNEL_COMMAND : SERVER_CHANNEL_SUBSCRIPTION;
        const uint32_t second = command_first ? SERVER_CHANNEL_SUBSCRIPTION : SERVER_CHANNEL_COMMAND;
        EXPECT_EQ(server_on_client_disconnected(server, first, command_first ? 0 : 1), subscription);
        EXPECT_EQ(queued_disconnects(SERVER_CHANNEL_COMMAND), 1U);
        EXPECT_EQ(queued_disconnects(SERVER_CHANNEL_SUBSCRIPTION), 1U);
        EXPECT_EQ(server_acquire<command_client_t>(server, SERVER_CHANNEL_COMMAND, command), nullptr);
        EXPECT_EQ(server_acquire<subscription_client_t>(server, SERVER_CHANNEL_SUBSCRIPTION, subscription), nullptr);
        EXPECT_EQ(server_on_client_disconnected(server, second, command_first ? 1 : 0), clis_no_client);
        server_process_pending(server);
        EXPECT_EQ(queued_disconnects(SERVER_CHANNEL_COMMAND), 0U);
    }
    EXPECT_EQ(recorder.count_containing("Command client 0 with matching subscription client 1 both now queued"), 1U);
    EXPECT_EQ(recorder.count_containing("Subscription client 1 with matching command client 0 both now queued"), 1U);
    EXPECT_EQ(recorder.count_containing("Unknown client"), 2U);
    EXPECT_EQ(recorder.level_of("Unknown client"), 3);
    EXPECT_EQ(disconnected_keys.size(), 2U);
    EXPECT_EQ(allocator.live_blocks(), 4); // the server and its three outgoing buffers
}

TEST_F(server_fixture, an_unpaired_subscription_client_goes_alone_and_stale_handles_find_nothing) {
    ASSERT_TRUE(server_on_client_connected(server, SERVER_CHANNEL_SUBSCRIPTION, 0, own));
    const uint64_t old_handle = handle_of(SERVER_CHANNEL_SUBSCRIPTION, 0);
    EXPECT_EQ(server_on_client_disconnected(server, SERVER_CHANNEL_SUBSCRIPTION, 0), old_handle);
    EXPECT_EQ(recorder.count_containing("Subscription client 0 without matching command client now queued"), 1U);
    server_process_pending(server);
    ASSERT_TRUE(server_on_client_connected(server, SERVER_CHANNEL_SUBSCRIPTION, 0, own));
    const uint64_t new_handle = handle_of(SERVER_CHANNEL_SUBSCRIPTION, 0);
    EXPECT_EQ(handle_slot_of(new_handle), handle_slot_of(old_handle));
    EXPECT_NE(new_handle, old_handle);
    EXPECT_EQ(server_acquire<subscription_client_t>(server, SERVER_CHANNEL_SUBSCRIPTION, old_handle), nullptr);
    auto* record = server_acquire<subscription_client_t>(server, SERVER_CHANNEL_SUBSCRIPTION, new_handle);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->paired_command_handle, clis_no_client);
    server_release(server, SERVER_CHANNEL_SUBSCRIPTION, new_handle, record);
}

TEST_F(server_fixture, embedded_channels_refuse_other_processes_and_a_third_client) {
    for (uint32_t channel = 0; channel < server_channel_count; ++channel) {
        EXPECT_FALSE(server_on_client_connected(server, channel, 0, own + 1)) << channel;
        uint64_t handle = 0;
        EXPECT_FALSE(handles_by_ids_lookup(server, channel, 0, &handle));
        EXPECT_EQ(queued_disconnects(channel), 1U);
    }
    server_process_pending(server);
    ASSERT_TRUE(server_on_client_connected(server, SERVER_CHANNEL_TIMESYNC, 0, own));
    ASSERT_TRUE(server_on_client_connected(server, SERVER_CHANNEL_TIMESYNC, 1, own));
    EXPECT_FALSE(server_on_client_connected(server, SERVER_CHANNEL_TIMESYNC, 2, own));
    EXPECT_EQ(recorder.count_containing("Failed to create handle to timesync client with id 2"), 1U);
    EXPECT_EQ(queued_disconnects(SERVER_CHANNEL_TIMESYNC), 1U);
    EXPECT_FALSE(server_on_client_connected(server, SERVER_CHANNEL_COMMAND, -1, own));
    EXPECT_FALSE(server_on_client_connected(server, 3, 0, own));
    EXPECT_EQ(recorder.count_containing("connected using an unknown server (0x3)"), 1U);
}

TEST_F(server_fixture, a_standalone_server_takes_other_processes) {
    server_destroy(server);
    const server_config standalone = config(false);
    ASSERT_TRUE(server_create(&server, &standalone));
    EXPECT_TRUE(server_on_client_connected(server, SERVER_CHANNEL_COMMAND, 0, own + 1));
    // The id map is never taken while a slot is held, so the handle is looked up first.
    const uint64_t handle = handle_of(SERVER_CHANNEL_COMMAND, 0);
    auto* record = server_acquire<command_client_t>(server, SERVER_CHANNEL_COMMAND, handle);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->process_id, own + 1);
    record->field_of_use = 2;
    server_release(server, SERVER_CHANNEL_COMMAND, handle, record);
    EXPECT_EQ(server_max_field_of_use(server), 2);
}

TEST_F(server_fixture, every_failed_allocation_of_a_connect_leaves_nothing_behind) {
    const char* const refusals[] = {"Failed to allocate command client", "Failed to allocate subscription client",
                                    "Failed to allocate timesync client"};
    static_assert(std::size(refusals) == server_channel_count);
    for (uint32_t channel = 0; channel < server_channel_count; ++channel) {
        const auto client_id = static_cast<int32_t>(channel);
        uint64_t n = 1;
        // Fails the connect's first request, then its second, and so on until one connect needs no more.
        for (;; ++n) {
            const int64_t live = allocator.live_blocks();
            allocator.fail_at(allocator.requests() + n);
            const bool connected = server_on_client_connected(server, channel, client_id, own);
            allocator.fail_never();
            if (connected) break;
            EXPECT_EQ(allocator.live_blocks(), live) << "channel " << channel << ", request " << n;
            ASSERT_LT(n, 16U) << channel;
        }
        EXPECT_GT(n, 1U) << channel;
        EXPECT_EQ(recorder.count_containing(refusals[channel]), 1U) << channel;
        EXPECT_NE(handle_of(channel, client_id), clis_no_client) << channel;
    }
}

TEST(server, refuses_urls_of_256_characters_and_builds_with_255) {
    counting_allocator allocator;
    custom_alloc alloc = allocator.triple();
    clis_sink_recorder recorder;
    const clis_log_sink log = recorder.sink();
    const std::string fits = "clp-internal://" + std::string(240, 'a');
    const std::string too_long = fits + "b";
    for (const std::string* url : {&fits, &too_long}) {
        const server_config config{
            "clp-embedded://x", url->c_str(), "clp-internal://t", &log, nullptr, &alloc, nullptr, true};
        server_t* server = nullptr;
        EXPECT_EQ(server_create(&server, &config), url == &fits);
        server_destroy(server);
    }
    EXPECT_EQ(recorder.count_containing("Failed to create server, too long subscription URL"), 1U);
    EXPECT_EQ(allocator.live_blocks(), 0);
    for (uint64_t fail = 1; fail <= 4; ++fail) {
        allocator.fail_at(allocator.requests() + fail);
        const server_config config{
            "clp-embedded://x", "clp-internal://s", "clp-internal://t", &log, nullptr, &alloc, nullptr, true};
        server_t* server = nullptr;
        EXPECT_FALSE(server_create(&server, &config)) << fail;
        EXPECT_EQ(server, nullptr);
        EXPECT_EQ(allocator.live_blocks(), 0) << fail;
    }
}

} // namespace
