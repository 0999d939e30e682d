// The exports of zorva_internal.h that only a legacy tracker's platform module serves: raw and foveated gaze,
// camera images, extensions, stream types, configuration keys, realms, statistics, display information,
// diagnostics and the gaze input device. Each passes the application's pointers and numbers to the module of an
// in-process device unchanged; a device on an external service answers ZORVA_ERROR_NOT_SUPPORTED, after the
// export's own argument tests and the callback test.

#include <zorva/zorva_internal.h>

#include "client/api/export_families.h"
#include "client/api/export_report.h"

namespace {
constexpr module_line own = module_line::export_too;
constexpr module_line quiet = module_line::module_only;
} // namespace

extern "C" {

ZORVA_MODULE_EXPORT(zorva_gaze_raw_subscribe, (zorva_gaze_raw_callback_t callback, void* user), callback != nullptr,
                    quiet, platmod_ztp_gaze_raw_subscribe(module, callback, user))
ZORVA_MODULE_EXPORT(zorva_gaze_raw_unsubscribe, (), true, quiet, platmod_ztp_gaze_raw_unsubscribe(module))
ZORVA_MODULE_EXPORT(zorva_foveated_rendering_gaze_point_subscribe,
                    (zorva_foveated_gaze_point_callback_t callback, void* user), callback != nullptr, quiet,
                    platmod_ztp_foveated_rendering_gaze_point_subscribe(module, callback, user))
ZORVA_MODULE_EXPORT(zorva_foveated_rendering_gaze_point_unsubscribe, (), true, quiet,
                    platmod_ztp_foveated_rendering_gaze_point_unsubscribe(module))
ZORVA_MODULE_EXPORT(zorva_image_subscribe, (zorva_image_callback_t callback, void* user), callback != nullptr, own,
                    platmod_ztp_image_subscribe(module, callback, user))
ZORVA_MODULE_EXPORT(zorva_image_unsubscribe, (), true, own, platmod_ztp_image_unsubscribe(module))
ZORVA_MODULE_EXPORT(zorva_clean_ir_subscribe, (zorva_clean_ir_callback_t callback, void* user), callback != nullptr,
                    own, platmod_ztp_clean_ir_subscribe(module, callback, user))
ZORVA_MODULE_EXPORT(zorva_clean_ir_unsubscribe, (), true, own, platmod_ztp_clean_ir_unsubscribe(module))
ZORVA_MODULE_EXPORT(zorva_enable_extension, (uint32_t extension), true, quiet,
                    platmod_ztp_enable_extension(module, extension))
ZORVA_MODULE_EXPORT(zorva_enumerate_extensions, (zorva_extension_receiver_t receiver, void* user), receiver != nullptr,
                    quiet, platmod_ztp_enumerate_extensions(module, receiver, user))
ZORVA_MODULE_EXPORT(zorva_enumerate_enabled_extensions, (zorva_extension_receiver_t receiver, void* user),
                    receiver != nullptr, quiet, platmod_ztp_enumerate_enabled_extensions(module, receiver, user))
ZORVA_MODULE_EXPORT(zorva_enumerate_stream_types, (zorva_stream_type_receiver_t receiver, void* user),
                    receiver != nullptr, quiet, platmod_ztp_enumerate_stream_types(module, receiver, user))
ZORVA_MODULE_EXPORT(zorva_enumerate_stream_type_columns,
                    (uint32_t stream_type, zorva_stream_type_column_receiver_t receiver, void* user),
                    receiver != nullptr, quiet,
                    platmod_ztp_enumerate_stream_type_columns(module, stream_type, receiver, user))
ZORVA_MODULE_EXPORT(zorva_get_configuration_key, (char value[ZORVA_CONFIGURATION_VALUE_SIZE], const char* key),
                    value != nullptr && key != nullptr, own, platmod_ztp_get_configuration_key(module, value, key))
ZORVA_MODULE_EXPORT(zorva_open_realm, (uint32_t realm, const void* key, int32_t key_size),
                    key != nullptr && key_size > 0, own,
                    platmod_ztp_open_realm(module, realm, key, static_cast<uint32_t>(key_size)))
// The statistics travel on the module's own services connection, which serializes them.
ZORVA_MODULE_EXPORT(zorva_send_statistics, (const char* name, const char* value), name != nullptr && value != nullptr,
                    own, platmod_ztp_send_statistics(module, name, value), module_lock::none)
ZORVA_MODULE_EXPORT(zorva_get_display_info, (zorva_display_info_t * info), info != nullptr, quiet,
                    platmod_ztp_get_display_info(module, info))
ZORVA_MODULE_EXPORT(zorva_diagnostics_get_data, (uint32_t kind, zorva_data_receiver_t receiver, void* user),
                    receiver != nullptr, quiet, platmod_ztp_diagnostics_get_data(module, kind, receiver, user))
ZORVA_MODULE_EXPORT(zorva_diagnostics_dump_images, (uint32_t first, uint32_t second), true, quiet,
                    platmod_ztp_diagnostics_dump_images(module, first, second))
ZORVA_MODULE_EXPORT(zorva_get_gaze_hid_enabled, (uint32_t * enabled), enabled != nullptr, quiet,
                    platmod_ztp_get_gaze_hid_enabled(module, enabled))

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
