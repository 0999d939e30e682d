#pragma once
// The gateways beneath the exports: each checks the device, its argument and the calling thread, tests the id
// against what the device announced, translates it to the protocol's id, keeps the subscription slot and asks
// the client. Each returns a ZORVA_ERROR_* code, reported under its own name. None of them is exported.

#include <zorva/zorva.h>

#include <cstdint>

#include "client/core/device.h"
#include "client/core/device_callbacks.h"

[[nodiscard]] zorva_error_t zorva_stream_subscribe(zorva_device_t* device, uint32_t stream, any_callback callback,
                                                   void* user);
[[nodiscard]] zorva_error_t zorva_stream_unsubscribe(zorva_device_t* device, uint32_t stream);
[[nodiscard]] zorva_error_t zorva_internal_stream_subscribe(zorva_device_t* device, uint32_t stream,
                                                            any_callback callback, void* user);
[[nodiscard]] zorva_error_t zorva_internal_stream_unsubscribe(zorva_device_t* device, uint32_t stream);
[[nodiscard]] zorva_error_t zorva_compound_stream_subscribe(zorva_device_t* device, uint32_t stream,
                                                            any_callback callback, void* user);
[[nodiscard]] zorva_error_t zorva_compound_stream_unsubscribe(zorva_device_t* device, uint32_t stream);
[[nodiscard]] zorva_error_t zorva_property_subscribe(zorva_device_t* device, uint32_t property, any_callback callback,
                                                     void* user);
[[nodiscard]] zorva_error_t zorva_property_unsubscribe(zorva_device_t* device, uint32_t property);
// `receiver` gets the clp_property_value, on the calling thread, only when the device answers with success.
[[nodiscard]] zorva_error_t zorva_property_get(zorva_device_t* device, uint32_t property,
                                               clp_client_receiver_fn receiver, void* user);
[[nodiscard]] zorva_error_t zorva_property_set(zorva_device_t* device, uint32_t property,
                                               const clp_property_value* value);
// The custom streams' slots, one for each id. Unlike the gateways above, these two leave the report to the export.
[[nodiscard]] zorva_error_t device_custom_stream_subscribe(zorva_device_t* device, any_callback callback, uint32_t id,
                                                           void* user);
[[nodiscard]] zorva_error_t device_custom_stream_unsubscribe(zorva_device_t* device, uint32_t id);

// The support tests; the caller holds api_mutex, under which the connect information is replaced.
[[nodiscard]] bool device_stream_supported(const zorva_device_t* device, uint32_t stream);
[[nodiscard]] bool device_internal_stream_supported(const zorva_device_t* device, uint32_t stream);
[[nodiscard]] bool device_property_subscribable(const zorva_device_t* device, uint32_t property);
[[nodiscard]] bool device_compound_listed(const zorva_device_t* device, uint32_t compound_stream);

// Starts and stops keep a subscription through a lost connection: reconnection repairs the service's side.
[[nodiscard]] inline bool clp_result_keeps_subscription(clp_error_enum result) {
    return result == CLP_ERROR_ENUM_NO_ERROR || result == CLP_ERROR_ENUM_CONNECTION_FAILED;
}

// The receiver that queues a property's current value for the next callback processing; `context` is a
// queued_value_target. Every property subscription's start gives it: a service, in this process or not, sends
// the current value only in its answer to the start and afterwards only changes.
struct queued_value_target {
    zorva_device_t* device;
    uint32_t property;
};
void queue_property_initial_value(const void* value, void* context);
// The same for the notifications callback's starts, none of which is the field of use.
[[nodiscard]] inline clp_client_receiver_fn notifications_initial_value_receiver(const zorva_device_t* device) {
    return device->module != nullptr ? nullptr : &queue_property_initial_value;
}

// How a caller takes the answers to the notifications callback's starts. CLP_ERROR_ENUM_NO_ERROR in a field
// means "no such answer".
struct notification_start_rule {
    clp_error_enum also_started; // an answer that counts as started, as success does
    clp_error_enum defers_rest;  // an answer that ends the starts, keeping those made: the rest wait for reconnection
};
// Starts, in the announced order, the notifications of every property the notifications callback serves. Returns
// CLP_ERROR_ENUM_NO_ERROR when all started or the rule deferred the rest; otherwise stops the ones it started and
// returns the failing answer. The caller holds api_mutex.
[[nodiscard]] clp_error_enum device_notifications_start(zorva_device_t* device, const notification_start_rule& rule);
