#include "context/log_sink.h"

#include <cstdarg>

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
