#include "service_protocol/onsp_context.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "service_protocol/onsp_buffers.h"
#include "service_protocol/onsp_log.h"

namespace {
constexpr uint64_t initial_buffer_size = 4096;
constexpr const char* create_name = "onsp_context_create";
} // namespace

void* onsp_default_malloc(void* /*ctx*/, uint64_t size) {
    return size <= SIZE_MAX ? std::malloc(static_cast<size_t>(size)) : nullptr;
}

void onsp_default_free(void* /*ctx*/, void* pointer) {
    std::free(pointer);
}

bool onsp_buffer_reserve(const custom_alloc& alloc, onsp_buffer& buffer, uint64_t needed, uint64_t keep) {
    if (needed <= buffer.capacity) return true;
    const uint64_t capacity = buffer.capacity * 2 > needed ? buffer.capacity * 2 : needed;
    auto* bytes = static_cast<uint8_t*>(alloc.malloc_func(alloc.ctx, capacity));
    if (bytes == nullptr) return false;
    if (keep > 0) std::memcpy(bytes, buffer.bytes, static_cast<size_t>(keep));
    alloc.free_func(alloc.ctx, buffer.bytes);
    buffer = {bytes, capacity};
    return true;
}

void onsp_buffer_free(const custom_alloc& alloc, onsp_buffer& buffer) {
    if (buffer.bytes != nullptr) alloc.free_func(alloc.ctx, buffer.bytes);
    buffer = {};
}

onsp_error onsp_context_create(onsp_context** out, void* memory, size_t size, const custom_alloc* alloc,
                               const log_sink* sink) {
    if (sink == nullptr || sink->fn == nullptr) return ONSP_ERROR_INVALID_PARAMETER;
    const bool memory_fits = memory != nullptr && size >= onsp_context_size &&
                             reinterpret_cast<uintptr_t>(memory) % alignof(onsp_context) == 0;
    const bool alloc_complete = alloc == nullptr || (alloc->malloc_func != nullptr && alloc->free_func != nullptr);
    if (out == nullptr || !memory_fits || !alloc_complete) {
        ONSP_LOG_ERROR(*sink, ONSP_ERROR_INVALID_PARAMETER, create_name);
        return ONSP_ERROR_INVALID_PARAMETER;
    }

    std::memset(memory, 0, onsp_context_size);
    auto* ctx = new (memory) onsp_context{};
    ctx->alloc = alloc != nullptr ? *alloc : custom_alloc{nullptr, &onsp_default_malloc, &onsp_default_free};
    ctx->sink = *sink;
    if (!onsp_buffer_reserve(ctx->alloc, ctx->send, initial_buffer_size, 0) ||
        !onsp_buffer_reserve(ctx->alloc, ctx->receive, initial_buffer_size, 0)) {
        onsp_buffer_free(ctx->alloc, ctx->send);
        ONSP_LOG_ERROR(*sink, ONSP_ERROR_ALLOCATION_FAILED, create_name);
        return ONSP_ERROR_ALLOCATION_FAILED;
    }
    *out = ctx;
    return ONSP_ERROR_NO_ERROR;
}

onsp_error onsp_context_destroy(onsp_context* ctx) {
    if (ctx == nullptr) return ONSP_ERROR_INVALID_PARAMETER;
    onsp_buffer_free(ctx->alloc, ctx->send);
    onsp_buffer_free(ctx->alloc, ctx->receive);
    ctx->received = 0;
    return ONSP_ERROR_NO_ERROR;
}
