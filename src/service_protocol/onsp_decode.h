#pragma once
// Verification and decoding of one payload, for the parser.

#include <cstdint>
#include <span>

#include "service_protocol/onsp_context.h"
#include "service_protocol/onsp_message.h"

// Every table a payload may hold is verified, and each becomes at most one record when decoded, but a device entry
// decodes to almost a kilobyte from a few bytes on the wire. Bounding the tables bounds what a message can cost.
inline constexpr uint32_t onsp_max_tables = 1024;

// The payload is a message of the schema: every field the right size, every offset inside it, every string
// terminated, at most onsp_max_tables tables, and no union that names no member while carrying a table.
[[nodiscard]] bool onsp_payload_verified(std::span<const uint8_t> payload);

// Decodes a verified payload and hands the message to `callback` once. The lists of a message are taken from the
// context's allocator and freed when the callback returns; without them the callback is not called and the result
// is ONSP_ERROR_ALLOCATION_FAILED.
[[nodiscard]] onsp_error onsp_decode_message(onsp_context* ctx, const void* payload, onsp_message_fn callback,
                                             void* user);
