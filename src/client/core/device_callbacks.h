#pragma once
// Delivering what arrived, waiting for it, dropping it, and restoring a lost connection with every subscription.

#include <cstdint>

#include "corlane_protocol/clp_enums.h"

struct zorva_device_t;

// Delivers the queued initial values, then every package the service sent, on the calling thread with its
// callback mark set. A DEVICE_ERROR_* code, reported.
[[nodiscard]] uint32_t process_callbacks(zorva_device_t* device);

enum device_wait_result : uint32_t {
    DEVICE_WAIT_READY = 0,     // something to process, or nothing to wait on
    DEVICE_WAIT_TIMED_OUT = 1, // nothing arrived within the budget
    DEVICE_WAIT_FAILED = 2,    // the system could not wait on the handles
};
// Waits up to about 100 ms until one of the devices has something to process.
[[nodiscard]] device_wait_result device_wait_for_callbacks(int32_t device_count, zorva_device_t* const* devices);
[[nodiscard]] bool device_has_pending_data(zorva_device_t* device);
// Reads and drops everything queued, keeping every subscription. The caller holds api_mutex.
void device_clear_callback_buffers(zorva_device_t* device);
// Connects again and restarts every subscription. The caller holds api_mutex. A DEVICE_ERROR_* code, reported.
[[nodiscard]] uint32_t device_reconnect(zorva_device_t* device);

// The properties whose notifications belong to subscriptions of their own, never to the notifications callback:
// user presence, face id state and parameters, field of use, display id.
inline constexpr uint32_t kept_properties_mask = 0x66800;
[[nodiscard]] inline bool is_kept_property(uint32_t property) {
    return property < 32 && (kept_properties_mask >> property & 1u) != 0;
}
// Whether an announced property's notifications go to the notifications callback.
[[nodiscard]] inline bool serves_notifications_callback(uint32_t property) {
    return !is_kept_property(property) && property != CLP_PROPERTY_ENUM_INVALID;
}
