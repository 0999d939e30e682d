#pragma once
// The shapes most exports share: a command with its tests, and the legacy operations that only a platform module
// serves. Each returns its result unreported; the export reports it under its own name.

#include <zorva/zorva.h>

#include <cstdint>
#include <cstring>

#include "client/api/export_report.h"
#include "client/core/device.h"
#include "context/api.h"

enum command_option : uint32_t {
    COMMAND_ANNOUNCED = 1u << 0, // refused with 3, nothing sent, when the device did not announce the command
    COMMAND_MARKED = 1u << 1,    // the receiver runs as a callback of the API, which it cannot re-enter
};

// What a calibration command asks of the calibration-started flag, and does to it.
enum class calibration_step : uint32_t {
    none,    // neither tested nor changed
    start,   // refused with 9 while started; set when the device accepts
    stop,    // refused with 10 unless started; cleared when the device accepts or says none runs
    started, // refused with 10 unless started
};

struct command_call {
    uint32_t command;
    const void* request; // a clp_command_request, or NULL
    clp_client_receiver_fn receiver;
    void* user;
    uint32_t options;
    calibration_step step;
};

// The command rule after the export's own argument tests: the calling thread, the announcement, the flag, then
// the request under api_mutex.
[[nodiscard]] zorva_error_t device_command(zorva_device_t* device, const command_call& call);

// What an operation that only a platform module serves gave: the module's own code, which the module has
// already reported where it failed, or the export's refusal before the module was asked.
struct module_answer {
    zorva_error_t code;
    bool from_module;
};

enum class module_lock : uint32_t {
    api_mutex, // the operation runs under the device's api_mutex
    none,      // the operation serializes on the module's own locks
};

// The module-forward rule after the export's own argument test: 8 for arguments refused, 16 on a thread inside
// a callback of the API, 3 on a device without a platform module, else the operation's result. The module is
// fixed when the device is made, so its presence needs no lock.
template <typename Operation>
[[nodiscard]] module_answer module_forward(zorva_device_t* device, bool arguments_ok, Operation operation,
                                           module_lock lock = module_lock::api_mutex) {
    if (const zorva_error_t refused = device_entry_refusal(device, arguments_ok)) return {refused, false};
    if (device->module == nullptr) return {ZORVA_ERROR_NOT_SUPPORTED, false};
    if (lock == module_lock::none) return {operation(device->module), true};
    const sif_lock_guard guard(device->api_mutex);
    return {operation(device->module), true};
}

// Copies the value's first 32 bits.
inline void u32_property_receiver(const void* value, void* out) {
    std::memcpy(out, value, sizeof(uint32_t));
}

// At most `size` - 1 characters of a text and a NUL: a longer text arrives cut and terminated.
inline void bounded_copy(char* to, const char* from, std::size_t size) {
    const std::size_t length = strnlen(from, size - 1);
    std::memcpy(to, from, length);
    to[length] = '\0';
}

// An export that only the module serves: `line` says whether the export reports the module's failures again under
// its own name, and a trailing module_lock how the call is serialized (api_mutex when none is given). `call` uses
// `module`.
#define ZORVA_MODULE_EXPORT(name, parameters, arguments_ok, line, call, ...)                                          \
    ZORVA_EXPORT zorva_error_t name(zorva_device_t* device ZORVA_UNPACK parameters) {                                 \
        if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;                                                  \
        const module_answer answer =                                                                                  \
            module_forward(device, arguments_ok, [&](platmod_t* module) { return call; } __VA_OPT__(, ) __VA_ARGS__); \
        return MODULE_REPORT(device, answer, line);                                                                   \
    }
#define ZORVA_UNPACK(...) __VA_OPT__(, ) __VA_ARGS__
