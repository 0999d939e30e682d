/*
 * Formats a log line into stack buffers and passes it to the sink with a tag and two properties.
 */
#include "service_protocol/onsp_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "context/text.h"

namespace {
constexpr size_t text_capacity = 1025;
constexpr size_t file_name_capacity = 288;
} // namespace

void onsp_log(const log_sink& sink, uint32_t level, const char* file, int line, const char* function,
              const char* format, ...) {
    // Leaves before any formatting when nobody listens.
    if (sink.fn == nullptr) return;
    char text[text_capacity];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    char file_name[file_name_capacity];
    // Yields the base name and line, such as "a.cpp(12)"; the buffer is valid only during this
    // call.
    std::snprintf(file_name, sizeof file_name, "%s(%i)", text_base_name(file), line);

    log_tags tags{};
    log_tags_create(&tags, 0, "ONSP", nullptr);
    log_properties properties{};
    properties.pair[properties.count++] = {"FileName", file_name};
    properties.pair[properties.count++] = {"Function", function};
    log_sink_write(sink, level, text, tags, &properties);
}
