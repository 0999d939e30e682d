#pragma once
// What the library asks of the process and the machine it runs on.

#include <cstddef>
#include <cstdint>

[[nodiscard]] uint32_t plat_process_id();

// The running program's full path, in UTF-8, cut at a character boundary to fit and always terminated. Returns
// the length written, 0 on failure.
[[nodiscard]] std::size_t plat_executable_path(char* out, std::size_t capacity);

// The full path of another process's image, in UTF-8, terminated; false when it cannot be read or does not fit.
[[nodiscard]] bool plat_process_image_path(uint32_t process_id, char* out, std::size_t capacity);

// A new random UUID as 36 lower-case characters and a NUL.
inline constexpr std::size_t plat_uuid_text_bytes = 37;
[[nodiscard]] bool plat_uuid_text(char out[plat_uuid_text_bytes]);

// One display device as the system describes it; every text is terminated.
struct plat_display {
    char device_name[32];
    char device_string[128];
    char device_id[128];
    char device_key[128];
    uint32_t state_flags;
};
// Called for every monitor of every display adapter, in the system's order, with its adapter; false stops.
using plat_display_fn = bool (*)(const plat_display* adapter, const plat_display* monitor, void* user);
// False when not even the first adapter could be described. Linux has no such devices and answers false.
[[nodiscard]] bool plat_display_list(plat_display_fn fn, void* user);

// For tests: the handles (Windows) or descriptors (Linux) the process holds open, to find leaks.
[[nodiscard]] uint32_t plat_open_handle_count();
// For tests: whether the Windows back end runs under Wine, whose named pipes cannot be listed.
[[nodiscard]] bool plat_running_under_wine();
