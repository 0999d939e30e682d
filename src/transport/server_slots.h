#pragma once
// A server's client slots, which follow the server's header in its memory.

#include <cstddef>
#include <cstdint>

#include "platform/pipe.h"
#include "platform/socket.h"
#include "transport/server.h"

enum slot_pipe_state : uint32_t {
    SLOT_EMPTY = 0,     // no listening instance
    SLOT_LISTENING = 1, // waiting for a client
    SLOT_CONNECTED = 2, // a client came; its handshake starts on the next pass
    SLOT_OPEN = 3,      // handshake running or established
};

enum client_handshake_state : uint32_t {
    CLIENT_IDLE = 0,
    CLIENT_AWAITING_HELLO = 1,
    CLIENT_AWAITING_PROCESS_ID = 2, // corlane mode only
    CLIENT_ESTABLISHED = 3,
};

inline constexpr int32_t listen_attempts = 3;

struct transport_server_slot {
    uint32_t pipe_state;
    uint32_t handshake;
    uint32_t accepted; // the client's protocol version was accepted
    uint32_t channel;  // from the client's hello
    uint64_t last_attempt_ms;
    int32_t attempts_left;
    uint8_t disconnect_reported;
    plat_pipe_reader reader; // what the client writes
    plat_pipe_writer reply;  // the client's reply pipe
};

// The TCP form's slots never hold a client; they exist to be closed.
struct tcp_server_slot {
    uint32_t state;
    plat_socket socket;
};

inline constexpr std::size_t server_slots_offset = (sizeof(transport_server_t) + 7) / 8 * 8;
static_assert(server_slots_offset <= transport_server_header_bytes, "the header fits its stated share");
static_assert(sizeof(transport_server_slot) <= transport_server_slot_bytes, "a slot fits its stated share");
static_assert(sizeof(tcp_server_slot) <= transport_server_slot_bytes, "a slot fits its stated share");

template <typename Slot>
[[nodiscard]] Slot* slot_of(transport_server_t* server, uint32_t client) {
    return reinterpret_cast<Slot*>(reinterpret_cast<unsigned char*>(server) + server_slots_offset) + client;
}

[[nodiscard]] inline transport_server_slot* pipe_slot(transport_server_t* server, uint32_t client) {
    return slot_of<transport_server_slot>(server, client);
}

// Milliseconds on the monotonic counter, never 0.
[[nodiscard]] uint64_t server_now_ms();

// Closes what the slot holds and gives it its listening attempts back.
void slot_close(transport_server_slot* slot);
// Tries to give an empty slot a listening instance, at most once a second while attempts are left; true when it
// has one now.
bool slot_listen(transport_server_t* server, transport_server_slot* slot);
// Ends the slot's client, forgets its handshake and listens again.
void slot_restart(transport_server_t* server, transport_server_slot* slot);
