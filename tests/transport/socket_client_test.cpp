#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "pipe_peer.h"
#include "platform/socket.h"
#include "support/loopback.h"
#include "transport/client.h"
#include "transport/server.h"
#include "transport/waitable.h"

namespace {

struct tracker_fixture : ::testing::Test {
    void SetUp() override {
        plat_socket_clear(&listener);
        plat_socket_clear(&served);
        host = fresh_loopback_address(); // the address a tracker listens on, if the test starts one
    }
    void TearDown() override {
        if (transport != nullptr) {
            EXPECT_EQ(transport_disconnect(transport), TRANSPORT_ERROR_NO_ERROR);
        }
        plat_socket_close(&served);
        plat_socket_close(&listener);
    }
    // A tracker listening on the main channel's port, and our connection to it.
    void connect_main() {
        host = listen_on_fresh_loopback([this](const std::string& address) {
            return plat_socket_listen(&listener, PLAT_SOCKET_STREAM, address.c_str(), "4455") == PLAT_OK;
        });
        ASSERT_FALSE(host.empty());
        ASSERT_EQ(transport_connect(&transport, ("vek-tcp://" + host).c_str(), TRANSPORT_CHANNEL_TRACKER_MAIN, 1000000,
                                    nullptr, nullptr, nullptr, nullptr, memory, sizeof memory, nullptr),
                  TRANSPORT_ERROR_NO_ERROR);
        plat_status accepted = PLAT_PENDING;
        for (int i = 0; i < 100 && accepted == PLAT_PENDING; ++i) {
            (void)wait_ready(plat_socket_wait_handle(&listener), 20);
            accepted = plat_socket_accept(&listener, &served);
        }
        ASSERT_EQ(accepted, PLAT_OK);
    }
    bytes receive_all(std::size_t size) {
        bytes got;
        uint8_t buffer[65536];
        while (got.size() < size) {
            uint32_t n = 0;
            const plat_status status = plat_socket_receive(&served, buffer, sizeof buffer, &n);
            if (status == PLAT_OK) {
                got.insert(got.end(), buffer, buffer + n);
            } else if (status != PLAT_PENDING || !wait_ready(plat_socket_wait_handle(&served), 2000)) {
                break;
            }
        }
        return got;
    }

    std::string host;
    plat_socket listener;
    plat_socket served;
    alignas(8) unsigned char memory[transport_memory_given];
    transport_t* transport = nullptr;
};

// A closed connection or server holds no system object to wait on: a wait that includes one fails at once, however
// long it may wait, instead of waiting on something that can never signal.
TEST_F(tracker_fixture, AWaitIncludingADisconnectedConnectionOrADestroyedServerFailsAtOnce) {
    connect_main();
    ASSERT_EQ(transport_disconnect(transport), TRANSPORT_ERROR_NO_ERROR);
    alignas(8) static unsigned char server_memory[transport_server_memory_bytes(1)];
    transport_server_t* server = nullptr;
    ASSERT_EQ(transport_server_create(&server, ("zorva-onsp://" + unique_pipe_name("gone")).c_str(), 0, 1,
                                      server_memory, sizeof server_memory, nullptr),
              TRANSPORT_ERROR_NO_ERROR);
    ASSERT_EQ(transport_server_destroy(server), TRANSPORT_ERROR_NO_ERROR);
    alignas(8) unsigned char event_memory[transport_event_memory_bytes];
    transport_event* event = nullptr;
    ASSERT_EQ(transport_event_create(&event, event_memory, sizeof event_memory, nullptr), TRANSPORT_ERROR_NO_ERROR);
    transport_waitable* const gone_connection = transport_get_waitable(transport);
    transport_waitable* const gone_server = transport_server_get_waitable(server);
    transport_waitable* const quiet_event = transport_event_get_waitable(event);
    struct row {
        const char* what;
        std::vector<transport_waitable*> list;
        uint64_t timeout_us;
    };
    const row rows[] = {
        {"the connection, without limit", {gone_connection}, 0xFFFFFFFFull * 1000},
        {"the server, without limit", {gone_server}, 0xFFFFFFFFull * 1000},
        {"both behind an event that is not set", {quiet_event, gone_connection, gone_server}, 30000000},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        uint32_t index = 99;
        EXPECT_EQ(transport_wait_any(r.list.data(), static_cast<int32_t>(r.list.size()), r.timeout_us, &index),
                  TRANSPORT_ERROR_INTERNAL);
        EXPECT_EQ(index, 99u);
    }
    EXPECT_EQ(transport_event_destroy(event), TRANSPORT_ERROR_NO_ERROR);
}

TEST_F(tracker_fixture, ACalibrationSizedSendArrivesWholeAtASlowReader) {
    connect_main();
    bytes blob(3 << 20);
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i ^ (i >> 9));
    bytes got;
    std::thread reader([&] { got = receive_all(blob.size()); });
    EXPECT_EQ(transport_send(transport, blob.data(), static_cast<int64_t>(blob.size()), 20000000),
              TRANSPORT_ERROR_NO_ERROR);
    reader.join();
    EXPECT_TRUE(got == blob);
}

TEST_F(tracker_fixture, ASendThatCannotFinishInTimeFails) {
    connect_main();
    bytes blob(64 << 20);
    EXPECT_EQ(transport_send(transport, blob.data(), static_cast<int64_t>(blob.size()), 200000),
              TRANSPORT_ERROR_CONNECTION_FAILED);
}

TEST_F(tracker_fixture, ATrackerThatClosesWakesTheWaiterAndBreaksTheConnection) {
    connect_main();
    ASSERT_EQ(plat_socket_send(&served, "last", 4, 1000), PLAT_OK);
    plat_socket_close(&served);
    transport_waitable* waitable = transport_get_waitable(transport);
    bytes got;
    const auto keep = [](const void* data, std::size_t size, void* user) {
        const auto* b = static_cast<const uint8_t*>(data);
        static_cast<bytes*>(user)->insert(static_cast<bytes*>(user)->end(), b, b + size);
        return true;
    };
    transport_error result = TRANSPORT_ERROR_NO_ERROR;
    for (int i = 0; i < 10 && result == TRANSPORT_ERROR_NO_ERROR; ++i) {
        ASSERT_EQ(transport_wait_any(&waitable, 1, 5000000, nullptr), TRANSPORT_ERROR_NO_ERROR);
        result = transport_process(transport, keep, &got);
    }
    EXPECT_EQ(result, TRANSPORT_ERROR_CONNECTION_FAILED);
    EXPECT_EQ(got, (bytes{'l', 'a', 's', 't'}));
    // The end stays in sight of a waiter.
    EXPECT_EQ(transport_wait_any(&waitable, 1, 0, nullptr), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(transport_peer_process_id(transport, nullptr), TRANSPORT_ERROR_INVALID_PARAMETER);
}

TEST_F(tracker_fixture, ConnectionsThatCannotBeMadeFailWithoutStoringTheObject) {
    struct row {
        const char* what;
        uint32_t channel;
    };
    // Nothing listens on this address; the time-sync channel of the corlane protocol has no port at all.
    const row rows[] = {{"refused", TRANSPORT_CHANNEL_TRACKER_MAIN}, {"no port", TRANSPORT_CHANNEL_CLP_TIMESYNC}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        transport_t* out = nullptr;
        EXPECT_EQ(transport_connect(&out, ("vek-tcp://" + host).c_str(), r.channel, 1000000, nullptr, nullptr, nullptr,
                                    nullptr, memory, sizeof memory, nullptr),
                  TRANSPORT_ERROR_INTERNAL);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(transport_disconnect(reinterpret_cast<transport_t*>(memory)), TRANSPORT_ERROR_NO_ERROR);
    }
}

} // namespace
