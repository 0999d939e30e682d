#include "client/core/service_pipes.h"

#include <cstring>

#include "client/core/discovery_urls.h"
#include "corlane_protocol/clp_log.h"
#include "platform/pipe.h"

namespace {

constexpr const char* service_pipe_prefix = "ZORVACLP-";
constexpr const char* service_scheme = "zorva-clp://";

struct listing {
    zorva_url_receiver_t receiver;
    void* user;
    bool too_long;
};

bool each_pipe(const char* name, void* user) {
    auto* state = static_cast<listing*>(user);
    const char* rest = discovery_after_prefix(name, service_pipe_prefix);
    if (rest == nullptr) return true;
    char url[discovery_pipe_url_bytes];
    if (!discovery_url_compose(url, service_scheme, rest, std::strlen(rest))) {
        state->too_long = true;
        return false;
    }
    state->receiver(url, state->user);
    return true;
}

log_sink with_source_tag(const log_sink* log, const char* source_tag) {
    log_sink tagged = log != nullptr ? *log : log_sink{};
    tagged.source_tag = source_tag;
    return tagged;
}

} // namespace

clp_error platform_enumerate_devices(const log_sink* log, zorva_url_receiver_t receiver, void* user) {
    listing state{receiver, user, false};
    const plat_status status = plat_pipe_list(each_pipe, &state);
    if (status == PLAT_NOT_FOUND || (status == PLAT_OK && !state.too_long)) return CLP_ERROR_NO_ERROR;
    clp_report(with_source_tag(log, "clp"), CLP_ERROR_INTERNAL, CLP_LOG_SITE(__func__));
    return CLP_ERROR_INTERNAL;
}

clp_error clp_client_enumerate_devices(const log_sink* log, zorva_url_receiver_t receiver, void* user) {
    const clp_error result = platform_enumerate_devices(log, receiver, user);
    if (result != CLP_ERROR_NO_ERROR) {
        // This level names the listing's own code, under a tag of its own.
        const log_sink sink = with_source_tag(log, "clp-client");
        log_tags tags;
        log_tags_create(&tags, 0, "clp-client", nullptr);
        clp_client_log(&sink, LOG_LEVEL_ERROR, &tags, nullptr, __FILE__, __func__, __LINE__, "%s (%08x)",
                       clp_error_string(result), static_cast<unsigned>(result));
    }
    return result;
}
