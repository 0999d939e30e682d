#include "support/counting_allocator.h"

#include <cstdlib>
#include <cstring>

namespace {
// Each block carries its size in front, so that live bytes can be counted on release.
constexpr std::size_t header_bytes = 16;
} // namespace

void* counting_allocator::allocate(void* ctx, uint64_t size) {
    auto* self = static_cast<counting_allocator*>(ctx);
    const uint64_t request = ++self->requests_;
    const uint64_t at = self->fail_at_;
    const uint64_t from = self->fail_from_;
    if ((at != 0 && request == at) || (from != 0 && request >= from)) {
        ++self->failures_;
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(header_bytes + size));
    if (block == nullptr) return nullptr;
    std::memcpy(block, &size, sizeof size);
    // Fresh memory is never zero here, so code that forgets to initialise shows it.
    std::memset(block + header_bytes, 0xA5, size);
    ++self->live_blocks_;
    self->live_bytes_ += static_cast<int64_t>(size);
    return block + header_bytes;
}

void counting_allocator::release(void* ctx, void* pointer) {
    if (pointer == nullptr) return;
    auto* self = static_cast<counting_allocator*>(ctx);
    unsigned char* block = static_cast<unsigned char*>(pointer) - header_bytes;
    uint64_t size = 0;
    std::memcpy(&size, block, sizeof size);
    --self->live_blocks_;
    self->live_bytes_ -= static_cast<int64_t>(size);
    std::free(block);
}
