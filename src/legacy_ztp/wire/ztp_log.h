#pragma once
// The codec's own log lines go to a hook its owner passes in; the tracker client bridges it to its sink.

#include <cstddef>
#include <cstdint>

using ztp_log_fn = void (*)(void* user, uint32_t level, const char* text);

struct ztp_log_hook {
    ztp_log_fn fn; // null: nothing is logged
    void* user;
};

// Lines longer than this minus one are not delivered at all, nor are empty ones.
inline constexpr std::size_t ztp_log_line_bytes = 256;

void ztp_log(const ztp_log_hook& hook, uint32_t level, const char* format, ...);

// One error line in the system's common form: "file(line): error "name" (code) in function "function"", with
// the file's base name.
void ztp_log_error(const ztp_log_hook& hook, const char* file, int line, const char* name, uint32_t code,
                   const char* function);
