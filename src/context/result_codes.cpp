#include "context/result_codes.h"

namespace {
constexpr code_entry zorva_errors[] = {
    {ZORVA_ERROR_NO_ERROR, "ZORVA_ERROR_NO_ERROR", "No error."},
    {ZORVA_ERROR_INTERNAL, "ZORVA_ERROR_INTERNAL", "Internal error. Not recoverable. Please contact support."},
    {ZORVA_ERROR_NOT_SUPPORTED, "ZORVA_ERROR_NOT_SUPPORTED", "Attempt to use a feature which is not supported."},
    {ZORVA_ERROR_NOT_AVAILABLE, "ZORVA_ERROR_NOT_AVAILABLE", "No device is available."},
    {ZORVA_ERROR_CONNECTION_FAILED, "ZORVA_ERROR_CONNECTION_FAILED",
     "Connection to the eye tracker was lost or could not be established."},
    {ZORVA_ERROR_TIMED_OUT, "ZORVA_ERROR_TIMED_OUT", "The wait timed out after the specified time period."},
    {ZORVA_ERROR_ALLOCATION_FAILED, "ZORVA_ERROR_ALLOCATION_FAILED", "Memory could not be allocated."},
    {ZORVA_ERROR_INVALID_PARAMETER, "ZORVA_ERROR_INVALID_PARAMETER", "API usage error: Invalid parameter."},
    {ZORVA_ERROR_CALIBRATION_ALREADY_STARTED, "ZORVA_ERROR_CALIBRATION_ALREADY_STARTED",
     "API usage error: Calibration already started."},
    {ZORVA_ERROR_CALIBRATION_NOT_STARTED, "ZORVA_ERROR_CALIBRATION_NOT_STARTED",
     "API usage error: Calibration not started."},
    {ZORVA_ERROR_ALREADY_SUBSCRIBED, "ZORVA_ERROR_ALREADY_SUBSCRIBED", "API usage error: Already subscribed."},
    {ZORVA_ERROR_NOT_SUBSCRIBED, "ZORVA_ERROR_NOT_SUBSCRIBED", "API usage error: Not subscribed."},
    {ZORVA_ERROR_OPERATION_FAILED, "ZORVA_ERROR_OPERATION_FAILED", "Operation failed."},
    {ZORVA_ERROR_CONFLICTING_API_INSTANCES, "ZORVA_ERROR_CONFLICTING_API_INSTANCES",
     "API usage error: Conflicting API instances."},
    {ZORVA_ERROR_CALIBRATION_BUSY, "ZORVA_ERROR_CALIBRATION_BUSY",
     "Another client is currently calibrating the device."},
    {ZORVA_ERROR_CALLBACK_IN_PROGRESS, "ZORVA_ERROR_CALLBACK_IN_PROGRESS",
     "API usage error: An API function was called from within an API callback."},
    {ZORVA_ERROR_TOO_MANY_SUBSCRIBERS, "ZORVA_ERROR_TOO_MANY_SUBSCRIBERS",
     "Too many subscribers for requested stream."},
    {ZORVA_ERROR_CONNECTION_FAILED_DRIVER, "ZORVA_ERROR_CONNECTION_FAILED_DRIVER",
     "A connection failure occurred in the corlane driver."},
    {ZORVA_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS, "ZORVA_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS",
     "Tracker firmware upgrade is in progress."},
};

constexpr code_entry device_errors[] = {
    {DEVICE_ERROR_NO_ERROR, "DEVICE_ERROR_NO_ERROR", nullptr},
    {DEVICE_ERROR_INTERNAL, "DEVICE_ERROR_INTERNAL", nullptr},
    {DEVICE_ERROR_NOT_SUPPORTED, "DEVICE_ERROR_NOT_SUPPORTED", nullptr},
    {DEVICE_ERROR_INVALID_PARAMETER, "DEVICE_ERROR_INVALID_PARAMETER", nullptr},
    {DEVICE_ERROR_CONNECTION_FAILED, "DEVICE_ERROR_CONNECTION_FAILED", nullptr},
    {DEVICE_ERROR_BUFFER_TOO_SMALL, "DEVICE_ERROR_BUFFER_TOO_SMALL", nullptr},
    {DEVICE_ERROR_ALLOCATION_FAILED, "DEVICE_ERROR_ALLOCATION_FAILED", nullptr},
    {DEVICE_ERROR_OPERATION_FAILED, "DEVICE_ERROR_OPERATION_FAILED", nullptr},
    {DEVICE_ERROR_CONNECTION_FAILED_DRIVER, "DEVICE_ERROR_CONNECTION_FAILED_DRIVER", nullptr},
    {DEVICE_ERROR_TIMED_OUT, "DEVICE_ERROR_TIMED_OUT", nullptr},
    {DEVICE_ERROR_NOT_AVAILABLE, "DEVICE_ERROR_NOT_AVAILABLE", nullptr},
    {DEVICE_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS, "DEVICE_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS", nullptr},
};

constexpr const char* undefined_message_format = "Undefined error (0x%x). Please contact support.";
} // namespace

constinit const code_family zorva_error_family{zorva_errors, "Undefined zorva error (0x%x)."};
constinit const code_family device_error_family{device_errors, "Undefined device error (0x%x)."};

const char* zorva_error_name(uint32_t code) {
    return code_name(zorva_error_family, code);
}

const char* zorva_error_text(uint32_t code) {
    const code_entry* entry = code_find(zorva_error_family, code);
    return entry != nullptr ? entry->message : code_undefined_text(undefined_message_format, code);
}

const char* device_error_string(uint32_t code) {
    return code_name(device_error_family, code);
}
