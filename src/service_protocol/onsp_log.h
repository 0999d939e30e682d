#pragma once
// The codec's log lines: every error it reports goes to the owner's sink as "NAME (value)" with the tag "ONSP"
// and the properties "FileName" and "Function".

#include <cstdint>

#include "context/log_sink.h"
#include "service_protocol/onsp_codes.h"

// Formats the text into 1025 bytes (longer texts are cut) and writes it with the tag and both properties. The
// sink's own source tag passes unchanged; a sink without a function logs nothing.
void onsp_log(const log_sink& sink, uint32_t level, const char* file, int line, const char* function,
              const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 6, 7)))
#endif
    ;

// `function` names the public operation that failed, which is what a reader of the log can look up.
#define ONSP_LOG_ERROR(sink, code, function)                                                              \
    onsp_log((sink), LOG_LEVEL_ERROR, __FILE__, __LINE__, (function), "%s (%08x)", onsp_error_name(code), \
             static_cast<unsigned>(code))
