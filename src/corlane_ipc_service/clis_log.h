#pragma once
// How the in-process service writes its lines, and the names of its own result codes.

#include <cstdint>

#include "context/log_sink.h"

enum clis_error : uint32_t {
    CLIS_ERROR_NO_ERROR = 0,
    CLIS_ERROR_INVALID_PARAMETER = 1,
    CLIS_ERROR_ALLOCATION_FAILED = 2,
    CLIS_ERROR_INTERNAL = 3,
};

// The code's name; an unknown code is described in the calling thread's buffer for such texts.
[[nodiscard]] const char* clis_error_string(uint32_t code);

// Formats "file(line): \"message\" in function \"function\"" behind "[category] [ThreadID=..] " and hands it to
// the sink. Does nothing without a sink, its function, a file or a function name. Messages are cut at 511
// characters and lines at 1023.
void clis_log(const clis_log_sink* sink, uint32_t level, const char* category, const char* file, const char* function,
              int line, const char* format, ...) __attribute__((format(printf, 7, 8)));

#define CLIS_LOG(sink, level, category, ...) clis_log(sink, level, category, __FILE__, __func__, __LINE__, __VA_ARGS__)

// The sink's levels are error to debug; trace arrives as debug and anything unknown as an error.
[[nodiscard]] uint32_t clis_sink_level(uint32_t level);

// Bridges from the structured sink of the transport and the codec: `user` is a clis_log_sink.
void clis_clp_log_callback(uint32_t level, void* user, const char* source_tag, const char* text, log_tags tags,
                           const log_properties* properties);
// The platform module's log function: `user` is a clis_log_sink (the service begins with one).
void clis_platmod_log_callback(uint32_t level, const char* text, void* user);

// A structured sink whose lines reach `target` (kept by pointer, so it must outlive the sink).
[[nodiscard]] log_sink clis_structured_sink(const clis_log_sink* target, const char* source_tag);
