// The exports of zorva_wearable.h. A device that offers only the combined wearable stream serves the consumer and
// the advanced data from it: both slots are fed by that one stream, started by the first and stopped with the last.

#include <zorva/zorva_wearable.h>

#include <cstring>

#include "client/api/export_report.h"
#include "client/core/clp_results.h"
#include "client/core/device_subscriptions.h"

namespace {

constexpr uint32_t lens_property = CLP_PROPERTY_ENUM_LENS_CONFIGURATION;

// The gateway's id and the compound stream of each of the two wearable records.
struct wearable_kind {
    uint32_t gateway_id;
    uint32_t compound;
    uint32_t other_compound;
};
constexpr wearable_kind consumer{ZORVA_STREAM_WEARABLE_CONSUMER_DATA, CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER,
                                 CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED};
constexpr wearable_kind advanced{ZORVA_STREAM_WEARABLE_ADVANCED_DATA, CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED,
                                 CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER};

// True when the device offers only the combined stream for this record; read under api_mutex.
bool only_combined(const zorva_device_t* device, const wearable_kind& kind) {
    return !device_compound_listed(device, kind.compound) &&
           device_compound_listed(device, CLP_COMPOUND_STREAM_ENUM_WEARABLE);
}

bool fed_by_combined(const stream_slot& slot) {
    return slot.callback != nullptr && slot.wire_id == CLP_COMPOUND_STREAM_ENUM_WEARABLE;
}

zorva_error_t wearable_subscribe(zorva_device_t* device, const wearable_kind& kind, any_callback callback, void* user) {
    if (const zorva_error_t refused = device_entry_refusal(device, callback != nullptr)) return refused;
    const sif_lock_guard api_lock(device->api_mutex);
    if (!only_combined(device, kind)) return zorva_compound_stream_subscribe(device, kind.gateway_id, callback, user);
    // The callback mutex guards the slots alone, never a request; api_mutex keeps them meanwhile.
    stream_slot& slot = device->compound_slots[kind.compound];
    {
        const sif_lock_guard lock(device->callback_mutex);
        if (slot.callback != nullptr) return ZORVA_ERROR_ALREADY_SUBSCRIBED;
    }
    const clp_error_enum started = clp_client_compound_stream_start(device->client, CLP_COMPOUND_STREAM_ENUM_WEARABLE);
    // The other record's subscription may have started the stream already.
    if (!clp_result_keeps_subscription(started) && started != CLP_ERROR_ENUM_ALREADY_SUBSCRIBED) {
        return zorva_error_from_clp(started);
    }
    const sif_lock_guard lock(device->callback_mutex);
    slot = {callback, user, CLP_COMPOUND_STREAM_ENUM_WEARABLE};
    return ZORVA_ERROR_NO_ERROR;
}

zorva_error_t wearable_unsubscribe(zorva_device_t* device, const wearable_kind& kind) {
    if (const zorva_error_t refused = device_entry_refusal(device, true)) return refused;
    const sif_lock_guard api_lock(device->api_mutex);
    stream_slot& slot = device->compound_slots[kind.compound];
    // What the slot started is stopped, whatever a reconnection announced since.
    bool combined = false;
    {
        const sif_lock_guard lock(device->callback_mutex);
        combined = slot.callback != nullptr ? fed_by_combined(slot) : only_combined(device, kind);
    }
    if (!combined) return zorva_compound_stream_unsubscribe(device, kind.gateway_id);
    {
        const sif_lock_guard lock(device->callback_mutex);
        if (slot.callback == nullptr) return ZORVA_ERROR_NOT_SUBSCRIBED;
        slot = {};
        if (fed_by_combined(device->compound_slots[kind.other_compound])) return ZORVA_ERROR_NO_ERROR;
    }
    const clp_error_enum stopped = clp_client_compound_stream_stop(device->client, CLP_COMPOUND_STREAM_ENUM_WEARABLE);
    return clp_result_keeps_subscription(stopped) ? ZORVA_ERROR_NO_ERROR : zorva_error_from_clp(stopped);
}

void lens_configuration_receiver(const void* value, void* out) {
    std::memcpy(out, static_cast<const clp_property_value*>(value)->lens_configuration,
                sizeof(zorva_lens_configuration_t));
}

} // namespace

extern "C" {

ZORVA_EXPORT zorva_error_t zorva_wearable_foveated_gaze_subscribe(zorva_device_t* device,
                                                                  zorva_wearable_foveated_gaze_callback_t callback,
                                                                  void* user) {
    return EXPORT_REPORT(device,
                         zorva_stream_subscribe(device, ZORVA_STREAM_WEARABLE_FOVEATED_GAZE, as_any(callback), user));
}
ZORVA_EXPORT zorva_error_t zorva_wearable_foveated_gaze_unsubscribe(zorva_device_t* device) {
    return EXPORT_REPORT(device, zorva_stream_unsubscribe(device, ZORVA_STREAM_WEARABLE_FOVEATED_GAZE));
}

ZORVA_EXPORT zorva_error_t zorva_wearable_consumer_data_subscribe(zorva_device_t* device,
                                                                  zorva_wearable_consumer_data_callback_t callback,
                                                                  void* user) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return EXPORT_REPORT(device, wearable_subscribe(device, consumer, as_any(callback), user));
}
ZORVA_EXPORT zorva_error_t zorva_wearable_consumer_data_unsubscribe(zorva_device_t* device) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return EXPORT_REPORT(device, wearable_unsubscribe(device, consumer));
}

ZORVA_EXPORT zorva_error_t zorva_wearable_advanced_data_subscribe(zorva_device_t* device,
                                                                  zorva_wearable_advanced_data_callback_t callback,
                                                                  void* user) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return EXPORT_REPORT(device, wearable_subscribe(device, advanced, as_any(callback), user));
}
ZORVA_EXPORT zorva_error_t zorva_wearable_advanced_data_unsubscribe(zorva_device_t* device) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return EXPORT_REPORT(device, wearable_unsubscribe(device, advanced));
}

ZORVA_EXPORT zorva_error_t zorva_get_lens_configuration(zorva_device_t* device,
                                                        zorva_lens_configuration_t* configuration) {
    return EXPORT_REPORT(device,
                         zorva_property_get(device, lens_property, &lens_configuration_receiver, configuration));
}

ZORVA_EXPORT zorva_error_t zorva_set_lens_configuration(zorva_device_t* device,
                                                        const zorva_lens_configuration_t* configuration) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (configuration == nullptr) return EXPORT_REPORT(device, ZORVA_ERROR_INVALID_PARAMETER);
    clp_property_value value{};
    std::memcpy(value.lens_configuration, configuration, sizeof value.lens_configuration);
    return EXPORT_REPORT(device, zorva_property_set(device, lens_property, &value));
}

ZORVA_EXPORT zorva_error_t zorva_lens_configuration_writable(zorva_device_t* device, uint32_t* writable) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = device_entry_refusal(device, writable != nullptr)) {
        return EXPORT_REPORT(device, refused);
    }
    const sif_lock_guard lock(device->api_mutex);
    const clp_connect_response& info = device->connect_info;
    *writable = id_list_holds(info.settable_properties, info.settable_property_count, lens_property) ? 1 : 0;
    return ZORVA_ERROR_NO_ERROR;
}

} // extern "C"
