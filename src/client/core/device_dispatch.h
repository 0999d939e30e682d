#pragma once
// The last step of every sample and notification: the CLP record becomes the application's record, its times move
// to our clock, and the subscriber's callback runs under the device's callback mutex.

#include <cstdint>

// The CLP client's callbacks; `device` is the zorva_device_t. Ids without a subscriber's record are ignored.
void device_on_stream_data(uint32_t stream, const void* record, void* device);
void device_on_compound_stream_data(uint32_t compound_stream, const void* record, void* device);
// `notification` is {u32 property, u32 unused, clp_property_value}.
void device_on_property_notification(const void* notification, void* device);
