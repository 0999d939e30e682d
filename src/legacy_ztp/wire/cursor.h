#pragma once
// The bounded byte cursor over caller memory through which every byte of the tracker protocol is read or
// written. Quantities are big-endian. A failing operation changes nothing.

#include <cstdint>

struct ztp_cursor {
    uint32_t capacity;
    uint32_t free;      // bytes that can still be written
    uint32_t readable;  // bytes written and not yet read
    uint32_t write_pos; // write_pos + free == capacity
    uint32_t read_pos;  // read_pos + readable == write_pos
    uint8_t* data;
};

// An empty cursor over `size` bytes of `data`, ready to be written.
void ztp_cursor_init(ztp_cursor& cursor, uint8_t* data, uint32_t size);
// A cursor over `size` bytes that already hold what is to be read.
void ztp_cursor_init_filled(ztp_cursor& cursor, uint8_t* data, uint32_t size);

// Each returns 0, or -1 when the value does not fit.
[[nodiscard]] int ztp_cursor_put_bytes(ztp_cursor& cursor, const void* source, uint32_t n);
[[nodiscard]] int ztp_cursor_put_u8(ztp_cursor& cursor, uint8_t value);
[[nodiscard]] int ztp_cursor_put_u32(ztp_cursor& cursor, uint32_t value);
[[nodiscard]] int ztp_cursor_put_u64(ztp_cursor& cursor, uint64_t value);
// Signed 16.16 and 22.42 fixed point, truncated toward zero. -1 as well for NaN and for values the form cannot
// hold (about +-32768 and +-2^21), which would otherwise wrap into a different number.
[[nodiscard]] int ztp_cursor_put_fixed16(ztp_cursor& cursor, float value);
[[nodiscard]] int ztp_cursor_put_fixed42(ztp_cursor& cursor, double value);

// Each returns 0, or -1 when fewer bytes than the width are readable.
[[nodiscard]] int ztp_cursor_get_u8(ztp_cursor& cursor, uint8_t* value);
[[nodiscard]] int ztp_cursor_get_u32(ztp_cursor& cursor, uint32_t* value);
[[nodiscard]] int ztp_cursor_get_u64(ztp_cursor& cursor, uint64_t* value);
[[nodiscard]] int ztp_cursor_get_fixed16(ztp_cursor& cursor, float* value);
[[nodiscard]] int ztp_cursor_get_fixed42(ztp_cursor& cursor, double* value);
// Passes over n readable bytes.
[[nodiscard]] int ztp_cursor_skip(ztp_cursor& cursor, uint32_t n);

// The next byte to be read.
inline uint8_t* ztp_cursor_read_pointer(const ztp_cursor& cursor) {
    return cursor.data + cursor.read_pos;
}
