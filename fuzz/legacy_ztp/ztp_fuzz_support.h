#pragma once
// What the tracker protocol's fuzz cases share: a bounded allocator and reads that make every delivered byte count.

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace ztp_fuzz {

// Large enough for every frame a case builds, small enough that a claimed gigabyte payload is refused.
inline constexpr uint64_t most_bytes = 1 << 20;

inline void* allocate(void* /*ctx*/, uint64_t size) {
    return size <= most_bytes ? std::malloc(size) : nullptr;
}
inline void release(void* /*ctx*/, void* pointer) {
    std::free(pointer);
}

// Reads every byte, so that the sanitizers see a reference that reaches outside what it was given.
inline void touch(const void* data, uint64_t size) {
    static volatile uint64_t sink;
    const auto* bytes = static_cast<const uint8_t*>(data);
    uint64_t sum = 0;
    for (uint64_t i = 0; i < size; ++i) sum += bytes[i];
    sink = sink + sum;
}

inline void touch_text(const char* text) {
    if (text != nullptr) touch(text, std::strlen(text) + 1);
}

} // namespace ztp_fuzz
