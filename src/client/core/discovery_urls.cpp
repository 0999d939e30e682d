#include "client/core/discovery_urls.h"

#include <cstring>

namespace {
char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
} // namespace

const char* discovery_after_prefix(const char* name, const char* prefix) {
    for (; *prefix != '\0'; ++prefix, ++name) {
        if (ascii_lower(*name) != ascii_lower(*prefix)) return nullptr; // also at the end of `name`
    }
    return name;
}

bool discovery_url_compose(std::span<char> out, const char* scheme, const char* rest, std::size_t length) {
    const std::size_t scheme_length = std::strlen(scheme);
    if (out.empty() || length > out.size() - 1 || scheme_length > out.size() - 1 - length) return false;
    std::memcpy(out.data(), scheme, scheme_length);
    std::memcpy(out.data() + scheme_length, rest, length);
    out[scheme_length + length] = '\0';
    return true;
}
