#pragma once
// What the library asks of the process and the machine it runs on.

#include <cstddef>
#include <cstdint>

[[nodiscard]] uint32_t plat_process_id();

// The running program's full path, in UTF-8, cut to fit and always terminated. Returns the length written, 0 on
// failure.
[[nodiscard]] std::size_t plat_executable_path(char* out, std::size_t capacity);

// The full path of another process's image, in UTF-8; false when it cannot be read.
[[nodiscard]] bool plat_process_image_path(uint32_t process_id, char* out, std::size_t capacity);

// A new random UUID as 36 lower-case characters and a NUL.
inline constexpr std::size_t plat_uuid_text_bytes = 37;
[[nodiscard]] bool plat_uuid_text(char out[plat_uuid_text_bytes]);

// The display devices attached to the desktop, in the system's order. Linux lists none.
struct plat_display {
    char device_name[32];
    char device_string[128];
    char device_id[128];
    char device_key[128];
    uint32_t state_flags;
};
using plat_display_fn = void (*)(const plat_display* display, void* user);
// Calls `fn` for every monitor of every adapter; returns false when the system cannot say.
[[nodiscard]] bool plat_display_list(plat_display_fn fn, void* user);
