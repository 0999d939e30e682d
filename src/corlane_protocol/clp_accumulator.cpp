#include "corlane_protocol/clp_accumulator.h"

#include <algorithm>
#include <cstring>

#include "corlane_protocol/clp_codec.h"

namespace {

// The power of two at or above `need`, found in 32 bits as peers have always done it; `need` is at most 2^31.
uint64_t power_of_two_at_least(uint64_t need) {
    auto v = static_cast<uint32_t>(need - 1);
    v |= v >> 1;
    v |= v >> 2;
    v |= v >> 4;
    v |= v >> 8;
    v |= v >> 16;
    return uint64_t{v} + 1;
}

clp_error grow(clp_accumulator* accumulator, uint64_t count) {
    uint64_t frame = 0;
    if (clp_peek_message_size(accumulator->data, accumulator->size, &frame) != CLP_ERROR_NO_ERROR) frame = 0;
    // `count` is bounded first, so the sum cannot wrap.
    if (count > clp_accumulator_max_capacity) return CLP_ERROR_INTERNAL;
    const uint64_t need = std::max(accumulator->size + count, frame);
    if (need > clp_accumulator_max_capacity) return CLP_ERROR_INTERNAL;

    const uint64_t capacity = power_of_two_at_least(need);
    auto* storage = static_cast<uint8_t*>(accumulator->alloc.malloc_func(accumulator->alloc.ctx, capacity));
    if (storage == nullptr) return CLP_ERROR_INTERNAL;
    std::memcpy(storage, accumulator->data, accumulator->size);
    if (accumulator->data != accumulator->inline_storage) {
        accumulator->alloc.free_func(accumulator->alloc.ctx, accumulator->data);
    }
    accumulator->data = storage;
    accumulator->capacity = capacity;
    return CLP_ERROR_NO_ERROR;
}

} // namespace

clp_error clp_accumulator_create(clp_accumulator* accumulator, const custom_alloc* alloc) {
    if (accumulator == nullptr || alloc == nullptr || alloc->malloc_func == nullptr || alloc->free_func == nullptr) {
        return CLP_ERROR_INVALID_PARAMETER;
    }
    accumulator->alloc = *alloc;
    accumulator->data = accumulator->inline_storage;
    accumulator->capacity = clp_accumulator_inline_size;
    accumulator->size = 0;
    return CLP_ERROR_NO_ERROR;
}

clp_error clp_accumulator_destroy(clp_accumulator* accumulator) {
    if (accumulator == nullptr || accumulator->data == nullptr) return CLP_ERROR_INVALID_PARAMETER;
    if (accumulator->data != accumulator->inline_storage) {
        accumulator->alloc.free_func(accumulator->alloc.ctx, accumulator->data);
    }
    std::memset(accumulator, 0, sizeof *accumulator);
    return CLP_ERROR_NO_ERROR;
}

clp_error clp_accumulator_push(clp_accumulator* accumulator, const uint8_t* bytes, uint64_t count) {
    if (accumulator == nullptr) return CLP_ERROR_INVALID_PARAMETER;
    if (accumulator->capacity == 0) return CLP_ERROR_INTERNAL;
    if (bytes == nullptr || count == 0) return CLP_ERROR_INVALID_PARAMETER;
    if (count > accumulator->capacity - accumulator->size) {
        const clp_error grown = grow(accumulator, count);
        if (grown != CLP_ERROR_NO_ERROR) return grown;
    }
    std::memcpy(accumulator->data + accumulator->size, bytes, count);
    accumulator->size += count;
    return CLP_ERROR_NO_ERROR;
}

clp_error clp_accumulator_consume(clp_accumulator* accumulator, uint64_t count) {
    if (accumulator == nullptr || count > accumulator->size) return CLP_ERROR_INVALID_PARAMETER;
    if (count == 0) return CLP_ERROR_NO_ERROR;
    std::memmove(accumulator->data, accumulator->data + count, accumulator->size - count);
    accumulator->size -= count;
    return CLP_ERROR_NO_ERROR;
}

clp_error clp_accumulator_clear(clp_accumulator* accumulator) {
    if (accumulator == nullptr) return CLP_ERROR_INVALID_PARAMETER;
    accumulator->size = 0;
    return CLP_ERROR_NO_ERROR;
}

clp_error clp_accumulator_decode(const clp_accumulator* accumulator, const log_sink* sink, clp_packet* packet,
                                 uint64_t* out_frame_size) {
    if (accumulator == nullptr) return CLP_ERROR_INVALID_PARAMETER;
    return clp_deserialize(sink, accumulator->data, accumulator->size, packet, out_frame_size);
}

clp_error clp_accumulator_receive(clp_accumulator* accumulator, const log_sink* sink, const uint8_t* bytes,
                                  uint64_t count, clp_packet* packet, clp_packet_fn fn, void* user) {
    if (accumulator == nullptr || packet == nullptr || fn == nullptr) return CLP_ERROR_INVALID_PARAMETER;
    if (count != 0) {
        const clp_error pushed = clp_accumulator_push(accumulator, bytes, count);
        if (pushed != CLP_ERROR_NO_ERROR) return pushed;
    }
    // Delivered frames stay stored until the end, then go in one move.
    uint64_t delivered = 0;
    clp_error result = CLP_ERROR_NO_ERROR;
    for (;;) {
        uint64_t frame = 0;
        result = clp_deserialize(sink, accumulator->data + delivered, accumulator->size - delivered, packet, &frame);
        if (result != CLP_ERROR_NO_ERROR) break;
        const bool go_on = fn(packet, user);
        delivered += frame;
        if (!go_on) break;
    }
    (void)clp_accumulator_consume(accumulator, delivered);
    return result;
}
