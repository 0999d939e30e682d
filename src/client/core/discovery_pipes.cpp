// The two pipe sources of discovery: the pipes that legacy trackers announce under a prefix, and the query pipe
// through which an older tracker service names its trackers.

#include <cstdint>
#include <cstring>

#include "client/core/discovery.h"
#include "client/core/discovery_urls.h"
#include "platform/pipe.h"

namespace {

constexpr const char* tracker_pipe_prefix = "ZORVA-";

constexpr const char* query_pipe_name = "ZOVazarozIDEZ";
constexpr uint32_t query_request = 1;
constexpr uint32_t query_timeout_ms = 1000;

struct prefixed_listing {
    discovery_filter* filter;
    bool too_long;
};

bool each_tracker_pipe(const char* name, void* user) {
    auto* state = static_cast<prefixed_listing*>(user);
    const char* rest = discovery_after_prefix(name, tracker_pipe_prefix);
    if (rest == nullptr) return true;
    char url[discovery_pipe_url_bytes];
    if (!discovery_url_compose(url, discovery_legacy_pipe_scheme, rest, std::strlen(rest))) {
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
    alignas(8) uint8_t reply[discovery_query_reply_bytes];
    uint32_t reply_size = 0;
    if (plat_pipe_call(query_pipe_name, request, sizeof request, reply, sizeof reply, &reply_size, query_timeout_ms) !=
        PLAT_OK) {
        return DISCOVERY_ERROR_NO_ERROR; // no service, a busy one, or one that says too much: nothing found
    }
    auto pass_on = [](const char* url, void* user) { discovery_url_filter(url, static_cast<discovery_filter*>(user)); };
    if (discovery_query_reply_read({reply, reply_size}, pass_on, filter) == DISCOVERY_REPLY_MALFORMED) {
        return static_cast<discovery_error>(DISCOVERY_REPORT(logger, DISCOVERY_ERROR_INTERNAL));
    }
    return DISCOVERY_ERROR_NO_ERROR;
}
