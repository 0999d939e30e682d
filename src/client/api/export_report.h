#pragma once
// How an export reports its result: a non-zero code is written under the export's own name and file, except for a
// NULL device, which has no context to write to.

#include <zorva/zorva.h>

#include "client/core/device.h"
#include "context/api.h"

[[nodiscard]] inline zorva_error_t export_report(const zorva_device_t* device, uint32_t code, const char* file,
                                                 const char* function, int32_t line) {
    if (device == nullptr || code == ZORVA_ERROR_NO_ERROR) return static_cast<zorva_error_t>(code);
    return static_cast<zorva_error_t>(api_log_error(device->api, code, LOG_LEVEL_ERROR, file, function, line));
}
#define EXPORT_REPORT(device, code) export_report((device), (code), __FILE__, __func__, __LINE__)

// A module's answer: its own failures are reported by the module, and the export adds a line only where it says.
enum class module_line : uint32_t {
    export_too,
    module_only
};
#define MODULE_REPORT(device, answer, line) \
    ((answer).from_module && (line) == module_line::module_only ? (answer).code : EXPORT_REPORT(device, (answer).code))
