#pragma once
// The two carriers of a client connection. transport_connect has checked the arguments and cleared the object.

#include <cstdint>

#include "transport/client.h"
#include "transport/patience.h"
#include "transport/url.h"

struct handshake_call {
    transport_handshake_fn fn;
    void* user;
};

// Opens the pipe pair and runs the scheme's hello and handshake. `opened` tells whether the pair was opened,
// after which the object holds it whatever the hello and handshake gave.
[[nodiscard]] transport_error pipe_pair_connect(transport_t* transport, const transport_scheme& scheme,
                                                const char* name, uint32_t channel, uint32_t timeout_ms,
                                                handshake_call handshake, idle_call idle, bool* opened);
[[nodiscard]] transport_error pipe_pair_send(transport_t* transport, const uint8_t* data, uint64_t size,
                                             uint32_t timeout_ms);
[[nodiscard]] transport_error pipe_pair_process(transport_t* transport, transport_data_fn fn, void* user);
void pipe_pair_close(transport_t* transport);

// Connects the socket; on failure nothing stays open.
[[nodiscard]] transport_error socket_connect(transport_t* transport, const char* host,
                                             const transport_channel_info& channel, uint32_t timeout_ms,
                                             idle_call idle);
[[nodiscard]] transport_error socket_send(transport_t* transport, const uint8_t* data, uint64_t size,
                                          uint32_t timeout_ms);
[[nodiscard]] transport_error socket_process(transport_t* transport, transport_data_fn fn, void* user);
void socket_close(transport_t* transport);
