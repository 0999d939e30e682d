// The exports of zorva_internal.h that only a legacy tracker's platform module serves: raw and foveated gaze,
// camera images, extensions, stream types, configuration keys, realms, statistics, display information,
// diagnostics and the gaze input device. A device on an external service answers each of them with
// ZORVA_ERROR_NOT_SUPPORTED, after the export's own argument tests and the callback test.

#include <zorva/zorva_internal.h>

#include "client/api/export_families.h"
#include "client/api/export_report.h"

#define ZORVA_LEGACY_EXPORT(name, parameters, arguments_ok)                           \
    ZORVA_EXPORT zorva_error_t name(zorva_device_t* device ZORVA_UNPACK parameters) { \
        if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;                  \
        return EXPORT_REPORT(device, legacy_refusal(device, arguments_ok));           \
    }
#define ZORVA_UNPACK(...) __VA_OPT__(, ) __VA_ARGS__

extern "C" {

ZORVA_LEGACY_EXPORT(zorva_gaze_raw_subscribe, (zorva_gaze_raw_callback_t callback, void*), callback != nullptr)
ZORVA_LEGACY_EXPORT(zorva_gaze_raw_unsubscribe, (), true)
ZORVA_LEGACY_EXPORT(zorva_foveated_rendering_gaze_point_subscribe,
                    (zorva_foveated_gaze_point_callback_t callback, void*), callback != nullptr)
ZORVA_LEGACY_EXPORT(zorva_foveated_rendering_gaze_point_unsubscribe, (), true)
ZORVA_LEGACY_EXPORT(zorva_image_subscribe, (zorva_image_callback_t callback, void*), callback != nullptr)
ZORVA_LEGACY_EXPORT(zorva_image_unsubscribe, (), true)
ZORVA_LEGACY_EXPORT(zorva_clean_ir_subscribe, (zorva_clean_ir_callback_t callback, void*), callback != nullptr)
ZORVA_LEGACY_EXPORT(zorva_clean_ir_unsubscribe, (), true)
ZORVA_LEGACY_EXPORT(zorva_enable_extension, (uint32_t), true)
ZORVA_LEGACY_EXPORT(zorva_enumerate_extensions, (zorva_extension_receiver_t receiver, void*), receiver != nullptr)
ZORVA_LEGACY_EXPORT(zorva_enumerate_enabled_extensions, (zorva_extension_receiver_t receiver, void*),
                    receiver != nullptr)
ZORVA_LEGACY_EXPORT(zorva_enumerate_stream_types, (zorva_stream_type_receiver_t receiver, void*), receiver != nullptr)
ZORVA_LEGACY_EXPORT(zorva_enumerate_stream_type_columns,
                    (uint32_t, zorva_stream_type_column_receiver_t receiver, void*), receiver != nullptr)
ZORVA_LEGACY_EXPORT(zorva_get_configuration_key, (char value[ZORVA_CONFIGURATION_VALUE_SIZE], const char* key),
                    value != nullptr && key != nullptr)
ZORVA_LEGACY_EXPORT(zorva_open_realm, (uint32_t, const void* key, int32_t key_size), key != nullptr && key_size > 0)
ZORVA_LEGACY_EXPORT(zorva_send_statistics, (const char* name, const char* value), name != nullptr && value != nullptr)
ZORVA_LEGACY_EXPORT(zorva_get_display_info, (zorva_display_info_t * info), info != nullptr)
ZORVA_LEGACY_EXPORT(zorva_diagnostics_get_data, (uint32_t, zorva_data_receiver_t receiver, void*), receiver != nullptr)
ZORVA_LEGACY_EXPORT(zorva_diagnostics_dump_images, (uint32_t, uint32_t), true)
ZORVA_LEGACY_EXPORT(zorva_get_gaze_hid_enabled, (uint32_t * enabled), enabled != nullptr)

// Display information cannot be set on any device. It touches nothing, so it needs neither lock nor callback test.
ZORVA_EXPORT zorva_error_t zorva_set_display_info(zorva_device_t* device, const zorva_display_info_t* info) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (info == nullptr) return EXPORT_REPORT(device, ZORVA_ERROR_INVALID_PARAMETER);
    return ZORVA_ERROR_NOT_SUPPORTED;
}

ZORVA_EXPORT zorva_error_t zorva_set_fw_upgrade_allowed(zorva_api_t* api, uint32_t /*allowed*/) {
    return static_cast<zorva_error_t>(API_LOG_ERROR(api, ZORVA_ERROR_NOT_SUPPORTED));
}

} // extern "C"
