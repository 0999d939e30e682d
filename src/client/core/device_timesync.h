#pragma once
// The device's clock exchanges: each one measured through the client, recorded, and the offset updated.

#include <zorva/zorva.h>

#include <cstdint>

struct zorva_device_t;

// One exchange: its raw values go to `out` when it succeeds, also when its round trip is too long to be recorded.
// The caller holds api_mutex. A DEVICE_ERROR_* code, reported.
[[nodiscard]] uint32_t device_timesync(zorva_device_t* device, zorva_timesync_data_t* out);
// After a connection: forgets every sample, takes offset 0 and, when the service offers clock exchanges, makes up
// to four, stopping at the first that fails.
void device_timesync_reset(zorva_device_t* device);
// The code both clock exports return for a device_timesync result.
[[nodiscard]] zorva_error_t timesync_public_code(uint32_t device_result);
