#include <windows.h>

#include <cstring>

#include "platform/pipe.h"
#include "platform/win32/pipe_path.h"

namespace {

constexpr char pipe_prefix[] = "\\\\.\\pipe\\";
constexpr DWORD probe_timeout_ms = 1;

} // namespace

bool pipe_path_of(const char* name, pipe_path* out) {
    const std::size_t length = std::strlen(name);
    if (length > plat_pipe_name_max) return false;
    static_assert(sizeof pipe_prefix - 1 + plat_pipe_name_max < sizeof out->text);
    std::memcpy(out->text, pipe_prefix, sizeof pipe_prefix - 1);
    std::memcpy(out->text + sizeof pipe_prefix - 1, name, length + 1);
    return true;
}

plat_status plat_pipe_wait_available(const char* name, uint32_t timeout_ms) {
    pipe_path path{};
    if (!pipe_path_of(name, &path)) return PLAT_NOT_FOUND;
    if (WaitNamedPipeA(path.text, timeout_ms)) return PLAT_OK;
    return GetLastError() == ERROR_SEM_TIMEOUT ? PLAT_TIMED_OUT : PLAT_NOT_FOUND;
}

bool plat_pipe_exists(const char* name) {
    // A wait of a moment tells a served name, busy or not, from an absent one without listing every pipe, which
    // also works where listing does not. Names compare without regard to case here by nature.
    pipe_path path{};
    if (!pipe_path_of(name, &path)) return false;
    return WaitNamedPipeA(path.text, probe_timeout_ms) || GetLastError() == ERROR_SEM_TIMEOUT;
}

plat_status plat_pipe_list(plat_pipe_name_fn fn, void* user) {
    WIN32_FIND_DATAA entry{};
    const HANDLE listing = FindFirstFileA("\\\\.\\pipe\\*", &entry);
    if (listing == INVALID_HANDLE_VALUE) return PLAT_NOT_FOUND;
    plat_status status = PLAT_OK;
    for (;;) {
        if (!fn(entry.cFileName, user)) break;
        if (!FindNextFileA(listing, &entry)) {
            if (GetLastError() != ERROR_NO_MORE_FILES) status = PLAT_FAILED;
            break;
        }
    }
    FindClose(listing);
    return status;
}
