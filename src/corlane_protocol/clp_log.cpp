#include "corlane_protocol/clp_log.h"

#include <cstdarg>
#include <cstdio>

namespace {
constexpr std::size_t text_size = 1025;
constexpr std::size_t file_name_size = 1024;
} // namespace

const char* clp_base_name(const char* path) {
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') base = p + 1;
    }
    return base;
}

void clp_client_log(const log_sink* sink, uint32_t level, const log_tags* tags, const log_properties* extra,
                    const char* file, const char* function, uint32_t line, const char* format, ...) {
    if (sink == nullptr || sink->fn == nullptr) return;
    char text[text_size];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    log_properties properties{};
    char file_name[file_name_size];
    if (file != nullptr) {
        std::snprintf(file_name, sizeof file_name, "%s(%i)", clp_base_name(file), static_cast<int>(line));
        properties.pair[properties.count++] = {"FileName", file_name};
    }
    if (function != nullptr) properties.pair[properties.count++] = {"Function", function};
    if (extra != nullptr) {
        for (uint32_t i = 0; i < extra->count && i < log_properties_max && properties.count < log_properties_max; ++i) {
            properties.pair[properties.count++] = extra->pair[i];
        }
    }
    const log_tags no_tags{};
    log_sink_write(*sink, level, text, tags != nullptr ? *tags : no_tags, &properties);
}

void clp_report(const log_sink& sink, clp_error code, const clp_log_site& site) {
    log_tags tags;
    log_tags_create(&tags, 0, "CLP", nullptr);
    clp_client_log(&sink, LOG_LEVEL_ERROR, &tags, nullptr, site.file, site.function, site.line, "%s (%08x)",
                   clp_error_string(code), static_cast<unsigned>(code));
}
