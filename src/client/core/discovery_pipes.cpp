// The two pipe sources of discovery: the pipes that legacy trackers announce under a prefix, and the query pipe
// through which an older tracker service names its trackers.

#include <cstdint>
#include <cstring>

#include "client/core/discovery.h"
#include "client/core/discovery_urls.h"
#include "corlane_protocol/clp_cursor.h"
#include "platform/pipe.h"

namespace {

constexpr const char* tracker_pipe_prefix = "ZORVA-";
constexpr const char* legacy_pipe_scheme = "zorva-ztp://";

constexpr const char* query_pipe_name = "ZOVazarozIDEZ";
constexpr uint32_t query_request = 1;
constexpr uint32_t query_reply_mark = 1;
constexpr uint32_t query_timeout_ms = 1000;
constexpr uint32_t query_reply_capacity = 4096;
constexpr uint64_t query_header_bytes = 8;
constexpr uint64_t query_name_field_bytes = 512;
// What fits in the reply buffer after its header.
constexpr uint32_t query_names_max = (query_reply_capacity - query_header_bytes) / query_name_field_bytes;

struct prefixed_listing {
    discovery_filter* filter;
    bool too_long;
};

bool each_tracker_pipe(const char* name, void* user) {
    auto* state = static_cast<prefixed_listing*>(user);
    const char* rest = discovery_after_prefix(name, tracker_pipe_prefix);
    if (rest == nullptr) return true;
    char url[discovery_pipe_url_bytes];
    if (!discovery_url_compose(url, legacy_pipe_scheme, rest, std::strlen(rest))) {
        state->too_long = true;
        return false;
    }
    discovery_url_filter(url, state->filter);
    return true;
}

} // namespace

discovery_error enumerate_ZORVAprefixed_pipe_urls(const discovery_logger* logger, discovery_filter* filter) {
    prefixed_listing state{filter, false};
    const plat_status status = plat_pipe_list(each_tracker_pipe, &state);
    // A system that cannot list pipes simply has none to show.
    if (status == PLAT_NOT_FOUND || (status == PLAT_OK && !state.too_long)) return DISCOVERY_ERROR_NO_ERROR;
    return static_cast<discovery_error>(DISCOVERY_REPORT(logger, DISCOVERY_ERROR_INTERNAL));
}

discovery_error enumerate_ZOVazarozIDEZ_urls(const discovery_logger* logger, discovery_filter* filter) {
    const uint8_t request[4] = {query_request, 0, 0, 0};
    alignas(8) uint8_t reply[query_reply_capacity];
    uint32_t reply_size = 0;
    if (plat_pipe_call(query_pipe_name, request, sizeof request, reply, sizeof reply, &reply_size, query_timeout_ms) !=
        PLAT_OK) {
        return DISCOVERY_ERROR_NO_ERROR; // no service, a busy one, or one that says too much: nothing found
    }
    const clp_cursor cursor(reply, reply_size);
    uint32_t mark = 0;
    if (!cursor.u32_at(0, mark) || mark != query_reply_mark) return DISCOVERY_ERROR_NO_ERROR;
    // The count is checked before any size is computed from it, so that no count can make a short reply pass.
    uint32_t count = 0;
    if (!cursor.u32_at(4, count) || count > query_names_max ||
        reply_size != query_header_bytes + query_name_field_bytes * count) {
        return static_cast<discovery_error>(DISCOVERY_REPORT(logger, DISCOVERY_ERROR_INTERNAL));
    }
    for (uint32_t i = 0; i < count; ++i) {
        clp_cursor field;
        const char* name = nullptr;
        uint64_t length = 0;
        char url[discovery_short_url_bytes];
        // A field without its NUL is a name too long for any URL.
        if (!cursor.window(query_header_bytes + query_name_field_bytes * i, query_name_field_bytes, field) ||
            !field.text_at(0, name, length) || !discovery_url_compose(url, legacy_pipe_scheme, name, length)) {
            return static_cast<discovery_error>(DISCOVERY_REPORT(logger, DISCOVERY_ERROR_INTERNAL));
        }
        discovery_url_filter(url, filter);
    }
    return DISCOVERY_ERROR_NO_ERROR;
}
