#pragma once
// The 24-byte header in front of every message: six big-endian words, read and written by one layout.

#include <cstdint>

#include "legacy_ztp/wire/cursor.h"

inline constexpr uint32_t ztp_header_bytes = 24;
// The two payload bytes in front of the fields; always zero.
inline constexpr uint32_t ztp_prefix_bytes = 2;

// Kind letters on the wire.
enum ztp_kind_letter : uint32_t {
    ZTP_LETTER_REQUEST = 'Q',
    ZTP_LETTER_RESPONSE = 'R',
    ZTP_LETTER_STREAM = 'S',
    ZTP_LETTER_NOTIFICATION = 'N',
    ZTP_LETTER_L = 'L',
    ZTP_LETTER_C = 'C',
};

struct ztp_frame_header {
    uint32_t kind; // a ztp_kind_letter
    uint32_t transaction_id;
    uint32_t reserved;
    uint32_t opcode;
    uint32_t status; // nonzero: the tracker reports an error
    uint32_t payload_size;
};

[[nodiscard]] inline int ztp_header_put(ztp_cursor& cursor, const ztp_frame_header& header) {
    if (cursor.free < ztp_header_bytes) return -1;
    for (uint32_t word :
         {header.kind, header.transaction_id, header.reserved, header.opcode, header.status, header.payload_size}) {
        if (ztp_cursor_put_u32(cursor, word) != 0) return -1;
    }
    return 0;
}

[[nodiscard]] inline int ztp_header_get(ztp_cursor& cursor, ztp_frame_header* header) {
    if (cursor.readable < ztp_header_bytes) return -1;
    for (uint32_t* word : {&header->kind, &header->transaction_id, &header->reserved, &header->opcode, &header->status,
                           &header->payload_size}) {
        if (ztp_cursor_get_u32(cursor, word) != 0) return -1;
    }
    return 0;
}
