#pragma once
// The writer's primitives: records as a fixed part followed by a variable part that holds what the fixed part
// refers to. Every byte the writer reserves is zeroed first, so no padding carries old memory to the peer.

#include <cstdint>

struct clp_writer {
    uint8_t* base;           // the first payload byte, 12 bytes into the output buffer
    uint32_t capacity;       // bytes available from `base`, kept below 2^32 - 16 so that no frame length wraps
    uint32_t position;       // bytes written so far, from `base`
    uint8_t variable_open;   // a variable part is open
    uint32_t variable_start; // position of the open variable part's size word
};

// A blob's {size, offset} or an array's {count, offset} as they stand in a fixed part.
struct clp_reference {
    uint32_t length;
    uint32_t offset; // from the variable part's size word
};

inline void clp_store_u32(uint8_t* at, uint32_t value) {
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
}

// Closes the open variable part, starts a fixed part of `fixed_size` bytes holding its own size, and opens its
// variable part. False when the room runs out.
[[nodiscard]] bool clp_begin_record(clp_writer* writer, uint8_t** out_fixed, uint32_t fixed_size);

// Appends `size` bytes to the open variable part, padded to a multiple of 4. No data gives {0, 0}.
[[nodiscard]] bool clp_write_blob(clp_writer* writer, const uint8_t* data, uint64_t size, clp_reference* out);

// Appends `length` characters and a NUL, padded to a multiple of 4; an empty text still takes four bytes.
[[nodiscard]] bool clp_write_string(clp_writer* writer, const char* text, uint64_t length, uint32_t* out_offset);

// Reserves `count` zeroed elements back to back in the open variable part; the caller fills them in, and whatever
// they refer to is appended behind them.
[[nodiscard]] bool clp_reserve_array(clp_writer* writer, uint32_t count, uint32_t element_size, clp_reference* out,
                                     uint8_t** out_elements);

// Writes the open variable part's size word.
void clp_close_variable(clp_writer* writer);
