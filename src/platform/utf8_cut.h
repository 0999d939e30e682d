#pragma once
// For the back ends only: names the system hands over as UTF-8 are cut to the caller's buffer here.

#include <cstddef>
#include <cstring>

// Copies `length` bytes of UTF-8 text, cut where it must be at the start of a character, and terminates it.
inline std::size_t copy_cut(const char* text, std::size_t length, char* out, std::size_t capacity) {
    if (capacity == 0) return 0;
    std::size_t keep = length < capacity ? length : capacity - 1;
    // Continuation bytes are 10xxxxxx: never end the copy just before one.
    if (keep < length) {
        while (keep > 0 && (static_cast<unsigned char>(text[keep]) & 0xC0) == 0x80) --keep;
    }
    std::memcpy(out, text, keep);
    out[keep] = '\0';
    return keep;
}
