#pragma once
// The calibration blob reader's fuzz check, shared by the fuzzer and by the test that replays the saved corpus.

#include <cstddef>
#include <cstdint>

// Reads the bytes as a blob an application hands back. Returns NULL when everything held, otherwise what did
// not: a table that lies outside the blob read as sound or a sound one refused, points delivered for a refused
// blob, or points that are not the records of the table, in order.
const char* calibration_blob_check(const uint8_t* data, size_t size);
