#include "corlane_ipc_service/clis_log.h"

#include <cstdarg>
#include <cstdio>

#include "context/codes.h"
#include "platform/thread.h"

namespace {

constexpr int message_bytes = 512;
constexpr int line_bytes = 1024;

constexpr code_entry clis_error_names[] = {
    {CLIS_ERROR_NO_ERROR, "CLIS_ERROR_NO_ERROR", ""},
    {CLIS_ERROR_INVALID_PARAMETER, "CLIS_ERROR_INVALID_PARAMETER", ""},
    {CLIS_ERROR_ALLOCATION_FAILED, "CLIS_ERROR_ALLOCATION_FAILED", ""},
    {CLIS_ERROR_INTERNAL, "CLIS_ERROR_INTERNAL", ""},
};
constexpr code_family clis_errors{clis_error_names, "Undefined clis error (0x%x)."};

const char* base_name(const char* path) {
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at) {
        if (*at == '\\' || *at == '/') {
            name = at + 1;
        }
    }
    return name;
}

void send_with_prefix(const clis_log_sink* sink, uint32_t level, const char* category, const char* text) {
    char line[line_bytes];
    // Longer lines are cut, as intended.
    if (std::snprintf(line, sizeof line, "[%s] [ThreadID=%llx] %s", category,
                      static_cast<unsigned long long>(plat_current_thread_id()), text) < 0) {
        return;
    }
    sink->fn(sink->user, level, line);
}

} // namespace

const char* clis_error_string(uint32_t code) {
    return code_name(clis_errors, code);
}

void clis_log(const clis_log_sink* sink, uint32_t level, const char* category, const char* file, const char* function,
              int line, const char* format, ...) {
    if (sink == nullptr || sink->fn == nullptr || file == nullptr || function == nullptr) {
        return;
    }
    char message[message_bytes];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof message, format, arguments);
    va_end(arguments);
    char located[line_bytes];
    if (std::snprintf(located, sizeof located, "%s(%d): \"%s\" in function \"%s\"", base_name(file), line, message,
                      function) < 0) {
        return;
    }
    send_with_prefix(sink, level, category != nullptr ? category : "", located);
}

uint32_t clis_sink_level(uint32_t level) {
    switch (level) {
    case LOG_LEVEL_ERROR:
    case LOG_LEVEL_WARNING:
    case LOG_LEVEL_INFORMATION:
    case LOG_LEVEL_DEBUG: return level;
    case LOG_LEVEL_TRACE: return LOG_LEVEL_DEBUG;
    default: return LOG_LEVEL_ERROR;
    }
}

void clis_clp_log_callback(uint32_t level, void* user, const char* /*source_tag*/, const char* text, log_tags /*tags*/,
                           const log_properties* /*properties*/) {
    const auto* sink = static_cast<const clis_log_sink*>(user);
    if (sink != nullptr && sink->fn != nullptr && text != nullptr) {
        send_with_prefix(sink, clis_sink_level(level), "CLP", text);
    }
}

void clis_platmod_log_callback(uint32_t level, const char* text, void* user) {
    const auto* sink = static_cast<const clis_log_sink*>(user);
    if (sink != nullptr && sink->fn != nullptr && text != nullptr) {
        send_with_prefix(sink, clis_sink_level(level), "PLATMOD", text);
    }
}

log_sink clis_structured_sink(const clis_log_sink* target, const char* source_tag) {
    return {&clis_clp_log_callback, 0, source_tag, const_cast<clis_log_sink*>(target)};
}
