// The exports of zorva.h that work on a device: its lifecycle, callback processing and waiting, reconnection and
// the clock exchanges.

#include <zorva/zorva.h>

#include "client/api/export_report.h"
#include "client/core/device.h"
#include "client/core/device_callbacks.h"
#include "client/core/device_timesync.h"
#include "context/codes.h"

namespace {

constexpr code_map<uint32_t, zorva_error_t> from_device[] = {
    {DEVICE_ERROR_NO_ERROR, ZORVA_ERROR_NO_ERROR},
    {DEVICE_ERROR_INTERNAL, ZORVA_ERROR_INTERNAL},
    {DEVICE_ERROR_NOT_SUPPORTED, ZORVA_ERROR_NOT_SUPPORTED},
    {DEVICE_ERROR_INVALID_PARAMETER, ZORVA_ERROR_INVALID_PARAMETER},
    {DEVICE_ERROR_CONNECTION_FAILED, ZORVA_ERROR_CONNECTION_FAILED},
    {DEVICE_ERROR_ALLOCATION_FAILED, ZORVA_ERROR_ALLOCATION_FAILED},
    {DEVICE_ERROR_CONNECTION_FAILED_DRIVER, ZORVA_ERROR_CONNECTION_FAILED_DRIVER},
    {DEVICE_ERROR_NOT_AVAILABLE, ZORVA_ERROR_NOT_AVAILABLE},
    {DEVICE_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS, ZORVA_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS},
};

zorva_error_t public_code(uint32_t device_result) {
    return map_code(from_device, device_result, ZORVA_ERROR_INTERNAL);
}

// A device function refused inside a callback of its own API: reported, and nothing else done.
bool refused_in_callback(const zorva_device_t* device, const char* function, int32_t line) {
    const zorva_error_t refused = device_entry_refusal(device, true);
    if (refused == ZORVA_ERROR_NO_ERROR) return false;
    api_log_error(device->api, refused, LOG_LEVEL_ERROR, __FILE__, function, line);
    return true;
}
#define REFUSED_IN_CALLBACK(device) refused_in_callback((device), __func__, __LINE__)

bool offers_timesync(const zorva_device_t* device) {
    return id_list_holds(device->connect_info.commands, device->connect_info.command_count, CLP_COMMAND_ENUM_TIMESYNC);
}

// The one exchange both timesync exports make; the caller has checked its arguments.
zorva_error_t exchange(zorva_device_t* device, zorva_timesync_data_t* out, const char* function) {
    if (refused_in_callback(device, function, __LINE__)) return ZORVA_ERROR_CALLBACK_IN_PROGRESS;
    const sif_lock_guard lock(device->api_mutex);
    if (!offers_timesync(device)) {
        return static_cast<zorva_error_t>(
            api_log_error(device->api, ZORVA_ERROR_NOT_SUPPORTED, LOG_LEVEL_ERROR, __FILE__, function, __LINE__));
    }
    zorva_timesync_data_t record{};
    const uint32_t result = device_timesync(device, &record);
    if (result == DEVICE_ERROR_NO_ERROR && out != nullptr) *out = record;
    return export_report(device, timesync_public_code(result), __FILE__, function, __LINE__);
}

} // namespace

extern "C" {

ZORVA_EXPORT zorva_error_t zorva_device_create(zorva_api_t* api, const char* url, uint32_t field_of_use,
                                               zorva_device_t** device) {
    if (api == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (device == nullptr ||
        (field_of_use != ZORVA_FIELD_OF_USE_INTERACTIVE && field_of_use != ZORVA_FIELD_OF_USE_ANALYTICAL)) {
        return static_cast<zorva_error_t>(API_LOG_ERROR(api, ZORVA_ERROR_INVALID_PARAMETER));
    }
    if (api_callback_in_progress(api)) {
        return static_cast<zorva_error_t>(API_LOG_ERROR(api, ZORVA_ERROR_CALLBACK_IN_PROGRESS));
    }
    const uint32_t created = device_create(api, device, url, field_of_use);
    const zorva_error_t result = public_code(created);
    const uint32_t level = result == ZORVA_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS ? LOG_LEVEL_INFORMATION : LOG_LEVEL_ERROR;
    return static_cast<zorva_error_t>(api_log_error(api, result, level, __FILE__, __func__, __LINE__));
}

ZORVA_EXPORT zorva_error_t zorva_device_destroy(zorva_device_t* device) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (REFUSED_IN_CALLBACK(device)) return ZORVA_ERROR_CALLBACK_IN_PROGRESS;
    device_teardown(device);
    return ZORVA_ERROR_NO_ERROR;
}

ZORVA_EXPORT zorva_error_t zorva_device_process_callbacks(zorva_device_t* device) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (REFUSED_IN_CALLBACK(device)) return ZORVA_ERROR_CALLBACK_IN_PROGRESS;
    return EXPORT_REPORT(device, public_code(process_callbacks(device)));
}

ZORVA_EXPORT zorva_error_t zorva_wait_for_callbacks(int32_t device_count, zorva_device_t* const* devices) {
    if (device_count < 1 || devices == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    for (int32_t i = 0; i < device_count; ++i) {
        if (devices[i] == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    }
    zorva_api_t* api = devices[0]->api;
    for (int32_t i = 1; i < device_count; ++i) {
        if (devices[i]->api != api) {
            return static_cast<zorva_error_t>(API_LOG_ERROR(api, ZORVA_ERROR_CONFLICTING_API_INSTANCES));
        }
    }
    if (api_callback_in_progress(api)) {
        return static_cast<zorva_error_t>(API_LOG_ERROR(api, ZORVA_ERROR_CALLBACK_IN_PROGRESS));
    }
    switch (device_wait_for_callbacks(device_count, devices)) {
    case DEVICE_WAIT_READY: return ZORVA_ERROR_NO_ERROR;
    case DEVICE_WAIT_TIMED_OUT: return ZORVA_ERROR_TIMED_OUT;
    default: return static_cast<zorva_error_t>(API_LOG_ERROR(api, ZORVA_ERROR_INTERNAL));
    }
}

ZORVA_EXPORT zorva_error_t zorva_device_clear_callback_buffers(zorva_device_t* device) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (REFUSED_IN_CALLBACK(device)) return ZORVA_ERROR_CALLBACK_IN_PROGRESS;
    const sif_lock_guard lock(device->api_mutex);
    device_clear_callback_buffers(device);
    return ZORVA_ERROR_NO_ERROR;
}

ZORVA_EXPORT zorva_error_t zorva_device_reconnect(zorva_device_t* device) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (REFUSED_IN_CALLBACK(device)) return ZORVA_ERROR_CALLBACK_IN_PROGRESS;
    const sif_lock_guard lock(device->api_mutex);
    // The module reconnects its tracker and restores its own subscriptions before the client reconnects.
    if (device->module != nullptr && platmod_reconnect(device->module) != 0) {
        return EXPORT_REPORT(device, ZORVA_ERROR_CONNECTION_FAILED);
    }
    const uint32_t result = device_reconnect(device);
    const zorva_error_t code = result == DEVICE_ERROR_NO_ERROR ? ZORVA_ERROR_NO_ERROR
                               : result == DEVICE_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS
                                   ? ZORVA_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS
                                   : ZORVA_ERROR_CONNECTION_FAILED;
    return EXPORT_REPORT(device, code);
}

ZORVA_EXPORT zorva_error_t zorva_update_timesync(zorva_device_t* device) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return exchange(device, nullptr, __func__);
}

ZORVA_EXPORT zorva_error_t zorva_timesync(zorva_device_t* device, zorva_timesync_data_t* data) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (data == nullptr) return EXPORT_REPORT(device, ZORVA_ERROR_INVALID_PARAMETER);
    return exchange(device, data, __func__);
}

} // extern "C"
