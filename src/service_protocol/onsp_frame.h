#pragma once
// The frame in front of every message: three little-endian words, then one finished FlatBuffers buffer.

#include <cstddef>
#include <cstdint>
#include <span>

inline constexpr uint32_t onsp_frame_magic = 0x70736E6F; // the bytes "onsp" in order
inline constexpr size_t onsp_frame_header_size = 12;

// A peer announces payload sizes up to 4 GiB, and the receive buffer would grow to whatever it claims. No
// message of this protocol comes near a mebibyte, so a larger announcement is treated as a broken stream.
inline constexpr uint32_t onsp_max_payload_size = 1u << 20;

struct onsp_frame_header {
    uint32_t magic;
    uint32_t payload_size;
    uint32_t check; // payload_size ^ magic
};

[[nodiscard]] onsp_frame_header onsp_frame_header_for(uint32_t payload_size);
[[nodiscard]] onsp_frame_header onsp_frame_header_read(std::span<const uint8_t, onsp_frame_header_size> bytes);
void onsp_frame_header_write(const onsp_frame_header& header, std::span<uint8_t, onsp_frame_header_size> bytes);

// Magic and check word agree, and the payload is not larger than any message may be.
[[nodiscard]] bool onsp_frame_header_acceptable(const onsp_frame_header& header);
