#pragma once
// How the tracker client reports: every failure once where it is found, in one form, "NAME in file(line),
// function (code)", at error level with the tag "tracker"; the codec's own lines with the tag "ztp".

#include <cstdint>

#include "context/api.h"
#include "context/log_sink.h"
#include "legacy_ztp/tracker/tracker.h"

// Formats into 1,025 bytes and calls the sink with the properties "FileName" ("file(line)", when file is given)
// and "Function" (when given), then the given ones while fewer than 32 are held. A sink without a function
// swallows the line.
void tracker_log(const log_sink* sink, uint32_t level, const log_tags* tags, const log_properties* properties,
                 const char* file, const char* function, int32_t line, const char* format, ...) ZORVA_PRINTF_LIKE(8, 9);

// Nothing for code 0. Returns the code, as the client's own.
tracker_error tracker_log_error(const log_sink* sink, uint32_t code, const char* file, const char* function,
                                int32_t line);

// The codec's log hook; `user` is the tracker_t.
void tracker_ztp_log_hook(void* user, uint32_t level, const char* text);

// Reports `code` from the calling function of the client and yields it.
#define TRACKER_FAIL(tracker, code, function) tracker_log_error(&(tracker)->log, (code), __FILE__, (function), __LINE__)
