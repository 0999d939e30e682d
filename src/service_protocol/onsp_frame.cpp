/*
 * Builds, reads, writes and checks the 12-byte header in front of each payload. Reading does not
 * judge the words, so a caller must ask onsp_frame_header_acceptable before relying on the size.
 */
#include "service_protocol/onsp_frame.h"

namespace {
// The header's layout, in wire order; reading and writing both walk it.
constexpr uint32_t onsp_frame_header::*const header_words[] = {
    &onsp_frame_header::magic,
    &onsp_frame_header::payload_size,
    &onsp_frame_header::check,
};
// Fails the build if a word is added without adjusting the header size.
static_assert(sizeof header_words / sizeof header_words[0] * sizeof(uint32_t) == onsp_frame_header_size);
} // namespace

onsp_frame_header onsp_frame_header_for(uint32_t payload_size) {
    // For a payload of 16 bytes the check word is 0x70736E7F.
    return {onsp_frame_magic, payload_size, payload_size ^ onsp_frame_magic};
}

onsp_frame_header onsp_frame_header_read(std::span<const uint8_t, onsp_frame_header_size> bytes) {
    onsp_frame_header header{};
    size_t at = 0;
    for (auto word : header_words) {
        uint32_t value = 0;
        // Assembling byte by byte, lowest first, gives the same result on any host byte order.
        for (size_t i = 0; i < sizeof value; ++i) value |= uint32_t{bytes[at + i]} << (8 * i);
        header.*word = value;
        at += sizeof value;
    }
    return header;
}

void onsp_frame_header_write(const onsp_frame_header& header, std::span<uint8_t, onsp_frame_header_size> bytes) {
    size_t at = 0;
    for (auto word : header_words) {
        const uint32_t value = header.*word;
        for (size_t i = 0; i < sizeof value; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
        at += sizeof value;
    }
}

bool onsp_frame_header_acceptable(const onsp_frame_header& header) {
    // The size limit is inclusive: exactly 1048576 bytes still passes.
    return header.magic == onsp_frame_magic && header.check == (header.payload_size ^ onsp_frame_magic) &&
           header.payload_size <= onsp_max_payload_size;
}
