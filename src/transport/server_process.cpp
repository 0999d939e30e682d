#include <span>

#include "transport/messages.h"
#include "transport/server.h"
#include "transport/server_slots.h"
#include "transport/url.h"

namespace {

// A client that keeps writing must not hold the owner's thread for ever; after this many passes the rest waits
// for the next call, and the server stays ready.
constexpr int passes_per_process = 64;

struct owner_call {
    transport_server_event_fn fn;
    void* user;
};

struct client_ref {
    transport_server_t* server;
    transport_server_slot* slot;
    uint32_t index;
};

void report(owner_call owner, const transport_server_event& event) {
    (void)owner.fn(&event, nullptr, owner.user);
}

bool write_now(transport_server_slot* slot, std::span<const uint8_t> message) {
    // Handshake answers go only if they go at once: a client that does not read has no claim on our time.
    return !message.empty() &&
           plat_pipe_write(&slot->reply, message.data(), static_cast<uint32_t>(message.size()), 0) == PLAT_OK;
}

bool open_reply(transport_server_slot* slot, const char* name) {
    return plat_pipe_open(&slot->reply, name) == PLAT_OK;
}

// Asks the owner for one field of the handshake information; false when it refuses.
bool ask_owner(owner_call owner, const client_ref& client, uint32_t field, transport_handshake_reply* reply) {
    *reply = {};
    if (field == TRANSPORT_HANDSHAKE_FIELD_NUMBER) {
        reply->number = 0;
    } else {
        reply->text = "";
    }
    transport_server_event event{};
    event.type = TRANSPORT_SERVER_HANDSHAKE_REQUEST;
    event.request = {client.index, field};
    const bool filled = owner.fn(&event, reply, owner.user);
    if (field != TRANSPORT_HANDSHAKE_FIELD_NUMBER && reply->text == nullptr) reply->text = "";
    return filled;
}

void connected(owner_call owner, const client_ref& client, uint32_t process_id) {
    client.slot->handshake = CLIENT_ESTABLISHED;
    transport_server_event event{};
    event.type = TRANSPORT_SERVER_CONNECTED;
    event.connected = {client.index, process_id, client.slot->channel};
    report(owner, event);
}

// The corlane hello: a non-zero version, the channel and the reply pipe. We accept with 1.
bool corlane_hello(const client_ref& client, std::span<const uint8_t> chunk) {
    hello_message hello{};
    if (!hello_accept(HELLO_VERSIONED, chunk, &hello)) return false;
    uint8_t answer[sizeof(uint32_t)];
    if (!open_reply(client.slot, hello.reply_name) ||
        !write_now(client.slot, {answer, number_write(hello_accepted, answer)})) {
        return false;
    }
    client.slot->handshake = CLIENT_AWAITING_PROCESS_ID;
    client.slot->accepted = 1;
    client.slot->channel = hello.channel;
    return true;
}

// The process id the client claims must be the one the system sees; then the owner's information goes out.
bool corlane_process_id(owner_call owner, const client_ref& client, std::span<const uint8_t> chunk) {
    uint32_t claimed = 0;
    uint32_t seen = 0;
    if (client.slot->accepted != 1 || !number_read(chunk, &claimed) ||
        !plat_pipe_peer_process_id(&client.slot->reader, &seen) || seen != claimed) {
        return false;
    }
    transport_handshake_reply number{};
    transport_handshake_reply first{};
    transport_handshake_reply second{};
    if (!ask_owner(owner, client, TRANSPORT_HANDSHAKE_FIELD_NUMBER, &number) ||
        !ask_owner(owner, client, TRANSPORT_HANDSHAKE_FIELD_FIRST_TEXT, &first) ||
        !ask_owner(owner, client, TRANSPORT_HANDSHAKE_FIELD_SECOND_TEXT, &second)) {
        return false;
    }
    // The owner may have ended the client while it was asked.
    if (client.slot->pipe_state != SLOT_OPEN || client.slot->handshake != CLIENT_AWAITING_PROCESS_ID) return false;
    uint8_t message[handshake_information_max];
    const std::size_t size = information_write({number.number, first.text, second.text}, message);
    if (!write_now(client.slot, {message, size})) return false;
    connected(owner, client, claimed);
    return true;
}

// The service-protocol hello: one of its channels and the reply pipe. We answer with the client's index.
bool service_hello(owner_call owner, const client_ref& client, std::span<const uint8_t> chunk) {
    hello_message hello{};
    if (!hello_accept(HELLO_SHORT, chunk, &hello)) return false;
    uint8_t answer[sizeof(uint32_t)];
    if (!open_reply(client.slot, hello.reply_name) ||
        !write_now(client.slot, {answer, number_write(client.index, answer)})) {
        return false;
    }
    uint32_t process_id = 0;
    if (!plat_pipe_peer_process_id(&client.slot->reader, &process_id)) process_id = 0;
    client.slot->channel = hello.channel;
    connected(owner, client, process_id);
    return true;
}

// One chunk from a client, by the state of its handshake; false drops the client.
bool on_chunk(owner_call owner, const client_ref& client, std::span<const uint8_t> chunk) {
    const bool corlane = client.server->mode == SERVER_CORLANE;
    switch (client.slot->handshake) {
    case CLIENT_AWAITING_HELLO: return corlane ? corlane_hello(client, chunk) : service_hello(owner, client, chunk);
    case CLIENT_AWAITING_PROCESS_ID: return corlane && corlane_process_id(owner, client, chunk);
    case CLIENT_ESTABLISHED: {
        transport_server_event event{};
        event.type = TRANSPORT_SERVER_DATA;
        event.data = {chunk.data(), chunk.size(), client.index};
        report(owner, event);
        return true;
    }
    default: return true; // nothing expected: ignored
    }
}

// Moves one slot on by one step; true when that was progress.
bool step(owner_call owner, const client_ref& client) {
    transport_server_slot* slot = client.slot;
    switch (slot->pipe_state) {
    case SLOT_EMPTY: return slot_listen(client.server, slot);
    case SLOT_LISTENING:
        switch (plat_pipe_accept_poll(&slot->reader)) {
        case PLAT_OK: slot->pipe_state = SLOT_CONNECTED; return true;
        case PLAT_PENDING: return false;
        default:
            // Listen again later, with the attempts it has left.
            plat_pipe_reader_close(&slot->reader);
            slot->pipe_state = SLOT_EMPTY;
            return false;
        }
    case SLOT_CONNECTED:
        slot->pipe_state = SLOT_OPEN;
        slot->handshake = CLIENT_AWAITING_HELLO;
        slot->disconnect_reported = 0;
        return true;
    default: break;
    }
    if (slot->disconnect_reported != 0) return false;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    const plat_status status = plat_pipe_read(&slot->reader, &data, &size);
    if (status == PLAT_PENDING) return false;
    if (status == PLAT_OK) {
        if (!on_chunk(owner, client, {data, size})) slot_restart(client.server, slot);
        return true;
    }
    if (slot->handshake != CLIENT_ESTABLISHED) {
        // Its owner never heard of it, so nobody else would ever free its slot.
        slot_restart(client.server, slot);
        return true;
    }
    slot->disconnect_reported = 1;
    transport_server_event event{};
    event.type = TRANSPORT_SERVER_DISCONNECTED;
    event.disconnected = {client.index};
    report(owner, event);
    return true;
}

} // namespace

transport_error transport_server_process(transport_server_t* server, transport_server_event_fn fn, void* user) {
    if (server == nullptr || fn == nullptr) return TRANSPORT_ERROR_INVALID_PARAMETER;
    if (server->kind != TRANSPORT_SERVER_PIPE) return TRANSPORT_ERROR_INTERNAL;
    const owner_call owner{fn, user};
    for (int pass = 0; pass < passes_per_process; ++pass) {
        bool progress = false;
        for (int32_t i = 0; i < server->max_clients; ++i) {
            const auto index = static_cast<uint32_t>(i);
            progress = step(owner, {server, pipe_slot(server, index), index}) || progress;
        }
        // Taking the readiness first means that whatever completes during the next pass makes it ready again.
        const bool ready = plat_wait_group_take(&server->pipe.group);
        if (!ready && !progress) return TRANSPORT_ERROR_NO_ERROR;
    }
    plat_wait_group_wake(&server->pipe.group);
    return TRANSPORT_ERROR_NO_ERROR;
}
