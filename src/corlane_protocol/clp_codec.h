#pragma once
// CLP frames: a 12-byte header ("ZCLP", the payload length L, L XOR the magic) and a payload that chains
// size-prefixed sections, ended by a zero word. No I/O: bytes in, packets out, and back.

#include <cstdint>

#include "context/log_sink.h"
#include "corlane_protocol/clp_enums.h"
#include "corlane_protocol/clp_packet.h"

inline constexpr uint32_t clp_frame_magic = 0x504C435A; // "ZCLP" read as a little-endian u32
inline constexpr uint64_t clp_frame_header_size = 12;
// The newest protocol version: every trailing field the protocol defines is written and read.
inline constexpr int32_t clp_protocol_version = 0x7FFFFFFF;

// Writes `packet` as one frame into `buffer`; on success *out_size holds the frame's length. The buffer must be
// 4 bytes longer than the frame (at least 48 bytes for the smallest one). Results: NO_ERROR; BUFFER_TOO_SMALL,
// after which the buffer holds partial bytes and a caller grows it and tries again; INTERNAL for an operation or
// id that has no record (logged); INVALID_PARAMETER for a sink without function (silent) or a NULL argument
// (logged). `version` selects which trailing fields versioned records get; the rest of the system writes
// clp_protocol_version through clp_serialize.
[[nodiscard]] clp_error clp_serialize_version(const log_sink* sink, int32_t version, const clp_packet* packet,
                                              uint64_t buffer_size, uint8_t* buffer, uint64_t* out_size);

// Decodes the frame at the start of `data` into `packet` and sets *out_consumed to its length. Allocates nothing.
// Fixed fields, strings and array elements are copied into the packet; blobs point into `data`, so the bytes must
// stay as they are until the packet has been used. Results: NO_ERROR; NEED_MORE_DATA while the frame is not
// whole (silent); INVALID_DATA for bytes that are not a well-formed frame, any reference that reaches outside its
// record included (logged); INVALID_PARAMETER as for the writer. On failure *out_consumed is 0 and the packet is
// cleared or partly filled.
[[nodiscard]] clp_error clp_deserialize_version(const log_sink* sink, int32_t version, const uint8_t* data,
                                                uint64_t size, clp_packet* packet, uint64_t* out_consumed);

// The two above at clp_protocol_version.
[[nodiscard]] clp_error clp_serialize(const log_sink* sink, const clp_packet* packet, uint64_t buffer_size,
                                      uint8_t* buffer, uint64_t* out_size);
[[nodiscard]] clp_error clp_deserialize(const log_sink* sink, const uint8_t* data, uint64_t size, clp_packet* packet,
                                        uint64_t* out_consumed);

// The length of the whole frame whose header begins at `data`, as its header announces it; NEED_MORE_DATA for
// fewer than 13 bytes, INVALID_PARAMETER for a NULL pointer. The header is not checked.
[[nodiscard]] clp_error clp_peek_message_size(const uint8_t* data, uint64_t size, uint64_t* out);
