#pragma once
// Checks on the caller memory that transport objects are built in.

#include <cstdint>

template <typename T>
[[nodiscard]] bool is_aligned_for(const void* memory) {
    return reinterpret_cast<uintptr_t>(memory) % alignof(T) == 0;
}
