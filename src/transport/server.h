#pragma once
// The service end of the pipe-pair connections: one well-known pipe with a fixed number of client slots. Each
// slot keeps a listening instance; a client that connects names its reply pipe in its hello, the server opens
// it, runs the handshake of its mode and from then on hands the client's messages to its owner.
//
// Modes by scheme: "zorva-onsp://" and "zorva-hvsp://" serve the service protocol on the pipe named by the rest
// of the URL (short hello, the client's index as the reply); "zorva-clp://" ("ZORVACLP-" + the rest),
// "clp-internal://" and "clp-embedded://" serve the corlane handshake (versioned hello, acknowledgement, the
// client's process id, the owner's handshake information). Other schemes are refused.
//
// The server has no lock and starts no threads. Processing and a send to the same client must not overlap;
// sends to different clients may. Clients are named by their slot index, 0 to max_clients - 1.

#include <cstddef>
#include <cstdint>

#include "context/log_sink.h"
#include "platform/event.h"
#include "platform/pipe.h"
#include "platform/socket.h"
#include "transport/errors.h"
#include "transport/waitable.h"

enum transport_server_event_type : uint32_t {
    TRANSPORT_SERVER_DATA = 0,
    TRANSPORT_SERVER_CONNECTED = 1,
    TRANSPORT_SERVER_DISCONNECTED = 2,
    TRANSPORT_SERVER_HANDSHAKE_REQUEST = 3,
};

enum transport_handshake_field : uint32_t {
    TRANSPORT_HANDSHAKE_FIELD_NUMBER = 0,
    TRANSPORT_HANDSHAKE_FIELD_FIRST_TEXT = 1,
    TRANSPORT_HANDSHAKE_FIELD_SECOND_TEXT = 2,
};

struct transport_server_data {
    const void* data; // the slot's read buffer, valid during the callback
    uint64_t size;    // 1 to 4096
    uint32_t client;
};

struct transport_server_connection {
    uint32_t client;
    uint32_t process_id; // as the system reports it (0 in service-protocol mode when it cannot tell)
    uint32_t channel;    // from the client's hello
};

struct transport_server_client {
    uint32_t client;
};

struct transport_server_handshake_request {
    uint32_t client;
    uint32_t field; // transport_handshake_field
};

struct transport_server_event {
    uint32_t type; // transport_server_event_type
    union {
        transport_server_data data;
        transport_server_connection connected;
        transport_server_client disconnected;
        transport_server_handshake_request request;
    };
};

// The owner's answer to a handshake request: the number for field 0, a text for fields 1 and 2. The server sets
// it to 0 or "" before asking.
struct transport_handshake_reply {
    uint64_t reserved;
    union {
        uint32_t number;
        const char* text;
    };
};

// Receives every event of transport_server_process. `reply` is given with handshake requests only: true means
// it was filled, false refuses the client. For other events the answer is not used.
using transport_server_event_fn = bool (*)(const transport_server_event* event, transport_handshake_reply* reply,
                                           void* user);

enum transport_server_kind : uint32_t {
    TRANSPORT_SERVER_PIPE = 0,
    TRANSPORT_SERVER_TCP = 1, // a listening socket that accepts no clients
};

struct transport_server_slot;

struct transport_server_pipe {
    plat_pipe_listener listener;
    plat_wait_group group; // every slot's accept and reads make it ready
};

struct transport_server_t {
    uint32_t kind; // transport_server_kind
    uint32_t mode; // server_mode of its scheme
    int32_t max_clients;
    transport_waitable header;
    log_sink log; // kept with the object; nothing is logged
    union {
        transport_server_pipe pipe;
        plat_socket tcp_listener;
    };
};

// Memory for a server of `max_clients` slots, 8-aligned.
inline constexpr uint64_t transport_server_header_bytes = 456;
inline constexpr uint64_t transport_server_slot_bytes = 4236;
[[nodiscard]] constexpr uint64_t transport_server_memory_bytes(int32_t max_clients) {
    return transport_server_header_bytes + transport_server_slot_bytes * static_cast<uint64_t>(max_clients);
}

// Builds the server in `memory`, starts listening on every slot and stores it through `out`. `channel` is not
// used: each client's channel comes in its hello. 0; 3 for NULL `out`, `url` or `memory`, misaligned memory,
// `max_clients` below 1, an unknown scheme or a pipe name too long for the system; 5 for too little memory; 1
// when "ZORVACLP-" + name reaches 256 characters or the system refuses its objects. A slot whose listening
// instance cannot be made now gets another try from processing.
[[nodiscard]] transport_error transport_server_create(transport_server_t** out, const char* url, uint32_t channel,
                                                      int32_t max_clients, void* memory, uint64_t memory_size,
                                                      const log_sink* log);

// The TCP form: a non-blocking listener on the first IPv4 address of host and port with the largest backlog. It
// accepts no clients; processing, sending and the process-id query answer 1, disconnecting a client closes that
// slot's socket. Results as for transport_server_create, with 1 when the socket cannot listen.
[[nodiscard]] transport_error transport_server_create_tcp(transport_server_t** out, const char* host, const char* port,
                                                          uint32_t socket_type, int32_t max_clients, void* memory,
                                                          uint64_t memory_size, const log_sink* log);

// Closes every slot and what the server holds, reporting nothing. 0; 3 for NULL.
transport_error transport_server_destroy(transport_server_t* server);

// Its header, by which transport_wait_any waits until the server has work; NULL for NULL.
[[nodiscard]] transport_waitable* transport_server_get_waitable(transport_server_t* server);

// Runs everything that is ready now: listens again where a slot has no instance (at most once a second and
// three times after each close), accepts, runs handshakes, and reports connected clients, their data and their
// going through `fn`. A client that does not complete its handshake, or goes before, is dropped and its slot
// listens again; the owner hears nothing of it. A client that goes after it was reported connected is reported
// disconnected once and keeps its slot until the owner disconnects it. Never waits. 0; 3 for NULL server or
// `fn`; 1 for the TCP form.
[[nodiscard]] transport_error transport_server_process(transport_server_t* server, transport_server_event_fn fn,
                                                       void* user);

// Writes to the client's reply pipe in messages of at most 4096 bytes, waiting up to timeout_us for each. 0 (also
// for a size of 0 or less); 4 when the client has no reply pipe or a write fails or times out; 3 for NULL or a
// client outside the slots; 1 for the TCP form.
[[nodiscard]] transport_error transport_server_send(transport_server_t* server, const void* data, int64_t size,
                                                    uint32_t client, int64_t timeout_us);

// Writes each of `count` messages of 1 to 4096 bytes to the client's reply pipe as one message, in order, as
// transport_server_send would one after another, and stores through `sent` how many went whole; on Linux those
// that find room go in one system call. 0 once all went; 4 when the client has no reply pipe or a write fails or
// times out (`sent` says which did not go: those from there on were not written); 3 for NULL, a client outside
// the slots or a message of another size, before anything is written; 1 for the TCP form.
[[nodiscard]] transport_error transport_server_send_many(transport_server_t* server, const plat_pipe_message* messages,
                                                         uint32_t count, uint32_t client, int64_t timeout_us,
                                                         uint32_t* sent);

// Closes the client's pipes, clears its handshake and gives its slot a new listening instance. 0; 3 for NULL or
// a client of -1 or outside the slots.
transport_error transport_server_disconnect_client(transport_server_t* server, int32_t client);

// The system's process id of the client in a slot. 0; 3 for NULL or a client outside the slots; 1 when the
// system cannot tell, and for the TCP form.
[[nodiscard]] transport_error transport_server_client_process_id(transport_server_t* server, uint32_t client,
                                                                 uint32_t* process_id);

// Waits up to timeout_us for the server to have work, and takes that readiness. 0; 2 on time-out; 3 for NULL; 1
// for the TCP form or a failing wait.
[[nodiscard]] transport_error transport_server_wait(transport_server_t* server, uint64_t timeout_us);

// The system handle that waits for this server; for transport_wait_any.
[[nodiscard]] bool transport_server_wait_handle(const transport_server_t* server, plat_wait_handle* handle);
