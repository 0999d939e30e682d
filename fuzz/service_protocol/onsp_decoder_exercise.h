#pragma once
// One run of the service protocol's parser and decoder over outside bytes, shared by the fuzzer and the replay of
// its saved corpus.

#include <cstddef>
#include <cstdint>

// The first byte steers the run: bit 0 frames the rest as one payload behind a sound header, so that mutations
// reach the verifier and the decoder rather than dying at the magic; bits 1 to 3 choose how the bytes are cut
// into calls; bits 4 to 7, when not 0, fail that allocation and every later one. Every decoded message is read
// in full. False when an invariant broke: a result outside the family, a string without its terminator, a count
// without storage, a context not usable after a failure, or memory still held after destroy.
[[nodiscard]] bool onsp_decoder_exercise(const uint8_t* data, size_t size);
