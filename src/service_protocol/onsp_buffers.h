#pragma once
// Growth of the context's two buffers, shared by the parser and the request builders.

#include <cstdint>

#include "service_protocol/onsp_context.h"

// Makes `buffer` hold at least `needed` bytes, keeping its first `keep` bytes. A new block has twice the old
// capacity, or `needed` when that is more, so that steady traffic stops allocating. False, with the buffer
// unchanged, when the allocator gives nothing.
[[nodiscard]] bool onsp_buffer_reserve(const custom_alloc& alloc, onsp_buffer& buffer, uint64_t needed, uint64_t keep);

void onsp_buffer_free(const custom_alloc& alloc, onsp_buffer& buffer);
