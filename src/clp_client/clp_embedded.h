#pragma once
// What travels on an embedded channel in place of serialized bytes: client and in-process service share one
// address space, so a record hands over a packet by address together with the way to give it back.

#include <cstdint>

#include "corlane_protocol/clp_packet.h"

using embedded_release_fn = void (*)(clp_packet* message, void* context);

// Written to the pipe as its 24 raw bytes in one send. A request from the client carries {its packet, NULL, NULL}
// and stays valid until the request returns; a response or package from the service carries a pool message and
// the release that returns it, which the receiver calls exactly once when it has finished with the message.
struct embedded_message_t {
    clp_packet* message;
    embedded_release_fn release;
    void* context;
};

inline constexpr uint64_t embedded_message_bytes = 24;
static_assert(sizeof(embedded_message_t) == embedded_message_bytes);
