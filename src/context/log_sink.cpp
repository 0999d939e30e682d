#include "context/log_sink.h"

#include <cstdarg>
#include <cstdio>

namespace {
// One line of text, and a "file(line)" property, each cut to fit.
constexpr std::size_t text_bytes = 1025;
constexpr std::size_t file_property_bytes = 1024;
} // namespace

log_tags* log_tags_create(log_tags* out, int /*ignored*/, const char* tag, ...) {
    *out = {};
    va_list args;
    va_start(args, tag);
    for (const char* next = tag; next != nullptr && out->count < log_tags_max; next = va_arg(args, const char*)) {
        out->tag[out->count++] = next;
    }
    va_end(args);
    return out;
}

void log_sink_write(const log_sink& sink, uint32_t level, const char* text, const log_tags& tags,
                    const log_properties* properties) {
    if (sink.fn != nullptr) sink.fn(level, sink.user, sink.source_tag, text, tags, properties);
}

void log_sink_vwrite_at(const log_sink* sink, uint32_t level, const log_tags* tags, const log_properties* extra,
                        const char* file, int line, const char* function, const char* format, va_list args) {
    if (sink == nullptr || sink->fn == nullptr) return;
    char text[text_bytes];
    std::vsnprintf(text, sizeof text, format, args);

    log_properties all{};
    char file_and_line[file_property_bytes];
    if (file != nullptr) {
        std::snprintf(file_and_line, sizeof file_and_line, "%s(%i)", file, line);
        all.pair[all.count++] = {"FileName", file_and_line};
    }
    if (function != nullptr) all.pair[all.count++] = {"Function", function};
    if (extra != nullptr) {
        for (uint32_t i = 0; i < extra->count && all.count < log_properties_max; ++i) {
            all.pair[all.count++] = extra->pair[i];
        }
    }
    const log_tags no_tags{};
    sink->fn(level, sink->user, sink->source_tag, text, tags != nullptr ? *tags : no_tags, &all);
}
