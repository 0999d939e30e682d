#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>

#include "pipe_peer.h"
#include "transport/client.h"
#include "transport/server.h"

namespace {

// The helper program, which the build puts beside this one.
std::string peer_program() {
    char self[1024];
    const std::size_t length = plat_executable_path(self, sizeof self);
    std::string path(self, length);
    return path.substr(0, path.find_last_of("/\\") + 1) + TRANSPORT_PEER_PROGRAM;
}

// Runs the helper with `arguments` on a thread of its own; the future holds the system's exit status.
std::future<int> start_peer(const std::string& arguments) {
    const std::string command = peer_program() + " " + arguments;
    return std::async(std::launch::async, [command] { return std::system(command.c_str()); });
}

uint8_t pattern_at(std::size_t i, uint8_t seed) {
    return static_cast<uint8_t>(seed + i * 7);
}

struct seen_by_server {
    transport_server_t* server = nullptr;
    uint32_t process_id = 0;
    bool connected = false;
    bytes data;
    static bool on_event(const transport_server_event* event, transport_handshake_reply*, void* user) {
        auto* seen = static_cast<seen_by_server*>(user);
        if (event->type == TRANSPORT_SERVER_CONNECTED) {
            seen->connected = true;
            seen->process_id = event->connected.process_id;
        }
        if (event->type == TRANSPORT_SERVER_DATA) {
            const auto* b = static_cast<const uint8_t*>(event->data.data);
            seen->data.insert(seen->data.end(), b, b + event->data.size);
        }
        return true;
    }
};

TEST(TwoProcesses, AClientInAnotherProcessIsKnownByItsProcessIdAndServed) {
    const std::string name = unique_pipe_name("across");
    alignas(8) static unsigned char memory[transport_server_memory_bytes(1)];
    seen_by_server seen;
    ASSERT_EQ(
        transport_server_create(&seen.server, ("clp-internal://" + name).c_str(), 0, 1, memory, sizeof memory, nullptr),
        TRANSPORT_ERROR_NO_ERROR);
    auto peer = start_peer("client clp-internal://" + name + " 20001");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (seen.data.size() < 5000 && std::chrono::steady_clock::now() < deadline) {
        (void)transport_server_wait(seen.server, 100000);
        ASSERT_EQ(transport_server_process(seen.server, &seen_by_server::on_event, &seen), TRANSPORT_ERROR_NO_ERROR);
    }
    ASSERT_TRUE(seen.connected);
    EXPECT_NE(seen.process_id, plat_process_id());
    ASSERT_EQ(seen.data.size(), 5000u);
    uint32_t claimed = 0;
    std::memcpy(&claimed, seen.data.data(), sizeof claimed);
    EXPECT_EQ(claimed, seen.process_id);
    for (std::size_t i = 4; i < seen.data.size(); ++i) ASSERT_EQ(seen.data[i], pattern_at(i, 'C')) << i;

    bytes answer(6000);
    for (std::size_t i = 0; i < answer.size(); ++i) answer[i] = pattern_at(i, 'S');
    ASSERT_EQ(transport_server_send(seen.server, answer.data(), 6000, 0, 1000000), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(peer.get(), 0);
    EXPECT_EQ(transport_server_destroy(seen.server), TRANSPORT_ERROR_NO_ERROR);
}

TEST(TwoProcesses, AServiceInAnotherProcessAnswersAndIsKnownByItsProcessId) {
    const std::string name = unique_pipe_name("service");
    auto peer = start_peer("serve clp-embedded://" + name);
    alignas(8) static unsigned char memory[transport_memory_given];
    transport_t* transport = nullptr;
    uint32_t number = 0;
    transport_error result = TRANSPORT_ERROR_CONNECTION_FAILED;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (result != TRANSPORT_ERROR_NO_ERROR && std::chrono::steady_clock::now() < deadline) {
        if (transport != nullptr) (void)transport_disconnect(transport);
        transport = nullptr;
        result =
            transport_connect(&transport, ("clp-embedded://" + name).c_str(), TRANSPORT_CHANNEL_CLP_COMMAND, 2000000,
                              &handshake_store_number, &number, nullptr, nullptr, memory, sizeof memory, nullptr);
        if (result != TRANSPORT_ERROR_NO_ERROR) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(result, TRANSPORT_ERROR_NO_ERROR);
    uint32_t peer_id = 0;
    ASSERT_EQ(transport_peer_process_id(transport, &peer_id), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_NE(peer_id, plat_process_id());
    EXPECT_EQ(peer_id, number) << "the service names its own process in its information";

    bytes message(5000);
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = pattern_at(i, 'E');
    ASSERT_EQ(transport_send(transport, message.data(), 5000, 1000000), TRANSPORT_ERROR_NO_ERROR);
    bytes echoed;
    const auto keep = [](const void* data, std::size_t size, void* user) {
        const auto* b = static_cast<const uint8_t*>(data);
        static_cast<bytes*>(user)->insert(static_cast<bytes*>(user)->end(), b, b + size);
        return true;
    };
    transport_waitable* waitable = transport_get_waitable(transport);
    while (echoed.size() < message.size() && std::chrono::steady_clock::now() < deadline) {
        (void)transport_wait_any(&waitable, 1, 100000, nullptr);
        ASSERT_EQ(transport_process(transport, keep, &echoed), TRANSPORT_ERROR_NO_ERROR);
    }
    EXPECT_EQ(echoed, message);
    EXPECT_EQ(transport_disconnect(transport), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(peer.get(), 0);
}

} // namespace
