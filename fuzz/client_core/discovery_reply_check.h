#pragma once
// The query pipe reply's fuzz check, shared by the fuzzer and by the test that replays the saved corpus.

#include <cstddef>
#include <cstdint>

// Reads the bytes as the query pipe's reply (cut to what the transaction can carry). Returns NULL when
// everything held, otherwise what did not: a reply taken whose size and count disagree or whose count exceeds
// what fits, URLs from a reply that is not one, or URLs that are not the names of the fields, in order and
// within their limit.
const char* discovery_reply_check(const uint8_t* data, size_t size);
