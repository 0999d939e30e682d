#pragma once
// Lays a request out in a caller's send buffer: the header in bytes 0-23, the zero prefix in 24-25, the fields
// from 26 on. The request is the first 24 + payload size bytes.

#include <cstdint>
#include <span>

#include "legacy_ztp/wire/cursor.h"
#include "legacy_ztp/wire/frame_header.h"

struct ztp_message_writer {
    ztp_cursor header_cursor;
    ztp_cursor payload_cursor; // the field writers of fields.h and structs.h write here
};

// The buffer must hold 24 bytes (a request without fields) or at least 26; otherwise the writer is zeroed and
// -1 returned.
[[nodiscard]] int ztp_writer_init(ztp_message_writer& writer, std::span<uint8_t> buffer);
// Bytes of fields written plus the prefix, or 0 when no field was written.
[[nodiscard]] uint32_t ztp_writer_payload_size(const ztp_message_writer& writer);
// Writes the header words; -1 on a second call.
[[nodiscard]] int ztp_writer_write_header(ztp_message_writer& writer, const ztp_frame_header& header);
