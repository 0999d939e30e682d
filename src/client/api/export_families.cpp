#include "client/api/export_families.h"

#include "client/core/clp_results.h"
#include "context/api.h"

zorva_error_t device_command(zorva_device_t* device, const command_call& call) {
    if (const zorva_error_t refused = device_entry_refusal(device, true)) return refused;
    const sif_lock_guard lock(device->api_mutex);
    const clp_connect_response& info = device->connect_info;
    if ((call.options & COMMAND_ANNOUNCED) != 0 && !id_list_holds(info.commands, info.command_count, call.command)) {
        return ZORVA_ERROR_NOT_SUPPORTED;
    }
    const bool started = device->calibration_started != 0;
    if (call.step == calibration_step::start && started) return ZORVA_ERROR_CALIBRATION_ALREADY_STARTED;
    if ((call.step == calibration_step::stop || call.step == calibration_step::started) && !started) {
        return ZORVA_ERROR_CALIBRATION_NOT_STARTED;
    }
    clp_error_enum result = CLP_ERROR_ENUM_NO_ERROR;
    if ((call.options & COMMAND_MARKED) != 0) {
        const callback_guard receiving(device->api);
        result = clp_client_command(device->client, call.command, call.request, call.receiver, call.user);
    } else {
        result = clp_client_command(device->client, call.command, call.request, call.receiver, call.user);
    }
    if (call.step == calibration_step::start && result == CLP_ERROR_ENUM_NO_ERROR) device->calibration_started = 1;
    // A tracker that has left its calibration answers a stop with "not started": the flag follows it.
    if (call.step == calibration_step::stop &&
        (result == CLP_ERROR_ENUM_NO_ERROR || result == CLP_ERROR_ENUM_CALIBRATION_NOT_STARTED)) {
        device->calibration_started = 0;
    }
    return zorva_error_from_clp(result);
}
