#include "legacy_ztp/wire/ztp_log.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "context/text.h"

void ztp_log(const ztp_log_hook& hook, uint32_t level, const char* format, ...) {
    if (hook.fn == nullptr) return;
    char text[ztp_log_line_bytes];
    va_list args;
    va_start(args, format);
    const int length = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (length < 1 || static_cast<std::size_t>(length) >= sizeof text) return;
    hook.fn(hook.user, level, text);
}

void ztp_log_error(const ztp_log_hook& hook, const char* file, int line, const char* name, uint32_t code,
                   const char* function) {
    ztp_log(hook, 0, "%s(%i): error \"%s\" (%08x) in function \"%s\"", text_base_name(file), line, name, code,
            function);
}
