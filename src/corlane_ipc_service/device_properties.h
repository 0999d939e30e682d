#pragma once
// Property get, set and enumeration requests, answered through the platform module.

#include <cstdint>

#include "corlane_ipc_service/device.h"

// Each writes the response's status (a clp_error_enum value) and, for a get, the value record.
void property_get_handler(clis_device_t* device, uint32_t property, clp_packet* response);
void property_set_handler(clis_device_t* device, const clp_packet* request, clp_packet* response);
void property_enumerate_handler(clis_device_t* device, uint32_t property, clp_packet* response);
