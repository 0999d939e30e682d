#pragma once
// The result codes of every transport operation.

#include <cstdint>

enum transport_error : uint32_t {
    TRANSPORT_ERROR_NO_ERROR = 0,
    TRANSPORT_ERROR_INTERNAL = 1,          // a system call failed, a name does not fit, an object of unknown kind
    TRANSPORT_ERROR_TIMED_OUT = 2,         // a wait ran out
    TRANSPORT_ERROR_INVALID_PARAMETER = 3, // NULL or unacceptable argument, unknown scheme or channel
    TRANSPORT_ERROR_CONNECTION_FAILED = 4, // not made, broken, or its handshake failed; a failing event call
    TRANSPORT_ERROR_BUFFER_TOO_SMALL = 5,  // caller memory below the object's minimum
    TRANSPORT_ERROR_OPERATION_ABORTED = 6, // a data callback returned false and processing stopped
};

// The code's name; for a code not listed, a text naming it that stays valid until the calling thread's next
// such call.
[[nodiscard]] const char* transport_error_string(uint32_t code);
