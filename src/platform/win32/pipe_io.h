#pragma once
// Overlapped operations on pipe handles, shared by the pipe objects and the one-shot call.

#include <windows.h>

#include <cstdint>

#include "platform/status.h"

// The server end may learn who we are but not act as us.
inline constexpr DWORD pipe_client_quality = SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION;

[[nodiscard]] inline bool pipe_is_broken(DWORD error) {
    return error == ERROR_BROKEN_PIPE || error == ERROR_PIPE_NOT_CONNECTED || error == ERROR_NO_DATA;
}

// Waits until the operation of `overlapped`, cancelled or not, has ended, however long that takes. A shared event
// is set again afterwards, since the wait may have taken other operations' completions from it.
void pipe_await_end(OVERLAPPED* overlapped, bool shared_event);

// Writes one message and waits for it up to `timeout_ms`: PLAT_OK, PLAT_TIMED_OUT, PLAT_CLOSED, PLAT_FAILED. On the
// way out the write has ended either way. The record's event is the caller's own.
[[nodiscard]] plat_status pipe_write_message(HANDLE pipe, OVERLAPPED* overlapped, const void* data, uint32_t size,
                                             uint32_t timeout_ms);
