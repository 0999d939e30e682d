#pragma once
// The parser: cuts a byte stream into frames, verifies each payload and hands every decoded message on.

#include <cstddef>

#include "service_protocol/onsp_context.h"
#include "service_protocol/onsp_message.h"

// Appends `data` to what the context holds and delivers every whole frame, in stream order, to `callback` on the
// calling thread before returning. A frame's header is judged only once one payload byte has arrived as well.
// The receive buffer never holds more than one frame, however much is passed at once.
//
// Results:
// - 0: every byte was consumed.
// - ONSP_ERROR_NEED_MORE_DATA: the bytes of an incomplete frame stay buffered for the next call; logged only
//   when the header is known and its payload is not complete.
// - ONSP_ERROR_INVALID_PARAMETER: NULL ctx (not logged); NULL data, a size of 0 or a NULL callback (logged).
// - ONSP_ERROR_INVALID_DATA: a bad magic or check word, a payload above onsp_max_payload_size, or a payload that
//   fails verification (logged).
// - ONSP_ERROR_ALLOCATION_FAILED: the receive buffer could not grow for a frame, or a message's list could not be
//   had; that message is not delivered (logged).
// Messages delivered before a failure stay delivered; a failure drops everything buffered and the rest of `data`,
// and leaves the context usable with an empty receive buffer.
[[nodiscard]] onsp_error onsp_parse_message(onsp_context* ctx, const void* data, size_t size, onsp_message_fn callback,
                                            void* user);
