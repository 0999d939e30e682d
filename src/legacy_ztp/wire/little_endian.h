#pragma once
// The tracker protocol is big-endian but for two things: the time-synchronisation datagram and MD5's words.

#include <cstdint>

inline void ztp_put_le32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

[[nodiscard]] inline uint32_t ztp_get_le32(const uint8_t* in) {
    return uint32_t{in[0]} | uint32_t{in[1]} << 8 | uint32_t{in[2]} << 16 | uint32_t{in[3]} << 24;
}
