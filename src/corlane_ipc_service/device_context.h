#pragma once
// What every part of a device's work reads off the device: the category its log lines carry, the module and the
// module's handle for the device, and whether its traffic travels by pointer.

#include <cstdint>

#include "corlane_ipc_service/device.h"

inline const char* category(const clis_device_t* device) {
    return device->device_id;
}
inline platmod_t* module_of(const clis_device_t* device) {
    return device->service->module;
}
inline uint64_t handle_of(clis_device_t* device) {
    return device_state_get_handle(&device->state);
}
// Embedded, requests, responses and packages reach the client as records by address; standalone, serialized.
inline bool embedded(const clis_device_t* device) {
    return device->service->standalone == 0;
}
