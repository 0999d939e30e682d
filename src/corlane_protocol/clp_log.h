#pragma once
// Error lines of the corlane protocol's code: the codec writes them, and so does the CLP client above it.

#include <cstdint>

#include "context/log_sink.h"
#include "corlane_protocol/clp_enums.h"

// Formats at most 1024 characters and writes one line to `sink` with the properties "FileName" (the base name of
// `file` and the line, as "name(line)") and "Function" when given, followed by the pairs of `extra` while fewer than
// 32 are held. Nothing happens when the sink has no function. Keeps its buffers on the stack, so any thread may
// call it at any time.
#if defined(__GNUC__)
[[gnu::format(printf, 8, 9)]]
#endif
void clp_client_log(const log_sink* sink, uint32_t level, const log_tags* tags, const log_properties* extra,
                    const char* file, const char* function, uint32_t line, const char* format, ...);

// Where a report comes from.
struct clp_log_site {
    const char* file;
    const char* function;
    uint32_t line;
};
#define CLP_LOG_SITE(function) (clp_log_site{__FILE__, function, __LINE__})

// The codec's report of one of its results: an error line "NAME (%08x)" with the tag "CLP".
void clp_report(const log_sink& sink, clp_error code, const clp_log_site& site);

// The text after the last path separator of `path`, either kind, so that lines name files alike on every platform.
[[nodiscard]] const char* clp_base_name(const char* path);
