#pragma once
// The decoder's fuzz check, shared by the fuzzer and by the test that replays the saved corpus.

#include <cstddef>
#include <cstdint>

// Feeds bytes from a peer to the decoder, directly and through the receive accumulator in chunks whose sizes the
// first byte chooses. Returns NULL when everything held, otherwise what did not: a decoded packet that does not
// encode, or encodes to something that decodes differently, or the two ways of decoding that disagree.
const char* clp_decoder_check(const uint8_t* data, size_t size);
