#include "client/core/discovery.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "client/core/service_pipes.h"
#include "context/codes.h"
#include "context/log_line.h"
#include "context/text.h"

namespace {

constexpr int discovery_log_bytes = 256;
constexpr int code_name_bytes = 64;
constexpr char legacy_pipe_scheme[] = "zorva-ztp://";
// Service and legacy URLs name the same device when they agree after their schemes, which have this length.
constexpr std::size_t scheme_length = sizeof legacy_pipe_scheme - 1;

constexpr code_entry discovery_error_entries[] = {
    {DISCOVERY_ERROR_NO_ERROR, "DISCOVERY_ERROR_NO_ERROR", nullptr},
    {DISCOVERY_ERROR_INTERNAL, "DISCOVERY_ERROR_INTERNAL", nullptr},
};
constexpr code_family discovery_error_family = {discovery_error_entries, "Undefined zorva error (0x%x)."};

void log_through_api(void* context, uint32_t level, const char* text) {
    api_discovery_log_func(static_cast<zorva_api_t*>(context), level, text);
}

struct service_match {
    const char* candidate;
    bool found;
};

void compare_service_url(const char* service_url, void* user) {
    auto* match = static_cast<service_match*>(user);
    if (std::strlen(service_url) >= scheme_length &&
        std::strcmp(service_url + scheme_length, match->candidate + scheme_length) == 0) {
        match->found = true;
    }
}

} // namespace

discovery_filter discovery_filter_make(zorva_api_t* api, zorva_url_receiver_t receiver, void* user,
                                       uint32_t source_mask) {
    return {api, log_sink{api_log_sink, 0, "OCL", api}, receiver, user, source_mask};
}

discovery_logger discovery_logger_make(zorva_api_t* api) {
    return {api, log_through_api};
}

void discovery_log(const discovery_logger* logger, uint32_t level, const char* format, ...) {
    if (logger == nullptr || logger->fn == nullptr) return;
    char text[discovery_log_bytes];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    logger->fn(logger->context, level, text);
}

uint32_t discovery_report_error(const discovery_logger* logger, uint32_t code, const char* file, const char* function,
                                int32_t line) {
    if (code == DISCOVERY_ERROR_NO_ERROR) return code;
    char unlisted[code_name_bytes];
    const code_entry* entry = code_find(discovery_error_family, code);
    if (entry == nullptr) std::snprintf(unlisted, sizeof unlisted, discovery_error_family.undefined_format, code);
    discovery_log(logger, LOG_LEVEL_ERROR, "%s(%i): error \"%s\" (%08x) in function \"%s\"", text_base_name(file), line,
                  entry != nullptr ? entry->name : unlisted, code, function);
    return code;
}

discovery_error discovery_enumerate_devices(zorva_api_t* api, discovery_filter* filter, uint32_t source_mask) {
    const callback_guard receiving(api);
    const discovery_logger logger = discovery_logger_make(api);
    discovery_error result = DISCOVERY_ERROR_NO_ERROR;
    if ((source_mask & ZORVA_DISCOVERY_PREFIXED_PIPES) != 0) {
        result = enumerate_ZORVAprefixed_pipe_urls(&logger, filter);
        if (result != DISCOVERY_ERROR_NO_ERROR) return static_cast<discovery_error>(DISCOVERY_REPORT(&logger, result));
    }
    if ((source_mask & ZORVA_DISCOVERY_QUERY_PIPE_AND_FIXED_HOST) != 0) {
        result = enumerate_ZOVazarozIDEZ_urls(&logger, filter);
        if (result != DISCOVERY_ERROR_NO_ERROR) return static_cast<discovery_error>(DISCOVERY_REPORT(&logger, result));
    }
    result = enumerate_local_tcp_urls(&logger, filter, source_mask);
    return static_cast<discovery_error>(DISCOVERY_REPORT(&logger, result));
}

void discovery_url_filter(const char* url, discovery_filter* filter) {
    if (std::strncmp(url, legacy_pipe_scheme, scheme_length) == 0) {
        service_match match{url, false};
        // A failed listing only means that nothing is known to offer the tracker already.
        (void)clp_client_enumerate_devices(&filter->sink, compare_service_url, &match);
        if (match.found) return;
    }
    filter->receiver(url, filter->user);
}
