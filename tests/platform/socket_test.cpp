#include "platform/socket.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/event.h"
#include "platform/process.h"

#if !defined(_WIN32)
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

namespace {

constexpr const char* loopback = "127.0.0.1";

bool ready(plat_wait_handle handle, uint32_t timeout_ms) {
    uint32_t index = 0;
    return plat_wait_any(&handle, 1, timeout_ms, &index) == PLAT_WAIT_SIGNALLED;
}

std::string port_of(const plat_socket& socket) {
    uint16_t port = 0;
    EXPECT_TRUE(plat_socket_local_port(&socket, &port));
    return std::to_string(port);
}

// A listener, a client connected to it and the accepted end.
struct tcp_fixture : ::testing::Test {
    void SetUp() override {
        for (auto* s : {&listener, &client, &served}) plat_socket_clear(s);
    }
    void TearDown() override {
        for (auto* s : {&listener, &client, &served}) plat_socket_close(s);
    }
    void connect() {
        ASSERT_EQ(plat_socket_listen(&listener, PLAT_SOCKET_STREAM, loopback, "0"), PLAT_OK);
        const plat_status started =
            plat_socket_connect_start(&client, PLAT_SOCKET_STREAM, loopback, port_of(listener).c_str());
        ASSERT_TRUE(started == PLAT_OK || started == PLAT_PENDING);
        plat_status connected = started;
        for (int i = 0; i < 100 && connected == PLAT_PENDING; ++i) {
            (void)ready(plat_socket_wait_handle(&client), 50);
            connected = plat_socket_connect_poll(&client);
        }
        ASSERT_EQ(connected, PLAT_OK);
        plat_status accepted = PLAT_PENDING;
        for (int i = 0; i < 100 && accepted == PLAT_PENDING; ++i) {
            (void)ready(plat_socket_wait_handle(&listener), 50);
            accepted = plat_socket_accept(&listener, &served);
        }
        ASSERT_EQ(accepted, PLAT_OK);
    }
    // Receives until `size` bytes came or nothing comes for a while.
    std::vector<uint8_t> receive(plat_socket* from, std::size_t size) {
        std::vector<uint8_t> bytes;
        uint8_t buffer[4096];
        while (bytes.size() < size) {
            uint32_t got = 0;
            const plat_status status = plat_socket_receive(from, buffer, sizeof buffer, &got);
            if (status == PLAT_OK) {
                bytes.insert(bytes.end(), buffer, buffer + got);
            } else if (status != PLAT_PENDING || !ready(plat_socket_wait_handle(from), 2000)) {
                break;
            }
        }
        return bytes;
    }
    plat_socket listener;
    plat_socket client;
    plat_socket served;
};

TEST_F(tcp_fixture, ABigSendGoesOutWholeWhileTheReaderIsSlow) {
    connect();
    std::vector<uint8_t> blob(4 << 20);
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<uint8_t>(i * 13 + (i >> 12));
    std::vector<uint8_t> got;
    std::thread reader([&] { got = receive(&served, blob.size()); });
    EXPECT_EQ(plat_socket_send(&client, blob.data(), static_cast<uint32_t>(blob.size()), 20000), PLAT_OK);
    reader.join();
    EXPECT_TRUE(got == blob);
}

TEST_F(tcp_fixture, ASendThatFindsNoRoomInTimeTimesOut) {
    connect();
    std::vector<uint8_t> blob(64 << 20);
    EXPECT_EQ(plat_socket_send(&client, blob.data(), static_cast<uint32_t>(blob.size()), 100), PLAT_TIMED_OUT);
}

TEST_F(tcp_fixture, APeersCloseWakesTheWaiterAfterItsLastBytes) {
    connect();
    ASSERT_EQ(plat_socket_send(&served, "bye", 3, 1000), PLAT_OK);
    plat_socket_close(&served);
    ASSERT_TRUE(ready(plat_socket_wait_handle(&client), 5000));
    EXPECT_EQ(receive(&client, 3), (std::vector<uint8_t>{'b', 'y', 'e'}));
    uint8_t buffer[16];
    uint32_t got = 0;
    plat_status status = PLAT_PENDING;
    for (int i = 0; i < 100 && status == PLAT_PENDING; ++i) {
        // The end stays visible to a waiter until someone looks.
        EXPECT_TRUE(ready(plat_socket_wait_handle(&client), 5000));
        status = plat_socket_receive(&client, buffer, sizeof buffer, &got);
    }
    EXPECT_EQ(status, PLAT_CLOSED);
    EXPECT_TRUE(ready(plat_socket_wait_handle(&client), 0));
    EXPECT_EQ(plat_socket_send(&served, "x", 1, 0), PLAT_CLOSED);
}

#if !defined(_WIN32)
// What a request starts, its answer and the samples after it, is acknowledged every second segment rather than one
// by one as it is read: each acknowledgement costs the reading thread a round through the stack.
TEST_F(tcp_fixture, AnOpenersRequestAsksForItsAnswerToBeAcknowledgedLater) {
    connect();
    const auto acknowledges_at_once = [](const plat_socket& socket) {
        int on = -1;
        socklen_t size = sizeof on;
        EXPECT_EQ(getsockopt(static_cast<int>(socket.native), IPPROTO_TCP, TCP_QUICKACK, &on, &size), 0);
        return on;
    };
    EXPECT_EQ(acknowledges_at_once(client), 1);
    ASSERT_EQ(plat_socket_send(&client, "ask", 3, 1000), PLAT_OK);
    EXPECT_EQ(acknowledges_at_once(client), 0);
    EXPECT_EQ(receive(&served, 3).size(), 3U);
    ASSERT_EQ(plat_socket_send(&served, "answer", 6, 1000), PLAT_OK);
    EXPECT_EQ(receive(&client, 6).size(), 6U);
    EXPECT_EQ(acknowledges_at_once(client), 0);
}
#endif

TEST_F(tcp_fixture, AConnectionNobodyListensForIsRefused) {
    ASSERT_EQ(plat_socket_listen(&listener, PLAT_SOCKET_STREAM, loopback, "0"), PLAT_OK);
    const std::string port = port_of(listener);
    plat_socket_close(&listener);
    plat_status status = plat_socket_connect_start(&client, PLAT_SOCKET_STREAM, loopback, port.c_str());
    for (int i = 0; i < 100 && status == PLAT_PENDING; ++i) {
        (void)ready(plat_socket_wait_handle(&client), 50);
        status = plat_socket_connect_poll(&client);
    }
    EXPECT_EQ(status, PLAT_NOT_FOUND);
    EXPECT_EQ(plat_socket_connect_start(&client, PLAT_SOCKET_STREAM, "no such host.invalid", "1"), PLAT_FAILED);
}

TEST(UdpSocket, ConnectsAtOnceAndDropsDatagramsTooLongForTheBuffer) {
    plat_socket server{};
    plat_socket client{};
    ASSERT_EQ(plat_socket_listen(&server, PLAT_SOCKET_DATAGRAM, loopback, "0"), PLAT_OK);
    ASSERT_EQ(plat_socket_connect_start(&client, PLAT_SOCKET_DATAGRAM, loopback, port_of(server).c_str()), PLAT_OK);
    EXPECT_EQ(plat_socket_connect_poll(&client), PLAT_OK);
    const std::vector<uint8_t> too_long(100, 'L');
    ASSERT_EQ(plat_socket_send(&client, too_long.data(), 100, 1000), PLAT_OK);
    ASSERT_EQ(plat_socket_send(&client, "short", 5, 1000), PLAT_OK);
    char buffer[50];
    uint32_t got = 0;
    plat_socket_peer peer{};
    plat_status status = PLAT_PENDING;
    for (int i = 0; i < 100 && status == PLAT_PENDING; ++i) {
        (void)ready(plat_socket_wait_handle(&server), 50);
        status = plat_socket_receive_from(&server, buffer, sizeof buffer, &got, &peer);
    }
    ASSERT_EQ(status, PLAT_OK);
    EXPECT_EQ(std::string(buffer, got), "short");
    ASSERT_EQ(plat_socket_send_to(&server, "back", 4, &peer), PLAT_OK);
    status = PLAT_PENDING;
    for (int i = 0; i < 100 && status == PLAT_PENDING; ++i) {
        (void)ready(plat_socket_wait_handle(&client), 50);
        status = plat_socket_receive(&client, buffer, sizeof buffer, &got);
    }
    ASSERT_EQ(status, PLAT_OK);
    EXPECT_EQ(std::string(buffer, got), "back");
    plat_socket_close(&client);
    plat_socket_close(&server);
    plat_socket_close(&server);
}

TEST(SocketHandles, ClosingReleasesEveryHandle) {
    const auto cycle = [] {
        plat_socket listener{};
        plat_socket client{};
        plat_socket served{};
        ASSERT_EQ(plat_socket_listen(&listener, PLAT_SOCKET_STREAM, loopback, "0"), PLAT_OK);
        const plat_status started =
            plat_socket_connect_start(&client, PLAT_SOCKET_STREAM, loopback, port_of(listener).c_str());
        ASSERT_NE(started, PLAT_FAILED);
        plat_status accepted = PLAT_PENDING;
        for (int i = 0; i < 100 && accepted == PLAT_PENDING; ++i) {
            (void)ready(plat_socket_wait_handle(&listener), 50);
            accepted = plat_socket_accept(&listener, &served);
        }
        EXPECT_EQ(accepted, PLAT_OK);
        for (auto* s : {&served, &client, &listener}) plat_socket_close(s);
    };
    cycle(); // the system may keep what it set up on first use
    const uint32_t before = plat_open_handle_count();
    for (int i = 0; i < 5; ++i) cycle();
    EXPECT_EQ(plat_open_handle_count(), before);
}

} // namespace
