#pragma once
// The handshake readers' fuzz check, shared by the fuzzer and by the test that replays the saved corpus.

#include <cstddef>
#include <cstdint>

// The first byte picks the reader; the rest is one message from a peer: a client's hello to a corlane server or
// to a service-protocol server, the process id it claims, or the corlane service's acknowledgement, a service's
// number reply or a corlane service's information as a client reads them. Returns NULL when everything held,
// otherwise what did not: a text that does not end inside the message, an accepted hello that breaks its
// mode's rules, or fields that the matching writer does not turn back into the bytes they were read from.
const char* handshake_check(const uint8_t* data, size_t size);
