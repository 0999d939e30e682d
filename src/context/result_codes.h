#pragma once
// The public result codes and the device core's own, each with its name and, for the public ones, a message.

#include <zorva/zorva.h>

#include <cstdint>

#include "context/codes.h"

enum device_error : uint32_t {
    DEVICE_ERROR_NO_ERROR = 0,
    DEVICE_ERROR_INTERNAL = 1,
    DEVICE_ERROR_NOT_SUPPORTED = 2,
    DEVICE_ERROR_INVALID_PARAMETER = 3,
    DEVICE_ERROR_CONNECTION_FAILED = 4,
    DEVICE_ERROR_BUFFER_TOO_SMALL = 5,
    DEVICE_ERROR_ALLOCATION_FAILED = 6,
    DEVICE_ERROR_OPERATION_FAILED = 7,
    DEVICE_ERROR_CONNECTION_FAILED_DRIVER = 8,
    DEVICE_ERROR_TIMED_OUT = 9,
    DEVICE_ERROR_NOT_AVAILABLE = 10,
    DEVICE_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS = 11,
};

extern const code_family zorva_error_family;
extern const code_family device_error_family;

// The code's name ("ZORVA_ERROR_TIMED_OUT"), or for an unlisted code a text of the calling thread that its next
// such call overwrites.
[[nodiscard]] const char* zorva_error_name(uint32_t code);
// The message for the application; unlisted codes as above.
[[nodiscard]] const char* zorva_error_text(uint32_t code);
[[nodiscard]] const char* device_error_string(uint32_t code);
