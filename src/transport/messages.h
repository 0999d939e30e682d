#pragma once
// The messages of the pipe handshakes, client and service side alike. All integers are little-endian u32 and
// every text ends with a NUL that is part of the message; each message is one pipe message.

#include <cstddef>
#include <cstdint>
#include <span>

enum hello_form : uint32_t {
    HELLO_NONE = 0,      // sockets send none
    HELLO_SHORT = 1,     // {channel; reply pipe name}
    HELLO_VERSIONED = 2, // {protocol version; channel; reply pipe name}
};

inline constexpr uint32_t hello_protocol_version = 1;
inline constexpr uint32_t hello_accepted = 1;                 // the corlane service's acknowledgement
inline constexpr std::size_t handshake_information_max = 256; // what a service may send as its information

struct hello_message {
    uint32_t version; // HELLO_VERSIONED only
    uint32_t channel;
    const char* reply_name;
};

// The service's information at the end of the corlane handshake: {number; first text; second text}.
struct handshake_information {
    uint32_t number;
    const char* first;
    const char* second;
};

// Writers give the size written, or 0 when the message does not fit in `out`.
[[nodiscard]] std::size_t hello_write(hello_form form, const hello_message& hello, std::span<uint8_t> out);
[[nodiscard]] std::size_t number_write(uint32_t number, std::span<uint8_t> out);
[[nodiscard]] std::size_t information_write(const handshake_information& information, std::span<uint8_t> out);

// Readers take the fields from the start of a message, texts pointing into it; bytes after the last field are
// not looked at. False when a field runs past the end or a text has no NUL inside the message.
[[nodiscard]] bool hello_read(hello_form form, std::span<const uint8_t> message, hello_message* hello);
[[nodiscard]] bool information_read(std::span<const uint8_t> message, handshake_information* information);
// A message that is exactly one u32.
[[nodiscard]] bool number_read_exact(std::span<const uint8_t> message, uint32_t* number);
// A message that begins with a u32.
[[nodiscard]] bool number_read(std::span<const uint8_t> message, uint32_t* number);

// What a server takes from a client as its hello: the fields of the form, then a non-zero version (versioned
// form, the corlane mode) or one of the service protocol's channels (short form), and a reply name that is safe
// to join to the pipe path. Everything else drops the client.
[[nodiscard]] bool hello_accept(hello_form form, std::span<const uint8_t> message, hello_message* hello);
// What a client takes as the corlane service's acceptance of its hello: exactly the u32 1.
[[nodiscard]] bool acknowledgement_read(std::span<const uint8_t> message);
