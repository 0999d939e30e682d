#pragma once
// Non-blocking IPv4 sockets for the tracker's TCP and UDP channels, and the listening ends that test peers use.

#include <cstdint>

#include "platform/status.h"

enum plat_socket_type : uint32_t {
    PLAT_SOCKET_STREAM = 0,
    PLAT_SOCKET_DATAGRAM = 1,
};

struct plat_socket {
    intptr_t native; // SOCKET or descriptor; INVALID_SOCKET or -1 when closed
    intptr_t event;  // the network event on Windows, a null handle when there is none; unused on Linux
    uint32_t type;
    uint32_t state; // back-end specific: what the socket is for and what it has seen
};

// Resolves `host` and `port` (NULL: no port) for IPv4 and starts connecting to the first address: PLAT_OK when
// connected at once (always for a datagram socket), PLAT_PENDING while in progress, PLAT_NOT_FOUND when refused
// at once, PLAT_FAILED. On every answer but PLAT_OK and PLAT_PENDING the socket is closed again.
[[nodiscard]] plat_status plat_socket_connect_start(plat_socket* socket, plat_socket_type type, const char* host,
                                                    const char* port);
// PLAT_OK once connected, PLAT_PENDING before, PLAT_NOT_FOUND when refused, PLAT_FAILED; never waits.
[[nodiscard]] plat_status plat_socket_connect_poll(plat_socket* socket);

// Sends all of `data`, waiting for room up to `timeout_ms` in all: PLAT_OK, PLAT_TIMED_OUT (a part may have gone
// out), PLAT_CLOSED when the peer has gone, PLAT_FAILED. A datagram socket sends one datagram.
[[nodiscard]] plat_status plat_socket_send(plat_socket* socket, const void* data, uint32_t size, uint32_t timeout_ms);

// Receives what is there without waiting: PLAT_OK with `received` > 0; PLAT_PENDING when nothing is there (a
// datagram longer than `capacity` is dropped and counts as nothing); PLAT_CLOSED when the peer closed or reset
// the connection; PLAT_FAILED.
[[nodiscard]] plat_status plat_socket_receive(plat_socket* socket, void* buffer, uint32_t capacity, uint32_t* received);

// Ready while connecting has finished, data or a connection waits, or the peer has closed; it may also be ready
// with nothing to take, so waiters receive until PLAT_PENDING.
[[nodiscard]] plat_wait_handle plat_socket_wait_handle(const plat_socket* socket);

// Binds `host`:`port` (port "0" picks one) and listens for streams with the largest backlog, or receives
// datagrams.
[[nodiscard]] plat_status plat_socket_listen(plat_socket* socket, plat_socket_type type, const char* host,
                                             const char* port);
// The local port of a bound or connected socket.
[[nodiscard]] bool plat_socket_local_port(const plat_socket* socket, uint16_t* port);
// Takes one waiting connection without waiting: PLAT_OK, PLAT_PENDING, PLAT_FAILED.
[[nodiscard]] plat_status plat_socket_accept(plat_socket* listener, plat_socket* accepted);

// Datagrams on a bound datagram socket, with the peer's address kept opaque.
struct plat_socket_peer {
    alignas(8) unsigned char storage[16];
    uint32_t size;
};
// As plat_socket_receive, and tells who sent the datagram.
[[nodiscard]] plat_status plat_socket_receive_from(plat_socket* socket, void* buffer, uint32_t capacity,
                                                   uint32_t* received, plat_socket_peer* peer);
[[nodiscard]] plat_status plat_socket_send_to(plat_socket* socket, const void* data, uint32_t size,
                                              const plat_socket_peer* peer);

// Shuts down both directions and closes; harmless twice.
void plat_socket_close(plat_socket* socket);
// Marks a socket in zeroed memory as holding nothing.
void plat_socket_clear(plat_socket* socket);
