#pragma once
// The one value by which the Windows back end says that an object holds no handle.
//
// Not INVALID_HANDLE_VALUE: (HANDLE)-1 is also the pseudo-handle of the current process, which
// WaitForMultipleObjects accepts and which never signals. A closed socket or pipe server in a wait would then run
// out the wait's whole time-out on Windows, and never return from an unlimited one, where Linux fails at once.
// Calls that create handles and answer INVALID_HANDLE_VALUE on failure are translated where they are made.

#include <windows.h>

#include <cstdint>

inline const HANDLE no_handle = nullptr;
// The same value in the integer fields of the platform's shared structures.
inline constexpr intptr_t no_handle_value = 0;

// A handle from a call that answers INVALID_HANDLE_VALUE on failure, with that failure as no_handle.
[[nodiscard]] inline HANDLE handle_or_none(HANDLE handle) {
    return handle == INVALID_HANDLE_VALUE ? no_handle : handle;
}
