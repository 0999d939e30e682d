#include <gtest/gtest.h>

#include <string>

#include "pipe_peer.h"
#include "platform/process.h"
#include "platform/socket.h"
#include "support/loopback.h"
#include "transport/client.h"

namespace {

TEST(TrackerTimeSync, IsADatagramSocketConnectedAtOnce) {
    // Wine binds a datagram socket to every address of the interface, so a reply would not come from the
    // address we connected to unless that is the interface's own: there the test needs 127.0.0.1 and its fixed
    // port. Elsewhere an address of its own keeps it clear of other programs' trackers.
    plat_socket listener{};
    const auto listen = [&listener](const std::string& address) {
        return plat_socket_listen(&listener, PLAT_SOCKET_DATAGRAM, address.c_str(), "4457") == PLAT_OK;
    };
    const std::string host =
        plat_running_under_wine() ? (listen("127.0.0.1") ? "127.0.0.1" : "") : listen_on_fresh_loopback(listen);
    ASSERT_FALSE(host.empty());
    alignas(8) unsigned char memory[transport_memory_given];
    transport_t* transport = nullptr;
    int idles = 0;
    const auto count_idle = [](void* user) { ++*static_cast<int*>(user); };
    ASSERT_EQ(transport_connect(&transport, ("vek-tcp://" + host).c_str(), TRANSPORT_CHANNEL_TRACKER_TIMESYNC, 0,
                                nullptr, nullptr, count_idle, &idles, memory, sizeof memory, nullptr),
              TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(idles, 0);
    ASSERT_EQ(transport_send(transport, "ping", 4, 100000), TRANSPORT_ERROR_NO_ERROR);
    char buffer[16];
    uint32_t got = 0;
    plat_socket_peer peer{};
    plat_status status = PLAT_PENDING;
    for (int i = 0; i < 100 && status == PLAT_PENDING; ++i) {
        (void)wait_ready(plat_socket_wait_handle(&listener), 20);
        status = plat_socket_receive_from(&listener, buffer, sizeof buffer, &got, &peer);
    }
    ASSERT_EQ(status, PLAT_OK);
    EXPECT_EQ(std::string(buffer, got), "ping");
    ASSERT_EQ(plat_socket_send_to(&listener, "pong", 4, &peer), PLAT_OK);
    bytes answer;
    const auto keep = [](const void* data, std::size_t size, void* user) {
        const auto* b = static_cast<const uint8_t*>(data);
        static_cast<bytes*>(user)->assign(b, b + size);
        return true;
    };
    transport_waitable* waitable = transport_get_waitable(transport);
    EXPECT_EQ(transport_wait_any(&waitable, 1, 2000000, nullptr), TRANSPORT_ERROR_NO_ERROR);
    ASSERT_EQ(transport_process(transport, keep, &answer), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(answer, (bytes{'p', 'o', 'n', 'g'}));
    EXPECT_EQ(transport_disconnect(transport), TRANSPORT_ERROR_NO_ERROR);
    plat_socket_close(&listener);
}

} // namespace
