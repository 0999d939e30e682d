#pragma once
// Turns received bytes into ztp_message records: the frame reader, the parse buffer the values are laid out in,
// and the parsers of responses, notifications and stream data. Parsing never allocates.

#include <zorva/zorva.h>

#include <cstdint>
#include <span>

#include "legacy_ztp/wire/frame_reader.h"
#include "legacy_ztp/wire/message.h"
#include "legacy_ztp/wire/ztp_log.h"

enum ztp_parse_result : uint32_t {
    ZTP_PARSE_OK = 0,
    ZTP_PARSE_INCOMPLETE = 1, // no complete message yet (message reader only)
    ZTP_PARSE_MALFORMED = 2,  // malformed, unexpected or unsupported
    ZTP_PARSE_NO_ROOM = 3,    // the values do not fit the parse buffer
    // The tracker reported an error; each names the status word it stands for.
    ZTP_PARSE_STATUS_0402 = 7,
    ZTP_PARSE_STATUS_040A = 8,
    ZTP_PARSE_STATUS_0500 = 9,
    ZTP_PARSE_STATUS_0501 = 10,
    ZTP_PARSE_STATUS_0502 = 11, // also 0x20000407 and 0x20000511 to 0x20000514
    ZTP_PARSE_STATUS_0503 = 12,
    ZTP_PARSE_STATUS_0504 = 13,
    ZTP_PARSE_STATUS_0505 = 14,
    ZTP_PARSE_STATUS_0506 = 15,
    ZTP_PARSE_STATUS_0507 = 16,
    ZTP_PARSE_STATUS_0508 = 17,
    ZTP_PARSE_STATUS_0509 = 18,
    ZTP_PARSE_STATUS_0510 = 19,
    ZTP_PARSE_STATUS_0515 = 20,
    ZTP_PARSE_STATUS_0516 = 21,
};

// The most columns one stream-data record may carry; a record with more is refused with ZTP_PARSE_NO_ROOM.
inline constexpr uint32_t ztp_stream_columns_max = 64;
// Responses and notifications are laid out in this much of the parse buffer, whose bounds the tracker client's
// copy of a response was sized for.
inline constexpr uint32_t ztp_response_layout_bytes = 10784;
// One tree parameter, the most columns, and behind them as much room for image-collection lists as a response
// has for its lists.
inline constexpr uint32_t ztp_parse_buffer_bytes =
    ztp_stream_columns_max * sizeof(ztp_column) + ztp_response_layout_bytes;

// Lives in caller memory; initialise with ztp_message_reader_init.
struct ztp_message_reader {
    ztp_frame_reader frame;
    bool input_attached; // fed bytes are not yet used up
    bool message_held;   // the frame reader holds a payload the last message points into
    ztp_log_hook log;
    alignas(8) uint8_t parse_buffer[ztp_parse_buffer_bytes];
};

// Sets the reader up with the tracker's payload limit; payloads above the inline size come from `allocator`
// (the runtime heap when null). ZTP_PARSE_OK, or ZTP_PARSE_MALFORMED when the allocator lacks a function.
[[nodiscard]] ztp_parse_result ztp_message_reader_init(ztp_message_reader& reader, const custom_alloc* allocator,
                                                       ztp_log_hook log);

// Attaches received bytes. ZTP_PARSE_MALFORMED for no bytes, or while earlier input is still attached.
[[nodiscard]] ztp_parse_result ztp_message_reader_feed(ztp_message_reader& reader, std::span<const uint8_t> data);

// Releases the previous message and parses the next one. ZTP_PARSE_INCOMPLETE once the input is used up; a
// frame the frame reader refused (malformed, oversized, no memory) gives ZTP_PARSE_MALFORMED. Whatever the
// result, *message carries the frame's header facts; its parameters only on ZTP_PARSE_OK.
[[nodiscard]] ztp_parse_result ztp_message_reader_next(ztp_message_reader& reader, ztp_message* message);

// Drops everything the reader holds: the last message, a frame half collected and attached input. Call when the
// connection closes and before the reader's memory goes away; the next feed starts on a frame boundary.
void ztp_message_reader_release(ztp_message_reader& reader);

// The steps of ztp_message_reader_next for the frame the reader holds, for owners that run the frame reader
// themselves. A nonzero status logs one error line and is mapped without reading the payload.
[[nodiscard]] ztp_parse_result ztp_parse_message(ztp_message_reader& reader, ztp_message* message);
// Decodes the held payload by the response schema of `opcode`.
[[nodiscard]] ztp_parse_result ztp_parse_response(ztp_message_reader& reader, uint32_t opcode, ztp_message* message);
// Decodes the held payload as one record of the stream of data opcode `opcode`.
[[nodiscard]] ztp_parse_result ztp_parse_stream_data(ztp_message_reader& reader, uint32_t opcode, ztp_message* message);

// The result a nonzero status word stands for.
[[nodiscard]] ztp_parse_result ztp_status_to_parse_result(uint32_t status);
// The notification an "N" message of this opcode is, and whether its parameters follow the response schema.
[[nodiscard]] ztp_notification_id ztp_notification_of(uint32_t opcode, bool* has_schema_params);
