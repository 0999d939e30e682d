/*
 * Lays bytes, big-endian words and fixed-point numbers into memory the caller owns. A put checks
 * the free space before it touches memory, then moves write_pos, free and readable together, so -1
 * leaves both cursor and memory as they were. The fixed-point puts scale, check the range and go
 * on through the integer puts.
 */
#include "legacy_ztp/wire/cursor.h"

#include <cstring>

namespace {

using ztp_cursor_detail::fixed16_scale;
using ztp_cursor_detail::fixed42_scale;
// The first values beyond the signed 32- and 64-bit ranges; both are exact in their floating types.
constexpr float int32_end = 2147483648.0f;
constexpr double int64_end = 9223372036854775808.0;

// Needs n <= free, checked by both callers; the unsigned subtraction would wrap otherwise.
void advance_write(ztp_cursor& cursor, uint32_t n) {
    cursor.write_pos += n;
    cursor.free -= n;
    cursor.readable += n;
}

int put_big_endian(ztp_cursor& cursor, uint64_t value, uint32_t width) {
    if (cursor.free < width) return -1;
    for (uint32_t i = 0; i < width; ++i) {
        // Highest byte first: 0x01020304 at width 4 is shifted by 24, 16, 8 and 0.
        cursor.data[cursor.write_pos + i] = static_cast<uint8_t>(value >> (8 * (width - 1 - i)));
    }
    advance_write(cursor, width);
    return 0;
}

} // namespace

void ztp_cursor_init(ztp_cursor& cursor, uint8_t* data, uint32_t size) {
    cursor = {size, size, 0, 0, 0, data};
}

void ztp_cursor_init_filled(ztp_cursor& cursor, uint8_t* data, uint32_t size) {
    cursor = {size, 0, size, size, 0, data};
}

int ztp_cursor_put_bytes(ztp_cursor& cursor, const void* source, uint32_t n) {
    if (n > cursor.free) return -1;
    // With n == 0 the source may be null, which memcpy does not allow.
    if (n > 0) std::memcpy(cursor.data + cursor.write_pos, source, n);
    advance_write(cursor, n);
    return 0;
}

int ztp_cursor_put_u8(ztp_cursor& cursor, uint8_t value) {
    return put_big_endian(cursor, value, 1);
}
int ztp_cursor_put_u32(ztp_cursor& cursor, uint32_t value) {
    return put_big_endian(cursor, value, 4);
}
int ztp_cursor_put_u64(ztp_cursor& cursor, uint64_t value) {
    return put_big_endian(cursor, value, 8);
}

int ztp_cursor_put_fixed16(ztp_cursor& cursor, float value) {
    const float scaled = value * fixed16_scale;
    // Written so that NaN fails as well.
    if (!(scaled >= -int32_end && scaled < int32_end)) return -1;
    // 1.5 scales to 98304 and is stored as 00 01 80 00.
    return ztp_cursor_put_u32(cursor, static_cast<uint32_t>(static_cast<int32_t>(scaled)));
}

int ztp_cursor_put_fixed42(ztp_cursor& cursor, double value) {
    const double scaled = value * fixed42_scale;
    if (!(scaled >= -int64_end && scaled < int64_end)) return -1;
    return ztp_cursor_put_u64(cursor, static_cast<uint64_t>(static_cast<int64_t>(scaled)));
}
