/*
 * Cuts a byte stream, fed in pieces of any size, into frames of a header and a payload.
 * ztp_reader_process runs a state machine that stops at each finished or skipped frame and when
 * the input runs out; a partial frame waits in the reader for the next feed. Headers and small
 * payloads take turns in inline_buffer, larger payloads get a heap block. Initialise first, set an
 * allocator before any heap payload exists, and finish with a payload before processing further
 * input.
 */
#include "legacy_ztp/wire/frame_reader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

uint8_t* allocate_payload(ztp_frame_reader& reader, uint32_t size) {
    if (reader.has_allocator) return static_cast<uint8_t*>(reader.allocator.malloc_func(reader.allocator.ctx, size));
    return static_cast<uint8_t*>(std::malloc(size));
}

void consume_input(ztp_frame_reader& reader, uint32_t n) {
    reader.input_left -= n;
    // Dropping the pointer at the end keeps the reader from holding on to caller data that is used
    // up.
    reader.input = reader.input_left > 0 ? reader.input + n : nullptr;
}

// Copies as much input as the cursor still wants, up to `wanted` bytes in all.
void take_input(ztp_frame_reader& reader, ztp_cursor& cursor, uint32_t wanted) {
    const uint32_t missing = wanted - cursor.write_pos;
    // The minimum is taken in size_t, so narrowing loses nothing. With 10 header bytes in and 100
    // fed, 14 are taken and 86 remain.
    const auto n = static_cast<uint32_t>(std::min<std::size_t>(reader.input_left, missing));
    if (ztp_cursor_put_bytes(cursor, reader.input, n) != 0) return; // cannot happen: the cursor has room for it
    consume_input(reader, n);
}

void start_skipping(ztp_frame_reader& reader) {
    reader.skipped = 0;
    reader.state = ZTP_READER_SKIP;
}

// The header is complete: decide where its payload goes. Returns READY for a frame without payload.
ztp_frame_result begin_payload(ztp_frame_reader& reader) {
    ztp_cursor header = reader.header_cursor;
    if (ztp_header_get(header, &reader.header) != 0) return ZTP_FRAME_NEED_INPUT; // cannot happen: 24 bytes are in
    // A payload the caller forgot to free would otherwise be lost here.
    ztp_reader_free_payload(reader);
    reader.prefix = 0;
    const uint32_t size = reader.header.payload_size;
    // Such a frame has no prefix to check and is ready at once, with nothing readable.
    if (size == 0) {
        reader.state = ZTP_READER_START;
        return ZTP_FRAME_READY;
    }
    if (size > reader.max_payload) {
        // The unwanted bytes are counted off, so the reader still finds the next header. A failed
        // allocation below costs one frame in the same way.
        start_skipping(reader);
        return ZTP_FRAME_NEED_INPUT;
    }
    if (size > ztp_inline_payload_bytes) {
        uint8_t* payload = allocate_payload(reader, size);
        if (payload == nullptr) {
            start_skipping(reader);
            return ZTP_FRAME_NEED_INPUT;
        }
        reader.heap_payload = payload;
        ztp_cursor_init(reader.payload_cursor, payload, size);
    } else {
        ztp_cursor_init(reader.payload_cursor, reader.inline_buffer, ztp_inline_payload_bytes);
    }
    reader.state = ZTP_READER_PAYLOAD;
    return ZTP_FRAME_NEED_INPUT;
}

ztp_frame_result finish_payload(ztp_frame_reader& reader) {
    // A malformed frame has been taken in completely too, so the next byte starts a header in
    // either case.
    reader.state = ZTP_READER_START;
    uint8_t high = 0;
    uint8_t low = 0;
    if (ztp_cursor_get_u8(reader.payload_cursor, &high) != 0) return ZTP_FRAME_MALFORMED;
    if (ztp_cursor_get_u8(reader.payload_cursor, &low) != 0) {
        // A one-byte payload of 0x12 leaves 0x1200 as the prefix.
        reader.prefix = static_cast<uint16_t>(high << 8);
        return ZTP_FRAME_MALFORMED;
    }
    reader.prefix = static_cast<uint16_t>(high << 8 | low);
    // On READY the cursor stands behind the prefix, at the first field.
    return reader.prefix == 0 ? ZTP_FRAME_READY : ZTP_FRAME_MALFORMED;
}

} // namespace

int ztp_reader_init(ztp_frame_reader& reader, uint32_t max_payload) {
    if (max_payload < ztp_smallest_payload_limit) return -1;
    // Frees nothing, so a reader already in use must give up its payload first.
    std::memset(&reader, 0, sizeof reader);
    reader.max_payload = max_payload;
    ztp_cursor_init(reader.payload_cursor, reader.inline_buffer, 0);
    return 0;
}

int ztp_reader_set_allocator(ztp_frame_reader& reader, const custom_alloc& allocator) {
    // A held payload came from malloc and must go back to free, so the allocator cannot change
    // under it.
    if (reader.has_allocator || reader.heap_payload != nullptr) return -1;
    if (allocator.malloc_func == nullptr || allocator.free_func == nullptr) return -1;
    reader.allocator = allocator;
    reader.has_allocator = true;
    return 0;
}

void ztp_reader_feed(ztp_frame_reader& reader, std::span<const uint8_t> data) {
    // The bytes are not copied and replace any input left over: keep them alive, and process until
    // NEED_INPUT before feeding again.
    reader.input = data.data();
    reader.input_left = data.size();
}

ztp_frame_result ztp_reader_process(ztp_frame_reader& reader) {
    while (reader.input_left > 0) {
        switch (reader.state) {
        case ZTP_READER_START:
            // Overwrites an inline payload of the previous frame; a heap payload lasts until the
            // next header is complete.
            ztp_cursor_init(reader.header_cursor, reader.inline_buffer, ztp_header_bytes);
            reader.state = ZTP_READER_HEADER;
            break;
        case ZTP_READER_HEADER:
            take_input(reader, reader.header_cursor, ztp_header_bytes);
            if (reader.header_cursor.write_pos == ztp_header_bytes) {
                // NEED_INPUT merely says that a payload follows; the loop goes on with the input
                // at hand.
                if (begin_payload(reader) == ZTP_FRAME_READY) return ZTP_FRAME_READY;
            }
            break;
        case ZTP_READER_PAYLOAD:
            take_input(reader, reader.payload_cursor, reader.header.payload_size);
            if (reader.payload_cursor.write_pos == reader.header.payload_size) return finish_payload(reader);
            break;
        case ZTP_READER_SKIP: {
            // `skipped` cannot pass payload_size, so the subtraction does not wrap.
            const auto n = static_cast<uint32_t>(
                std::min<std::size_t>(reader.input_left, reader.header.payload_size - reader.skipped));
            consume_input(reader, n);
            reader.skipped += n;
            if (reader.skipped == reader.header.payload_size) {
                reader.state = ZTP_READER_START;
                return ZTP_FRAME_SKIPPED;
            }
            break;
        }
        }
    }
    return ZTP_FRAME_NEED_INPUT;
}

// Can be repeated: without a heap block it just resets the cursor.
void ztp_reader_free_payload(ztp_frame_reader& reader) {
    // The frame being collected has lost its buffer: what is left of it will be read as the next header.
    if (reader.state == ZTP_READER_PAYLOAD) reader.state = ZTP_READER_START;
    if (reader.heap_payload != nullptr) {
        if (reader.has_allocator) {
            reader.allocator.free_func(reader.allocator.ctx, reader.heap_payload);
        } else {
            std::free(reader.heap_payload);
        }
        reader.heap_payload = nullptr;
    }
    // With zero readable bytes, later reads fail instead of following the freed block. Strings and
    // blobs read from that block end with it.
    ztp_cursor_init(reader.payload_cursor, reader.inline_buffer, 0);
}
