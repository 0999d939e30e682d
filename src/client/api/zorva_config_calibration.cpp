// The calibration exports of zorva_config.h: each one command, guarded by the flag that says whether this library
// started a calibration on the device.

#include <zorva/zorva_config.h>

#include "client/api/export_families.h"
#include "client/api/export_report.h"

namespace {

zorva_error_t calibrate(zorva_device_t* device, uint32_t command, calibration_step step,
                        const clp_command_request* request = nullptr) {
    return device_command(device, {command, request, nullptr, nullptr, COMMAND_ANNOUNCED, step});
}

zorva_error_t at_point(zorva_device_t* device, uint32_t command, float x, float y) {
    clp_command_request request{};
    request.point_2d[0] = x;
    request.point_2d[1] = y;
    return calibrate(device, command, calibration_step::started, &request);
}

zorva_error_t at_point(zorva_device_t* device, uint32_t command, float x, float y, float z) {
    clp_command_request request{};
    request.point_3d[0] = x;
    request.point_3d[1] = y;
    request.point_3d[2] = z;
    return calibrate(device, command, calibration_step::started, &request);
}

struct data_receiver {
    zorva_data_receiver_t receiver;
    void* user;
};

void calibration_data_receiver(const void* response, void* context) {
    const auto* c = static_cast<const data_receiver*>(context);
    const clp_blob& blob = static_cast<const clp_command_response*>(response)->calibration;
    c->receiver(blob.data, blob.size, c->user);
}

// Per-eye calibration is a legacy operation that only the platform module serves; the flag is tested first. The
// module reports its own failures.
template <typename Operation>
zorva_error_t per_eye(zorva_device_t* device, const char* name, bool arguments_ok, Operation operation) {
    const auto refuse = [&](zorva_error_t code, int32_t line) {
        return export_report(device, code, __FILE__, name, line);
    };
    if (const zorva_error_t refused = device_entry_refusal(device, arguments_ok)) return refuse(refused, __LINE__);
    const sif_lock_guard lock(device->api_mutex);
    if (device->calibration_started == 0) return refuse(ZORVA_ERROR_CALIBRATION_NOT_STARTED, __LINE__);
    if (device->module == nullptr) return refuse(ZORVA_ERROR_NOT_SUPPORTED, __LINE__);
    return operation(device->module);
}

} // namespace

extern "C" {

ZORVA_EXPORT zorva_error_t zorva_calibration_start(zorva_device_t* device) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return EXPORT_REPORT(device, calibrate(device, CLP_COMMAND_ENUM_CALIBRATION_START, calibration_step::start));
}

ZORVA_EXPORT zorva_error_t zorva_calibration_stop(zorva_device_t* device) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return EXPORT_REPORT(device, calibrate(device, CLP_COMMAND_ENUM_CALIBRATION_STOP, calibration_step::stop));
}

ZORVA_EXPORT zorva_error_t zorva_calibration_collect_data_2d(zorva_device_t* device, float x, float y) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return EXPORT_REPORT(device, at_point(device, CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_2D, x, y));
}

ZORVA_EXPORT zorva_error_t zorva_calibration_collect_data_3d(zorva_device_t* device, float x, float y, float z) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return EXPORT_REPORT(device, at_point(device, CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_3D, x, y, z));
}

ZORVA_EXPORT zorva_error_t zorva_calibration_discard_data_2d(zorva_device_t* device, float x, float y) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return EXPORT_REPORT(device, at_point(device, CLP_COMMAND_ENUM_CALIBRATION_DISCARD_DATA_2D, x, y));
}

ZORVA_EXPORT zorva_error_t zorva_calibration_discard_data_3d(zorva_device_t* device, float x, float y, float z) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return EXPORT_REPORT(device, at_point(device, CLP_COMMAND_ENUM_CALIBRATION_DISCARD_DATA_3D, x, y, z));
}

ZORVA_EXPORT zorva_error_t zorva_calibration_clear(zorva_device_t* device) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return EXPORT_REPORT(device, calibrate(device, CLP_COMMAND_ENUM_CALIBRATION_CLEAR, calibration_step::started));
}

ZORVA_EXPORT zorva_error_t zorva_calibration_compute_and_apply(zorva_device_t* device) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return EXPORT_REPORT(device,
                         calibrate(device, CLP_COMMAND_ENUM_CALIBRATION_COMPUTE_AND_APPLY, calibration_step::started));
}

ZORVA_EXPORT zorva_error_t zorva_calibration_retrieve(zorva_device_t* device, zorva_data_receiver_t receiver,
                                                      void* user) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (receiver == nullptr) return EXPORT_REPORT(device, ZORVA_ERROR_INVALID_PARAMETER);
    data_receiver context{receiver, user};
    return EXPORT_REPORT(
        device, device_command(device, {CLP_COMMAND_ENUM_CALIBRATION_RETRIEVE, nullptr, &calibration_data_receiver,
                                        &context, COMMAND_ANNOUNCED | COMMAND_MARKED, calibration_step::none}));
}

ZORVA_EXPORT zorva_error_t zorva_calibration_apply(zorva_device_t* device, const void* data, uint64_t size) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (data == nullptr || size == 0) return EXPORT_REPORT(device, ZORVA_ERROR_INVALID_PARAMETER);
    clp_command_request request{};
    request.calibration = {static_cast<const uint8_t*>(data), size};
    return EXPORT_REPORT(device,
                         calibrate(device, CLP_COMMAND_ENUM_CALIBRATION_APPLY, calibration_step::none, &request));
}

ZORVA_EXPORT zorva_error_t zorva_calibration_collect_data_per_eye_2d(zorva_device_t* device, float x, float y,
                                                                     uint32_t eye, uint32_t* outcome) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return per_eye(device, __func__, outcome != nullptr, [&](platmod_t* module) {
        return platmod_ztp_calibration_collect_data_per_eye_2d(module, x, y, eye, outcome);
    });
}

ZORVA_EXPORT zorva_error_t zorva_calibration_discard_data_per_eye_2d(zorva_device_t* device, float x, float y,
                                                                     uint32_t eye) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return per_eye(device, __func__, true, [&](platmod_t* module) {
        return platmod_ztp_calibration_discard_data_per_eye_2d(module, x, y, eye);
    });
}

ZORVA_EXPORT zorva_error_t zorva_calibration_compute_and_apply_per_eye(zorva_device_t* device, uint32_t* outcome) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return per_eye(device, __func__, outcome != nullptr, [&](platmod_t* module) {
        return platmod_ztp_calibration_compute_and_apply_per_eye(module, outcome);
    });
}

} // extern "C"
