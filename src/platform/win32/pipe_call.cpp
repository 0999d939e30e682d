// The one-shot call: one request and one reply over a fresh client end of a duplex pipe.
//
// Not CallNamedPipeA, for two reasons that Wine does not show. It opens with GENERIC_READ | GENERIC_WRITE, and
// GENERIC_WRITE includes FILE_CREATE_PIPE_INSTANCE and FILE_WRITE_EA, which the access list of the pipes this
// library serves does not grant: Windows would refuse the open (Wine does not enforce access lists). And it waits
// for the reply without limit, where our callers bound the whole call.

#include <windows.h>

#include "platform/pipe.h"
#include "platform/win32/no_handle.h"
#include "platform/win32/pipe_io.h"
#include "platform/win32/pipe_path.h"

namespace {

// Data and attributes both ways, the attributes for the read mode: all within what our pipes grant the world.
constexpr DWORD call_access =
    FILE_READ_DATA | FILE_WRITE_DATA | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;

// Milliseconds left until `deadline` on GetTickCount64's clock; 0 once it has passed.
DWORD left_until(ULONGLONG deadline) {
    const ULONGLONG now = GetTickCount64();
    return now >= deadline ? 0 : static_cast<DWORD>(deadline - now);
}

// Opens the client end, waiting for a free instance until `deadline`.
plat_status open_for_call(const pipe_path& path, ULONGLONG deadline, HANDLE* out) {
    for (;;) {
        *out = handle_or_none(CreateFileA(path.text, call_access, 0, nullptr, OPEN_EXISTING,
                                          FILE_FLAG_OVERLAPPED | pipe_client_quality, nullptr));
        if (*out != no_handle) return PLAT_OK;
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return PLAT_NOT_FOUND;
        if (error != ERROR_PIPE_BUSY) return PLAT_FAILED;
        // A wait of 0 would mean the pipe's default time, not none.
        const DWORD left = left_until(deadline);
        if (left == 0) return PLAT_BUSY;
        if (!WaitNamedPipeA(path.text, left)) {
            return GetLastError() == ERROR_FILE_NOT_FOUND ? PLAT_NOT_FOUND : PLAT_BUSY;
        }
    }
}

// Reads one message of at most `capacity` bytes within `timeout_ms`; on the way out the read has ended either way.
plat_status read_reply(HANDLE pipe, OVERLAPPED* overlapped, void* buffer, uint32_t capacity, uint32_t timeout_ms,
                       uint32_t* size) {
    const BOOL done = ReadFile(pipe, buffer, capacity, nullptr, overlapped);
    // More data at once is a reply longer than the buffer.
    if (!done && GetLastError() != ERROR_IO_PENDING) return PLAT_FAILED;
    if (!done && WaitForSingleObject(overlapped->hEvent, timeout_ms) != WAIT_OBJECT_0) {
        // The reply would land in the caller's buffer after we return.
        CancelIoEx(pipe, overlapped);
        pipe_await_end(overlapped, false);
        return PLAT_TIMED_OUT;
    }
    DWORD got = 0;
    if (!GetOverlappedResult(pipe, overlapped, &got, FALSE) || got == 0) return PLAT_FAILED;
    *size = got;
    return PLAT_OK;
}

} // namespace

plat_status plat_pipe_call(const char* name, const void* request, uint32_t request_size, void* reply,
                           uint32_t reply_capacity, uint32_t* reply_size, uint32_t timeout_ms) {
    pipe_path path{};
    if (!pipe_path_of(name, &path)) return PLAT_FAILED;
    const ULONGLONG deadline = GetTickCount64() + timeout_ms;
    HANDLE pipe = no_handle;
    const plat_status opened = open_for_call(path, deadline, &pipe);
    if (opened != PLAT_OK) return opened;
    OVERLAPPED overlapped{};
    overlapped.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD mode = PIPE_READMODE_MESSAGE;
    plat_status status = PLAT_FAILED;
    if (overlapped.hEvent != no_handle && SetNamedPipeHandleState(pipe, &mode, nullptr, nullptr) &&
        pipe_write_message(pipe, &overlapped, request, request_size, left_until(deadline)) == PLAT_OK &&
        read_reply(pipe, &overlapped, reply, reply_capacity, left_until(deadline), reply_size) == PLAT_OK) {
        status = PLAT_OK;
    }
    if (overlapped.hEvent != no_handle) CloseHandle(overlapped.hEvent);
    CloseHandle(pipe);
    return status;
}
