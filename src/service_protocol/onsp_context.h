#pragma once
// The protocol context: the caller's allocator and log sink, the send buffer in which requests are built and
// framed, and the receive buffer that holds bytes of a frame not yet complete. It does no I/O: its owner feeds it
// received bytes and gives it a function that writes bytes. One thread at a time uses a context.

#include <zorva/zorva.h>

#include <cstddef>
#include <cstdint>

#include "context/log_sink.h"
#include "service_protocol/onsp_codes.h"

// Memory a caller gives for one context; it must be aligned for a pointer.
inline constexpr size_t onsp_context_size = 496;

struct onsp_buffer {
    uint8_t* bytes;
    uint64_t capacity;
};

struct onsp_context {
    custom_alloc alloc; // a copy: the caller's triple need not outlive the call that created the context
    log_sink sink;
    onsp_buffer send;
    onsp_buffer receive;
    uint64_t received; // bytes at the start of `receive` that do not yet form a whole frame
};
static_assert(sizeof(onsp_context) <= onsp_context_size);

// Lays out a context at the start of `memory` (at least onsp_context_size bytes, aligned for a pointer) and takes
// its two buffers of 4096 bytes each through `alloc`, or through the runtime heap when `alloc` is NULL. The sink
// is copied. Results: 0, with *out set to `memory`; ONSP_ERROR_INVALID_PARAMETER for a sink without a function
// (not logged, since nothing could be), a NULL `out` or `memory`, too little or misaligned memory, or a triple
// with a NULL function; ONSP_ERROR_ALLOCATION_FAILED when a buffer cannot be had, with nothing kept. *out is
// written only on success.
[[nodiscard]] onsp_error onsp_context_create(onsp_context** out, void* memory, size_t size, const custom_alloc* alloc,
                                             const log_sink* sink);

// Frees both buffers. The memory is not zeroed and the context must be created anew before it is used again.
// Results: 0; ONSP_ERROR_INVALID_PARAMETER for NULL, not logged.
onsp_error onsp_context_destroy(onsp_context* ctx);

// The runtime heap pair that stands in when the caller gives no allocator; the context argument is not read.
void* onsp_default_malloc(void* ctx, uint64_t size);
void onsp_default_free(void* ctx, void* pointer);
