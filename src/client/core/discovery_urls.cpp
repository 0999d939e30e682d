#include "client/core/discovery_urls.h"

#include <cstring>

#include "corlane_protocol/clp_cursor.h"

namespace {

constexpr uint32_t query_reply_mark = 1;
constexpr uint64_t query_header_bytes = 8;
constexpr uint64_t query_name_field_bytes = 512;
// What fits in the reply buffer after its header.
constexpr uint32_t query_names_max = (discovery_query_reply_bytes - query_header_bytes) / query_name_field_bytes;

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

discovery_reply_result discovery_query_reply_read(std::span<const uint8_t> reply,
                                                  void (*fn)(const char* url, void* user), void* user) {
    const clp_cursor cursor(reply.data(), reply.size());
    uint32_t mark = 0;
    if (!cursor.u32_at(0, mark) || mark != query_reply_mark) return DISCOVERY_REPLY_FOREIGN;
    // The count is checked before any size is computed from it, so that no count can make a short reply pass.
    uint32_t count = 0;
    if (!cursor.u32_at(4, count) || count > query_names_max ||
        reply.size() != query_header_bytes + query_name_field_bytes * count) {
        return DISCOVERY_REPLY_MALFORMED;
    }
    for (uint32_t i = 0; i < count; ++i) {
        clp_cursor field;
        const char* name = nullptr;
        uint64_t length = 0;
        char url[discovery_short_url_bytes];
        // A field without its NUL is a name too long for any URL.
        if (!cursor.window(query_header_bytes + query_name_field_bytes * i, query_name_field_bytes, field) ||
            !field.text_at(0, name, length) ||
            !discovery_url_compose(url, discovery_legacy_pipe_scheme, name, length)) {
            return DISCOVERY_REPLY_MALFORMED;
        }
        fn(url, user);
    }
    return DISCOVERY_REPLY_NAMES;
}
