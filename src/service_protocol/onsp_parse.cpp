#include "service_protocol/onsp_parse.h"

#include <algorithm>
#include <cstring>

#include "service_protocol/onsp_buffers.h"
#include "service_protocol/onsp_decode.h"
#include "service_protocol/onsp_frame.h"
#include "service_protocol/onsp_log.h"

namespace {
constexpr const char* parse_name = "onsp_parse_message";

// A header alone is never judged: the first payload byte must be there too.
constexpr uint64_t judged_size = onsp_frame_header_size + 1;

// Moves input into the receive buffer until it holds `wanted` bytes or the input runs out. Taking no more than
// the frame at hand keeps the buffer at one frame, whatever the caller passes at once.
void take_input(onsp_context& ctx, std::span<const uint8_t>& input, uint64_t wanted) {
    if (ctx.received >= wanted) return;
    const size_t count = static_cast<size_t>(std::min<uint64_t>(wanted - ctx.received, input.size()));
    if (count == 0) return;
    std::memcpy(ctx.receive.bytes + ctx.received, input.data(), count);
    ctx.received += count;
    input = input.subspan(count);
}

onsp_error drop_all(onsp_context& ctx, onsp_error error) {
    std::memset(ctx.receive.bytes, 0, static_cast<size_t>(ctx.received));
    ctx.received = 0;
    ONSP_LOG_ERROR(ctx.sink, error, parse_name);
    return error;
}

void remove_front(onsp_context& ctx, uint64_t count) {
    const uint64_t rest = ctx.received - count;
    if (rest > 0) std::memmove(ctx.receive.bytes, ctx.receive.bytes + count, static_cast<size_t>(rest));
    ctx.received = rest;
}
} // namespace

onsp_error onsp_parse_message(onsp_context* ctx, const void* data, size_t size, onsp_message_fn callback, void* user) {
    if (ctx == nullptr) return ONSP_ERROR_INVALID_PARAMETER;
    if (data == nullptr || size == 0 || callback == nullptr) {
        ONSP_LOG_ERROR(ctx->sink, ONSP_ERROR_INVALID_PARAMETER, parse_name);
        return ONSP_ERROR_INVALID_PARAMETER;
    }

    std::span<const uint8_t> input(static_cast<const uint8_t*>(data), size);
    for (;;) {
        take_input(*ctx, input, judged_size);
        if (ctx->received < judged_size) return ctx->received == 0 ? ONSP_ERROR_NO_ERROR : ONSP_ERROR_NEED_MORE_DATA;

        const onsp_frame_header header = onsp_frame_header_read(
            std::span<const uint8_t, onsp_frame_header_size>(ctx->receive.bytes, onsp_frame_header_size));
        if (!onsp_frame_header_acceptable(header)) return drop_all(*ctx, ONSP_ERROR_INVALID_DATA);

        const uint64_t frame_size = onsp_frame_header_size + uint64_t{header.payload_size};
        if (!onsp_buffer_reserve(ctx->alloc, ctx->receive, frame_size, ctx->received)) {
            return drop_all(*ctx, ONSP_ERROR_ALLOCATION_FAILED);
        }
        take_input(*ctx, input, frame_size);
        if (ctx->received < frame_size) {
            ONSP_LOG_ERROR(ctx->sink, ONSP_ERROR_NEED_MORE_DATA, parse_name);
            return ONSP_ERROR_NEED_MORE_DATA;
        }

        const std::span<const uint8_t> payload(ctx->receive.bytes + onsp_frame_header_size, header.payload_size);
        if (!onsp_payload_verified(payload)) return drop_all(*ctx, ONSP_ERROR_INVALID_DATA);
        const onsp_error decoded = onsp_decode_message(ctx, payload.data(), callback, user);
        if (decoded != ONSP_ERROR_NO_ERROR) return drop_all(*ctx, decoded);
        remove_front(*ctx, frame_size);
        if (input.empty() && ctx->received == 0) return ONSP_ERROR_NO_ERROR;
    }
}
