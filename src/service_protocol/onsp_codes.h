#pragma once
// Result codes of the service protocol's codec.

#include <cstdint>

#include "context/codes.h"

enum onsp_error : uint32_t {
    ONSP_ERROR_NO_ERROR = 0,
    // Bytes stay buffered for a later call: the next frame's header or payload is not complete.
    ONSP_ERROR_NEED_MORE_DATA = 1,
    // A required argument is missing, too small or too large.
    ONSP_ERROR_INVALID_PARAMETER = 2,
    // A frame had a bad magic, a bad check word, an oversized payload, or a payload that failed verification.
    ONSP_ERROR_INVALID_DATA = 3,
    // The caller's allocator gave no memory; nothing was delivered or sent.
    ONSP_ERROR_ALLOCATION_FAILED = 4,
};

extern const code_family onsp_error_family;

// The code's name, or "Undefined ONSP error (0x...)." in the calling thread's buffer for a code not listed.
[[nodiscard]] const char* onsp_error_name(uint32_t code);
