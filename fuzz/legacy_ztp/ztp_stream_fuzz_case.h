#pragma once
// One fuzz case for the tracker client's stream converters, shared by the fuzzer and the test that replays its
// corpus.

#include <cstddef>
#include <cstdint>

// The first byte picks how the rest is used; its bits 1-2 also pick what every callback answers (take, refuse,
// an unknown answer, or no callback at all):
//   even: the second byte seeds chunk sizes, and the rest is a received byte stream; every stream message
//         that parses goes to the converters;
//   odd:  the rest builds one message by hand (stream, shape, columns of any id and value type, lists and
//         blocks of any length), for the checks the codec already makes on its own messages.
// The callbacks read every field of every record and every byte of the blocks and lists they are handed, and
// abort on a count the record has no room for.
void ztp_stream_fuzz_one(const uint8_t* data, std::size_t size);
