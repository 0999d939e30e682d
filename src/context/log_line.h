#pragma once
// Structured log lines: a sink call becomes one text line for the application's log callback,
//   2024-05-01T12:00:00.000+0200 ERROR [clp-client] "message" {FileName:"a.cpp(12)",Function:"f",Tags:["CLP"]}
// of which the application receives everything after the time stamp and its blank.

#include <cstdint>

#include "context/api.h"
#include "context/log_sink.h"

inline constexpr uint32_t log_line_bytes = 4096;
inline constexpr uint32_t log_time_stamp_length = 28;
// The time stamp and the blank after it, which the application does not receive.
inline constexpr uint32_t log_forward_skip = log_time_stamp_length + 1;

// "%Y-%m-%dT%H:%M:%S.000+hhmm": the local time of the moment, milliseconds always 0, and the zone's offset. A
// clock that cannot be read gives zeros, so that the stamp keeps its length.
void log_time_stamp(char (&out)[log_time_stamp_length + 1]);

struct log_forward_target {
    zorva_api_t* api;
    uint32_t level; // the level the application's callback is given
};

// Builds the line on the stack (cut at log_line_bytes - 1 characters) and forwards it. A level outside 0 to 4
// writes no line. Properties or tags that do not fit are left out whole; a NULL tag reads as empty.
void log_format_line(uint32_t level, const char* source_tag, const char* text, log_tags tags,
                     const log_properties* properties, log_forward_target target);
// Calls the target's log callback with the line from its 30th character on, or the whole line when it is shorter
// than 30 characters.
void log_forward_to_api(const char* line, log_forward_target target);

// The sink function of the modules below the API; `user` is the zorva_api_t*.
void api_log_sink(uint32_t level, void* user, const char* source_tag, const char* text, log_tags tags,
                  const log_properties* properties);

// The in-process service's sink function; `user` points to the API context's `log` pair. Only error lines reach
// the application, unchanged and at error level.
void device_service_log_adapter(void* user, uint32_t level, const char* text);
