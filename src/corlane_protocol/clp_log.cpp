#include "corlane_protocol/clp_log.h"

#include <cstdarg>
#include <cstdio>

#include "context/text.h"

const char* clp_base_name(const char* path) {
    return text_base_name(path);
}

void clp_client_log(const log_sink* sink, uint32_t level, const log_tags* tags, const log_properties* extra,
                    const char* file, const char* function, uint32_t line, const char* format, ...) {
    va_list args;
    va_start(args, format);
    log_sink_vwrite_at(sink, level, tags, extra, file != nullptr ? clp_base_name(file) : nullptr,
                       static_cast<int>(line), function, format, args);
    va_end(args);
}

void clp_report(const log_sink& sink, clp_error code, const clp_log_site& site) {
    log_tags tags;
    log_tags_create(&tags, 0, "CLP", nullptr);
    clp_client_log(&sink, LOG_LEVEL_ERROR, &tags, nullptr, site.file, site.function, site.line, "%s (%08x)",
                   clp_error_string(code), static_cast<unsigned>(code));
}
