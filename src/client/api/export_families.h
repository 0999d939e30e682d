#pragma once
// The shapes most exports share: a command with its tests, and the legacy operations that only a platform module
// serves. Each returns its result unreported; the export reports it under its own name.

#include <zorva/zorva.h>

#include <cstdint>
#include <cstring>

#include "client/core/device.h"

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

// The legacy operations' answer for a device without a platform module, after the export's argument test: 8, 16
// or 3.
[[nodiscard]] zorva_error_t legacy_refusal(zorva_device_t* device, bool arguments_ok);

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
