#include "client/core/device_timesync.h"

#include "client/core/clp_results.h"
#include "client/core/device.h"
#include "context/codes.h"

namespace {

constexpr int32_t exchanges_at_connection = 4;

// The clock exports keep a narrower table than the other device exports: a refused, starved or unavailable
// exchange is an internal failure to the caller.
constexpr code_map<uint32_t, zorva_error_t> to_public[] = {
    {DEVICE_ERROR_NO_ERROR, ZORVA_ERROR_NO_ERROR},
    {DEVICE_ERROR_INTERNAL, ZORVA_ERROR_INTERNAL},
    {DEVICE_ERROR_NOT_SUPPORTED, ZORVA_ERROR_NOT_SUPPORTED},
    {DEVICE_ERROR_CONNECTION_FAILED, ZORVA_ERROR_CONNECTION_FAILED},
    {DEVICE_ERROR_CONNECTION_FAILED_DRIVER, ZORVA_ERROR_CONNECTION_FAILED_DRIVER},
    {DEVICE_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS, ZORVA_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS},
};

} // namespace

zorva_error_t timesync_public_code(uint32_t device_result) {
    return map_code(to_public, device_result, ZORVA_ERROR_INTERNAL);
}

uint32_t device_timesync(zorva_device_t* device, zorva_timesync_data_t* out) {
    clp_timesync_result result{};
    const clp_error_enum exchanged = clp_client_timesync(device->client, &result);
    if (exchanged != CLP_ERROR_ENUM_NO_ERROR) {
        return DEVICE_LOG_ERROR(device->api, timesync_error_from_clp(exchanged));
    }
    *out = {result.request_time_us, result.response_time_us, result.tracker_time_us};
    int64_t offset_us = 0;
    if (timesync_history_add(&device->timesync, result.request_time_us, result.response_time_us, result.tracker_time_us,
                             &offset_us)) {
        device->time_offset_us.store(offset_us, std::memory_order_relaxed);
    }
    return DEVICE_ERROR_NO_ERROR;
}

void device_timesync_reset(zorva_device_t* device) {
    timesync_history_clear(&device->timesync);
    device->time_offset_us.store(0, std::memory_order_relaxed);
    if (device->client == nullptr ||
        !id_list_holds(device->connect_info.commands, device->connect_info.command_count, CLP_COMMAND_ENUM_TIMESYNC)) {
        return;
    }
    for (int32_t i = 0; i < exchanges_at_connection; ++i) {
        zorva_timesync_data_t ignored{};
        if (device_timesync(device, &ignored) != DEVICE_ERROR_NO_ERROR) return;
    }
}
