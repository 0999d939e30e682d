#pragma once
// A connection from a client to a service endpoint, chosen by URL and channel. Pipe schemes carry the bytes over
// two one-way pipes: we write into the service's well-known pipe and the service writes back into a reply pipe
// that we serve and name in our hello. "vek-tcp://" carries them over a TCP or UDP socket.
//
// Schemes, tried in this order: "zorva-ztp://" (a tracker's pipe, "ZORVA-" + name if such a pipe is served, else
// the name; short hello; no handshake; 3000 ms whatever the caller's timeout), "vek-tcp://" (host = name, port and
// socket type by channel), "zorva-onsp://" and "zorva-hvsp://" (pipe = name; short hello; the service answers
// with a number), "zorva-clp://" ("ZORVACLP-" + name if served, else the name), "clp-internal://" and
// "clp-embedded://" (pipe = name); the last three send a versioned hello and run the corlane handshake.
//
// A connection has no lock: one thread at a time uses it. Nothing here starts threads or writes log lines.

#include <cstddef>
#include <cstdint>

#include "context/log_sink.h"
#include "platform/pipe.h"
#include "platform/socket.h"
#include "transport/errors.h"
#include "transport/waitable.h"

// The channel codes a connection may be opened on.
enum transport_channel : uint32_t {
    TRANSPORT_CHANNEL_TRACKER_MAIN = 1,
    TRANSPORT_CHANNEL_TRACKER_TIMESYNC = 3,
    TRANSPORT_CHANNEL_TRACKER_FURTHER = 4,
    TRANSPORT_CHANNEL_SERVICE_FIRST = 10001,
    TRANSPORT_CHANNEL_SERVICE_SECOND = 10002,
    TRANSPORT_CHANNEL_SERVICE_THIRD = 10003,
    TRANSPORT_CHANNEL_SERVICE_FOURTH = 10004,
    TRANSPORT_CHANNEL_CLP_COMMAND = 20001,
    TRANSPORT_CHANNEL_CLP_SUBSCRIPTION = 20002,
    TRANSPORT_CHANNEL_CLP_TIMESYNC = 20003,
};

enum transport_handshake_kind : uint32_t {
    TRANSPORT_HANDSHAKE_NUMBER = 0,
    TRANSPORT_HANDSHAKE_FIRST_TEXT = 1,
    TRANSPORT_HANDSHAKE_SECOND_TEXT = 2,
};

// One item of a service's handshake: a number in the low 32 bits of `value`, or a pointer to a text inside the
// received message. Valid only during the handshake callback.
struct transport_handshake_entry {
    uint32_t kind;
    uint64_t value;
};

// Called at most once per connect, after the handshake succeeded.
using transport_handshake_fn = void (*)(const transport_handshake_entry* entries, int count, void* user);
// Called before every wait slice of at most 5 ms while connecting; it may process other transports.
using transport_idle_fn = void (*)(void* user);
// Called with every chunk that transport_process delivers; false stops the processing after this chunk.
using transport_data_fn = bool (*)(const void* data, std::size_t size, void* user);

enum transport_connection_kind : uint32_t {
    TRANSPORT_PIPE_PAIR = 0,
    TRANSPORT_SOCKET = 1,
};

struct transport_pipe_pair {
    plat_pipe_listener reply_listener;
    plat_pipe_reader reply;   // what the service writes back; one read is in flight while it lives
    plat_pipe_writer service; // the service's pipe, which we write into
};

struct transport_socket_carrier {
    plat_socket socket;
    uint8_t buffer[plat_pipe_chunk_bytes];
};

struct transport_t {
    uint32_t kind; // transport_connection_kind
    union {
        transport_pipe_pair pipe;
        transport_socket_carrier socket;
    } carrier;
    log_sink log; // kept with the object; nothing is logged
    transport_waitable header;
};

// Callers give at least this much memory; every caller in the system gives transport_memory_given.
inline constexpr uint64_t transport_memory_min = 4376;
inline constexpr uint64_t transport_memory_given = 4696;
inline constexpr uint64_t transport_memory_bytes =
    sizeof(transport_t) <= transport_memory_min ? transport_memory_min : sizeof(transport_t);
static_assert(transport_memory_bytes <= transport_memory_given, "a connection fits the memory its callers give");

// Opens a connection in `memory` (8-aligned, at least transport_memory_bytes) and runs the scheme's hello and
// handshake, calling `idle_fn` between wait slices; either function may be NULL. Blocks for up to the timeout
// of each step (timeout_us in whole milliseconds).
// 0 with `memory` stored through `out`; 3 for NULL `out`, `url` or `memory`, misaligned memory, an unknown
// scheme or channel; 5 for too little memory; 1 when a name does not fit or the reply pipe cannot be made;
// 4 when the service's pipe cannot be opened or the hello or handshake fails; for sockets 1 when connecting
// fails or is refused and 2 when it times out. A pipe connection whose hello or handshake failed is still
// stored through `out`, and the caller disconnects it; on every other failure `out` is not written and nothing
// stays open.
[[nodiscard]] transport_error transport_connect(transport_t** out, const char* url, uint32_t channel,
                                                uint64_t timeout_us, transport_handshake_fn handshake_fn,
                                                void* handshake_user, transport_idle_fn idle_fn, void* idle_user,
                                                void* memory, uint64_t memory_size, const log_sink* log);

// Closes all the connection holds; harmless on a closed connection. 0; 3 for NULL; 1 for an unknown kind.
transport_error transport_disconnect(transport_t* transport);

// The header by which transport_wait_any waits until the connection has something to process; NULL for NULL.
[[nodiscard]] transport_waitable* transport_get_waitable(transport_t* transport);

// Writes all `size` bytes, waiting up to timeout_us for each piece; a pipe carries them as messages of at most
// 4096 bytes. 0 (also for a size of 0 or less); 4 when the connection is closed, broke, or a write failed or
// timed out; 1 when a socket send failed otherwise; 3 for NULL.
[[nodiscard]] transport_error transport_send(transport_t* transport, const void* data, int64_t size,
                                             int64_t timeout_us);

// Hands everything that can be read now to `fn`, in chunks of at most 4096 bytes without marks of where a
// message ended; never waits. 0 when nothing more can be read now; 6 when `fn` returned false (nothing after
// that chunk was taken); 4 when the connection broke or the peer closed it; 1 for another socket failure; 3 for
// NULL.
[[nodiscard]] transport_error transport_process(transport_t* transport, transport_data_fn fn, void* user);

// The system's process id of whoever writes into a pipe connection's reply pipe. 0; 3 for NULL or a socket
// connection; 1 when the system cannot tell.
[[nodiscard]] transport_error transport_peer_process_id(transport_t* transport, uint32_t* process_id);

// Tells a pipe connection that every message its service sends from now on is at most `message_bytes` long
// (1 to 4096), as on a channel from a service in this process that hands records over by address: a process
// then takes all that waits in one system call, and a longer message fails the connection. Nothing for a socket
// or NULL.
void transport_expect_short_replies(transport_t* transport, uint32_t message_bytes);

// A ready-made handshake function: stores each number item into the u32 that `user` points to (the last one
// wins); nothing for a NULL `user` or a count below 1.
void handshake_store_number(const transport_handshake_entry* entries, int count, void* user);

// The system handle that waits for this connection; for transport_wait_any.
[[nodiscard]] bool transport_connection_wait_handle(const transport_t* transport, plat_wait_handle* handle);
