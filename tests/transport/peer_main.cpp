// A second process for the transport's tests. "client URL CHANNEL" connects, sends one message that begins with
// its process id and waits for the answer the test sends; "serve URL" serves one corlane client and echoes what
// it sends until it goes. The exit code says how far it got.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/process.h"
#include "transport/client.h"
#include "transport/server.h"

namespace {

enum exit_code : int {
    EXIT_DONE = 0,
    EXIT_USAGE = 2,
    EXIT_NO_CONNECTION = 3,
    EXIT_SEND_FAILED = 4,
    EXIT_WRONG_ANSWER = 5,
    EXIT_NO_SERVER = 6,
    EXIT_NO_CLIENT = 7,
};

constexpr std::size_t message_bytes = 5000;
constexpr std::size_t answer_bytes = 6000;
constexpr int patience_rounds = 200; // of 100 ms each

uint8_t pattern_at(std::size_t i, uint8_t seed) {
    return static_cast<uint8_t>(seed + i * 7);
}

int run_client(const char* url, uint32_t channel) {
    alignas(8) static unsigned char memory[transport_memory_given];
    transport_t* transport = nullptr;
    if (transport_connect(&transport, url, channel, 5000000, nullptr, nullptr, nullptr, nullptr, memory, sizeof memory,
                          nullptr) != TRANSPORT_ERROR_NO_ERROR) {
        if (transport != nullptr) (void)transport_disconnect(transport);
        return EXIT_NO_CONNECTION;
    }
    std::vector<uint8_t> message(message_bytes);
    for (std::size_t i = 0; i < message.size(); ++i) message[i] = pattern_at(i, 'C');
    const uint32_t pid = plat_process_id();
    std::memcpy(message.data(), &pid, sizeof pid);
    if (transport_send(transport, message.data(), static_cast<int64_t>(message.size()), 2000000) !=
        TRANSPORT_ERROR_NO_ERROR) {
        (void)transport_disconnect(transport);
        return EXIT_SEND_FAILED;
    }
    std::vector<uint8_t> answer;
    const auto keep = [](const void* data, std::size_t size, void* user) {
        const auto* b = static_cast<const uint8_t*>(data);
        auto* all = static_cast<std::vector<uint8_t>*>(user);
        all->insert(all->end(), b, b + size);
        return true;
    };
    transport_waitable* waitable = transport_get_waitable(transport);
    for (int round = 0; round < patience_rounds && answer.size() < answer_bytes; ++round) {
        (void)transport_wait_any(&waitable, 1, 100000, nullptr);
        if (transport_process(transport, keep, &answer) != TRANSPORT_ERROR_NO_ERROR) break;
    }
    (void)transport_disconnect(transport);
    if (answer.size() != answer_bytes) return EXIT_WRONG_ANSWER;
    for (std::size_t i = 0; i < answer.size(); ++i) {
        if (answer[i] != pattern_at(i, 'S')) return EXIT_WRONG_ANSWER;
    }
    return EXIT_DONE;
}

struct echo_state {
    transport_server_t* server;
    bool echoed;
    bool gone;
};

bool echo(const transport_server_event* event, transport_handshake_reply* reply, void* user) {
    auto* state = static_cast<echo_state*>(user);
    switch (event->type) {
    case TRANSPORT_SERVER_HANDSHAKE_REQUEST:
        if (event->request.field == TRANSPORT_HANDSHAKE_FIELD_NUMBER) reply->number = plat_process_id();
        return true;
    case TRANSPORT_SERVER_DATA:
        state->echoed = transport_server_send(state->server, event->data.data, static_cast<int64_t>(event->data.size),
                                              event->data.client, 1000000) == TRANSPORT_ERROR_NO_ERROR;
        return true;
    case TRANSPORT_SERVER_DISCONNECTED: state->gone = true; return true;
    default: return true;
    }
}

int run_server(const char* url) {
    alignas(8) static unsigned char memory[transport_server_memory_bytes(1)];
    echo_state state{nullptr, false, false};
    if (transport_server_create(&state.server, url, 0, 1, memory, sizeof memory, nullptr) != TRANSPORT_ERROR_NO_ERROR) {
        return EXIT_NO_SERVER;
    }
    for (int round = 0; round < patience_rounds && !state.gone; ++round) {
        (void)transport_server_wait(state.server, 100000);
        (void)transport_server_process(state.server, echo, &state);
    }
    (void)transport_server_destroy(state.server);
    return state.echoed && state.gone ? EXIT_DONE : EXIT_NO_CLIENT;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "client") == 0) {
        return run_client(argv[2], static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 10)));
    }
    if (argc == 3 && std::strcmp(argv[1], "serve") == 0) return run_server(argv[2]);
    std::fprintf(stderr, "usage: %s client URL CHANNEL | serve URL\n", argv[0]);
    return EXIT_USAGE;
}
