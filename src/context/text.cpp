#include "context/text.h"

#include <cstring>

std::size_t text_copy(std::span<char> out, const char* source) {
    if (out.empty()) return 0;
    const std::size_t length = source != nullptr ? strnlen(source, out.size() - 1) : 0;
    if (length != 0) std::memcpy(out.data(), source, length);
    out[length] = '\0';
    return length;
}

const char* text_base_name(const char* path) {
    if (path == nullptr) return "";
    const char* base = path;
    for (const char* at = path; *at != '\0'; ++at) {
        if (*at == '/' || *at == '\\') base = at + 1;
    }
    return base;
}
