#pragma once
// Which carrier, hello and handshake a URL's scheme stands for, and what a channel code means on a socket.

#include <cstddef>
#include <cstdint>

#include "platform/socket.h"
#include "transport/messages.h"

enum transport_carrier : uint32_t {
    CARRIER_PIPE_PAIR = 0,
    CARRIER_SOCKET = 1,
};

enum handshake_form : uint32_t {
    HANDSHAKE_NONE = 0,
    HANDSHAKE_NUMBER = 1,  // the service answers the hello with one u32
    HANDSHAKE_CORLANE = 2, // acknowledgement, our process id, the service's information
};

enum server_mode : uint32_t {
    SERVER_SERVICE_PROTOCOL = 0,
    SERVER_CORLANE = 1,
    SERVER_REFUSED = 2, // no server serves this scheme
};

struct transport_scheme {
    const char* prefix; // case-sensitive, "://" included
    transport_carrier carrier;
    const char* pipe_prefix; // put before the name of the service's pipe, or NULL
    hello_form hello;
    handshake_form handshake;
    uint32_t fixed_timeout_ms; // used in place of the caller's timeout, or 0
    server_mode server;
};

// The scheme that `url` begins with, tried in a fixed order; NULL for none.
[[nodiscard]] const transport_scheme* transport_scheme_of(const char* url);

struct transport_channel_info {
    uint32_t code;
    const char* port; // NULL where the channel has no port: a socket connection on it cannot succeed
    plat_socket_type socket_type;
};

// NULL for a code that no scheme accepts.
[[nodiscard]] const transport_channel_info* transport_channel_of(uint32_t code);

inline constexpr uint32_t service_protocol_first_channel = 10001;
inline constexpr uint32_t service_protocol_last_channel = 10004;

// Names below this many characters fit a pipe name, a prefixed name and a reply name.
inline constexpr std::size_t transport_name_limit = 256;

// prefix + name into `out`; false when the result would reach transport_name_limit characters.
[[nodiscard]] bool transport_join_name(const char* prefix, const char* name, char (&out)[transport_name_limit]);

// A fresh reply pipe name "client_BASE_PID_COUNTER", unique within the process; false when it would reach
// transport_name_limit characters.
[[nodiscard]] bool transport_reply_name(const char* base, char (&out)[transport_name_limit]);

// Whether a reply pipe name from a peer may be joined to the pipe path: no empty name, no ".." segment.
[[nodiscard]] bool transport_reply_name_is_safe(const char* name);
