#pragma once
// The structured log sink through which every module below the API writes its lines.

#include <cstdarg>
#include <cstdint>

enum log_level : uint32_t {
    LOG_LEVEL_ERROR = 0,
    LOG_LEVEL_WARNING = 1,
    LOG_LEVEL_INFORMATION = 2,
    LOG_LEVEL_DEBUG = 3,
    LOG_LEVEL_TRACE = 4,
};

inline constexpr uint32_t log_tags_max = 5;
inline constexpr uint32_t log_properties_max = 32;

struct log_tags {
    uint32_t count;
    const char* tag[log_tags_max];
};

struct log_property {
    const char* key;
    const char* value;
};

struct log_properties {
    uint32_t count;
    log_property pair[log_properties_max];
};

using log_sink_fn = void (*)(uint32_t level, void* user, const char* source_tag, const char* text, log_tags tags,
                             const log_properties* properties);

// Passed by pointer and copied by value by every module that keeps one. A NULL `fn` logs nothing.
struct log_sink {
    log_sink_fn fn;
    uint64_t reserved; // 0; no sink function reads it
    const char* source_tag;
    void* user;
};

// Empties `out`, then takes tag pointers from the arguments until a NULL one or until five are held. The second
// argument is not read.
log_tags* log_tags_create(log_tags* out, int ignored, const char* tag, ...);

// Calls the sink, if it has a function, with the given pieces.
void log_sink_write(const log_sink& sink, uint32_t level, const char* text, const log_tags& tags,
                    const log_properties* properties);

// Formats a line and writes it with the place it comes from: "FileName" as "file(line)" where `file` is given,
// "Function" where `function` is, then the caller's own properties as far as they fit. NULL `tags` are none.
void log_sink_vwrite_at(const log_sink* sink, uint32_t level, const log_tags* tags, const log_properties* extra,
                        const char* file, int line, const char* function, const char* format, va_list args);

// The plain text sink of the in-process service: no source tag, tags or properties, only the finished text.
using clis_log_fn = void (*)(void* user, uint32_t level, const char* text);
struct clis_log_sink {
    clis_log_fn fn;
    uint64_t reserved; // 0; carried and never read
    void* user;
};
