#pragma once
// One fuzz case for the tracker protocol codec, shared by the fuzzer and the test that replays its corpus.

#include <cstddef>
#include <cstdint>

// The first byte picks how the rest is used:
//   even: the rest is a received byte stream, fed in chunks whose sizes the second byte seeds;
//   odd:  the second byte picks a kind, the third and fourth an opcode, and the rest is one frame's payload.
// Every message that parses is walked through, so that a value pointing anywhere but into live memory shows.
void ztp_wire_fuzz_one(const uint8_t* data, std::size_t size);
