/*
 * Cuts the input to the longest reply, reads it with discovery_query_reply_read and derives the
 * result that must follow from the same bytes. The mark is judged first, then size against count,
 * then the names one by one. Each stage relies on the earlier ones, since url_of_field does no
 * bounds check of its own.
 */
#include "discovery_reply_check.h"

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "client/core/discovery_urls.h"

namespace {

constexpr std::size_t header_bytes = 8;
constexpr std::size_t field_bytes = 512;
constexpr std::size_t names_max = 7;

void collect(const char* url, void* user) {
    static_cast<std::vector<std::string>*>(user)->emplace_back(url);
}

uint32_t u32_at(const uint8_t* data, std::size_t offset) {
    uint32_t value = 0;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

// The URL that name field `i` stands for; empty when its name has no NUL in the field.
std::string url_of_field(const uint8_t* data, std::size_t i) {
    const auto* field = reinterpret_cast<const char*>(data + header_bytes + field_bytes * i);
    const std::size_t length = strnlen(field, field_bytes);
    if (length == field_bytes) return {};
    return std::string(discovery_legacy_pipe_scheme) + std::string(field, length);
}

} // namespace

const char* discovery_reply_check(const uint8_t* data, size_t size) {
    const std::size_t kept = size < discovery_query_reply_bytes ? size : discovery_query_reply_bytes;
    std::vector<std::string> urls;
    const discovery_reply_result result = discovery_query_reply_read({data, kept}, collect, &urls);
    if (kept < 4 || u32_at(data, 0) != 1) {
        if (result != DISCOVERY_REPLY_FOREIGN) return "a reply without its mark was read";
        return urls.empty() ? nullptr : "a reply without its mark gave URLs";
    }
    if (result == DISCOVERY_REPLY_FOREIGN) return "a reply with its mark was taken for another";
    // The length test comes first, so the count at offset 4 is read only when it is there. A count
    // of 2 needs exactly 8 + 2 * 512 = 1032 bytes.
    const bool sized =
        kept >= header_bytes && u32_at(data, 4) <= names_max && kept == header_bytes + field_bytes * u32_at(data, 4);
    if (!sized) {
        if (result != DISCOVERY_REPLY_MALFORMED) return "a reply whose size and count disagree was read";
        return urls.empty() ? nullptr : "a reply whose size and count disagree gave URLs";
    }
    const std::size_t count = u32_at(data, 4);
    // Must come before the loop: with more URLs than names, url_of_field would read behind the
    // last field.
    if (urls.size() > count) return "more URLs than names";
    for (std::size_t i = 0; i < urls.size(); ++i) {
        if (urls[i] != url_of_field(data, i)) return "a URL is not its field's name";
        if (urls[i].size() >= discovery_short_url_bytes) return "a URL reaches its limit";
    }
    if (result == DISCOVERY_REPLY_NAMES) return urls.size() == count ? nullptr : "a name was left out";
    // Reading stops at the first name that makes no URL, and only there.
    if (urls.size() == count) return "a reply was refused after all its names";
    // Fewer URLs than names remain possible here, so this field still lies inside the reply. An
    // empty result means the field has no NUL, which is a valid reason to stop, as is a URL that
    // reaches the limit.
    const std::string next = url_of_field(data, urls.size());
    if (!next.empty() && next.size() < discovery_short_url_bytes) return "a sound name stopped the reading";
    return nullptr;
}
