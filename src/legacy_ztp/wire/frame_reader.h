#pragma once
// Reassembles frames from arbitrarily cut input and holds one complete message at a time. It does no I/O: the
// caller feeds it what it received and asks for the next frame.

#include <zorva/zorva.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "legacy_ztp/wire/cursor.h"
#include "legacy_ztp/wire/frame_header.h"

inline constexpr uint32_t ztp_inline_payload_bytes = 1024;
inline constexpr uint32_t ztp_smallest_payload_limit = 512;
// What the tracker client accepts; anything larger is skipped unread.
inline constexpr uint32_t ztp_tracker_payload_limit = 0x40000000;

enum ztp_reader_state : uint32_t {
    ZTP_READER_START = 0,
    ZTP_READER_HEADER = 1,
    ZTP_READER_PAYLOAD = 2,
    ZTP_READER_SKIP = 3,
};

enum ztp_frame_result : uint32_t {
    ZTP_FRAME_NEED_INPUT = 0, // all input consumed, no complete frame
    ZTP_FRAME_READY = 1,      // header and payload_cursor hold a message
    ZTP_FRAME_MALFORMED = 2,  // a complete frame whose payload is shorter than its prefix or has a nonzero one
    ZTP_FRAME_SKIPPED = 3,    // a frame too large for the limit, or for memory, was consumed unread
};

// Lives in caller memory; initialise with ztp_reader_init.
struct ztp_frame_reader {
    ztp_reader_state state;
    std::size_t input_left;
    const uint8_t* input;
    uint32_t skipped;
    uint32_t max_payload;
    uint8_t* heap_payload; // owned from its allocation until ztp_reader_free_payload
    ztp_cursor header_cursor;
    ztp_cursor payload_cursor; // after ZTP_FRAME_READY: the payload, read position behind the prefix
    ztp_frame_header header;
    uint16_t prefix;
    bool has_allocator;
    custom_alloc allocator;
    uint8_t inline_buffer[ztp_inline_payload_bytes]; // the header while it is collected, and small payloads
};

// Resets the reader. -1, with the reader untouched, when max_payload is below ztp_smallest_payload_limit.
[[nodiscard]] int ztp_reader_init(ztp_frame_reader& reader, uint32_t max_payload);

// Payloads above ztp_inline_payload_bytes come from this allocator instead of the runtime heap. -1 when one is
// already set, a heap payload is held, or a function is missing.
[[nodiscard]] int ztp_reader_set_allocator(ztp_frame_reader& reader, const custom_alloc& allocator);

// Replaces the input with these bytes, which stay the caller's; the reader keeps no pointer into them once it
// has consumed them all.
void ztp_reader_feed(ztp_frame_reader& reader, std::span<const uint8_t> data);

// Consumes input until a frame completes or the input ends. Unconsumed input stays attached for the next call.
// A payload that cannot be allocated is skipped like an oversized one.
[[nodiscard]] ztp_frame_result ztp_reader_process(ztp_frame_reader& reader);

// Frees a held heap payload and empties the payload cursor. Call after every READY or MALFORMED frame, before the
// next ztp_reader_process, and before the reader's memory goes away. Called while a frame is still being
// collected, it abandons that frame.
void ztp_reader_free_payload(ztp_frame_reader& reader);
