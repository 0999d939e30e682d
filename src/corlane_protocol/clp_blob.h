#pragma once

#include <cstdint>

// Bytes that a decoded record refers to without owning them. After decoding they lie inside the frame they came
// from, so they are valid only while those bytes are; a blob without data is {NULL, 0}.
struct clp_blob {
    const uint8_t* data;
    uint64_t size;
};
