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

// The readers live here, inline: a gaze sample is some hundred small fields, and a call for each of their
// bytes and words cost more than the reading.
namespace ztp_cursor_detail {

inline constexpr float fixed16_scale = 65536.0f;
inline constexpr double fixed42_scale = 4398046511104.0; // 2^42

template <uint32_t Width>
int get_big_endian(ztp_cursor& cursor, uint64_t* value) {
    if (cursor.readable < Width) return -1;
    const uint8_t* bytes = cursor.data + cursor.read_pos;
    uint64_t result = 0;
    if constexpr (Width == 1) {
        result = bytes[0];
    } else if constexpr (Width == 4) {
        result = static_cast<uint64_t>(bytes[0]) << 24 | static_cast<uint64_t>(bytes[1]) << 16 |
                 static_cast<uint64_t>(bytes[2]) << 8 | bytes[3];
    } else {
        static_assert(Width == 8, "the protocol's words are 1, 4 and 8 bytes");
        result = static_cast<uint64_t>(bytes[0]) << 56 | static_cast<uint64_t>(bytes[1]) << 48 |
                 static_cast<uint64_t>(bytes[2]) << 40 | static_cast<uint64_t>(bytes[3]) << 32 |
                 static_cast<uint64_t>(bytes[4]) << 24 | static_cast<uint64_t>(bytes[5]) << 16 |
                 static_cast<uint64_t>(bytes[6]) << 8 | bytes[7];
    }
    cursor.read_pos += Width;
    cursor.readable -= Width;
    *value = result;
    return 0;
}

} // namespace ztp_cursor_detail

// Each returns 0, or -1 when fewer bytes than the width are readable.
[[nodiscard]] inline int ztp_cursor_get_u8(ztp_cursor& cursor, uint8_t* value) {
    uint64_t wide = 0;
    if (ztp_cursor_detail::get_big_endian<1>(cursor, &wide) != 0) return -1;
    *value = static_cast<uint8_t>(wide);
    return 0;
}

[[nodiscard]] inline int ztp_cursor_get_u32(ztp_cursor& cursor, uint32_t* value) {
    uint64_t wide = 0;
    if (ztp_cursor_detail::get_big_endian<4>(cursor, &wide) != 0) return -1;
    *value = static_cast<uint32_t>(wide);
    return 0;
}

[[nodiscard]] inline int ztp_cursor_get_u64(ztp_cursor& cursor, uint64_t* value) {
    return ztp_cursor_detail::get_big_endian<8>(cursor, value);
}

[[nodiscard]] inline int ztp_cursor_get_fixed16(ztp_cursor& cursor, float* value) {
    uint32_t word = 0;
    if (ztp_cursor_get_u32(cursor, &word) != 0) return -1;
    *value = static_cast<float>(static_cast<int32_t>(word)) * (1.0f / ztp_cursor_detail::fixed16_scale);
    return 0;
}

[[nodiscard]] inline int ztp_cursor_get_fixed42(ztp_cursor& cursor, double* value) {
    uint64_t word = 0;
    if (ztp_cursor_get_u64(cursor, &word) != 0) return -1;
    *value = static_cast<double>(static_cast<int64_t>(word)) * (1.0 / ztp_cursor_detail::fixed42_scale);
    return 0;
}

// Passes over n readable bytes.
[[nodiscard]] inline int ztp_cursor_skip(ztp_cursor& cursor, uint32_t n) {
    if (n > cursor.readable) return -1;
    cursor.read_pos += n;
    cursor.readable -= n;
    return 0;
}

// The next byte to be read.
inline uint8_t* ztp_cursor_read_pointer(const ztp_cursor& cursor) {
    return cursor.data + cursor.read_pos;
}
