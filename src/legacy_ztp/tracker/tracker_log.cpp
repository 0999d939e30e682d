#include "legacy_ztp/tracker/tracker_log.h"

#include <cstdarg>
#include <cstdio>

#include "context/codes.h"
#include "context/text.h"
#include "legacy_ztp/tracker/tracker.h"
#include "legacy_ztp/tracker/tracker_object.h"

namespace {

constexpr code_entry tracker_errors[] = {
    {TRACKER_ERROR_NO_ERROR, "TRACKER_ERROR_NO_ERROR", nullptr},
    {TRACKER_ERROR_INTERNAL, "TRACKER_ERROR_INTERNAL", nullptr},
    {TRACKER_ERROR_NOT_SUPPORTED, "TRACKER_ERROR_NOT_SUPPORTED", nullptr},
    {TRACKER_ERROR_INVALID_PARAMETER, "TRACKER_ERROR_INVALID_PARAMETER", nullptr},
    {TRACKER_ERROR_CONNECTION_FAILED, "TRACKER_ERROR_CONNECTION_FAILED", nullptr},
    {TRACKER_ERROR_BUFFER_TOO_SMALL, "TRACKER_ERROR_BUFFER_TOO_SMALL", nullptr},
    {TRACKER_ERROR_ALLOCATION_FAILED, "TRACKER_ERROR_ALLOCATION_FAILED", nullptr},
    {TRACKER_ERROR_OPERATION_FAILED, "TRACKER_ERROR_OPERATION_FAILED", nullptr},
    {TRACKER_ERROR_FIRMWARE_NO_RESPONSE, "TRACKER_ERROR_FIRMWARE_NO_RESPONSE", nullptr},
    {TRACKER_ERROR_BAD_STATE, "TRACKER_ERROR_BAD_STATE", nullptr},
    {TRACKER_ERROR_TOO_MANY_SUBSCRIBERS, "TRACKER_ERROR_TOO_MANY_SUBSCRIBERS", nullptr},
};

constexpr code_family tracker_error_family{tracker_errors, "Undefined tracker error (0x%x)."};

constexpr std::size_t report_bytes = 512;

} // namespace

const char* tracker_error_string(uint32_t code) {
    return code_name(tracker_error_family, code);
}

void tracker_log(const log_sink* sink, uint32_t level, const log_tags* tags, const log_properties* properties,
                 const char* file, const char* function, int32_t line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_sink_vwrite_at(sink, level, tags, properties, file, line, function, format, args);
    va_end(args);
}

tracker_error tracker_log_error(const log_sink* sink, uint32_t code, const char* file, const char* function,
                                int32_t line) {
    if (code == TRACKER_ERROR_NO_ERROR) return TRACKER_ERROR_NO_ERROR;
    const char* base = text_base_name(file);
    char report[report_bytes];
    std::snprintf(report, sizeof report, "%s in %s(%d), %s", tracker_error_string(code), base, line,
                  function != nullptr ? function : "");
    log_tags tags{};
    log_tags_create(&tags, 0, "tracker", nullptr);
    tracker_log(sink, LOG_LEVEL_ERROR, &tags, nullptr, base, function, line, "%s (%08x)", report, code);
    return static_cast<tracker_error>(code);
}

void tracker_ztp_log_hook(void* user, uint32_t level, const char* text) {
    const auto* tracker = static_cast<const tracker_t*>(user);
    if (tracker == nullptr || tracker->log.fn == nullptr) return;
    log_tags tags{};
    log_tags_create(&tags, 0, "ztp", nullptr);
    const uint32_t passed = level <= LOG_LEVEL_TRACE ? level : LOG_LEVEL_ERROR;
    tracker->log.fn(passed, tracker->log.user, tracker->log.source_tag, text, tags, nullptr);
}

void copy_string(char* destination, const char* source, uint64_t n) {
    if (destination == nullptr || n == 0) return;
    text_copy({destination, static_cast<std::size_t>(n)}, source);
}
