// Per-eye calibration points and the per-eye compute, on trackers that announce the capability.

#include "legacy_ztp/platmod/platmod_internal.h"
#include "legacy_ztp/platmod/platmod_log.h"

namespace {

enum per_eye_operation : uint32_t {
    COLLECT,
    DISCARD,
    COMPUTE
};

struct per_eye_map_row {
    tracker_error result;
    zorva_error_t by_operation[3];
};

constexpr per_eye_map_row per_eye_map[] = {
    {TRACKER_ERROR_NO_ERROR, {ZORVA_ERROR_NO_ERROR, ZORVA_ERROR_NO_ERROR, ZORVA_ERROR_NO_ERROR}},
    {TRACKER_ERROR_NOT_SUPPORTED, {ZORVA_ERROR_NOT_SUPPORTED, ZORVA_ERROR_NOT_SUPPORTED, ZORVA_ERROR_NOT_SUPPORTED}},
    {TRACKER_ERROR_INVALID_PARAMETER,
     {ZORVA_ERROR_INVALID_PARAMETER, ZORVA_ERROR_INVALID_PARAMETER, ZORVA_ERROR_INTERNAL}},
    {TRACKER_ERROR_CONNECTION_FAILED,
     {ZORVA_ERROR_CONNECTION_FAILED, ZORVA_ERROR_CONNECTION_FAILED, ZORVA_ERROR_CONNECTION_FAILED}},
    {TRACKER_ERROR_FIRMWARE_NO_RESPONSE,
     {ZORVA_ERROR_CONNECTION_FAILED, ZORVA_ERROR_CONNECTION_FAILED, ZORVA_ERROR_CONNECTION_FAILED}},
    {TRACKER_ERROR_OPERATION_FAILED,
     {ZORVA_ERROR_OPERATION_FAILED, ZORVA_ERROR_INTERNAL, ZORVA_ERROR_OPERATION_FAILED}},
    {TRACKER_ERROR_BAD_STATE,
     {ZORVA_ERROR_CALIBRATION_NOT_STARTED, ZORVA_ERROR_CALIBRATION_NOT_STARTED, ZORVA_ERROR_CALIBRATION_NOT_STARTED}},
};

zorva_error_t map_per_eye(tracker_error result, per_eye_operation operation) {
    for (const per_eye_map_row& row : per_eye_map) {
        if (row.result == result) return row.by_operation[operation];
    }
    return ZORVA_ERROR_INTERNAL;
}

constexpr uint32_t eyes = 3;

// The refusals every per-eye operation shares, in their order; 0 to go on.
zorva_error_t check(platmod_t* p, bool with_eye, uint32_t eye, bool with_outcome, const uint32_t* outcome,
                    const char* function) {
    if (p->capabilities.valid == 0) return PLATMOD_ZTP_FAIL(p, ZORVA_ERROR_NOT_SUPPORTED, function);
    if (p->capabilities.calibration_per_eye == 0) return PLATMOD_ZTP_FAIL(p, ZORVA_ERROR_NOT_SUPPORTED, function);
    if (with_eye && eye >= eyes) return ZORVA_ERROR_INVALID_PARAMETER;
    if (protocol_version(p) < TRACKER_PROTOCOL_8) return PLATMOD_ZTP_FAIL(p, ZORVA_ERROR_NOT_SUPPORTED, function);
    if (with_outcome && outcome == nullptr) return PLATMOD_ZTP_FAIL(p, ZORVA_ERROR_INVALID_PARAMETER, function);
    return ZORVA_ERROR_NO_ERROR;
}

zorva_error_t finish(platmod_t* p, tracker_error result, per_eye_operation operation, const char* function) {
    const zorva_error_t mapped = map_per_eye(result, operation);
    return mapped == ZORVA_ERROR_NO_ERROR ? mapped : PLATMOD_ZTP_FAIL(p, mapped, function);
}

} // namespace

zorva_error_t platmod_ztp_calibration_collect_data_per_eye_2d(platmod_t* p, float x, float y, uint32_t eye,
                                                              uint32_t* outcome) {
    constexpr const char* name = "platmod_ztp_calibration_collect_data_per_eye_2d";
    if (const zorva_error_t refused = check(p, true, eye, true, outcome, name)) return refused;
    uint32_t status = 0;
    const tracker_error result = tracker_calibration_add_point_per_eye(p->tracker, x, y, eye + 1, &status);
    if (result == TRACKER_ERROR_NO_ERROR) *outcome = status - 1;
    return finish(p, result, COLLECT, name);
}

zorva_error_t platmod_ztp_calibration_discard_data_per_eye_2d(platmod_t* p, float x, float y, uint32_t eye) {
    constexpr const char* name = "platmod_ztp_calibration_discard_data_per_eye_2d";
    if (const zorva_error_t refused = check(p, true, eye, false, nullptr, name)) return refused;
    return finish(p, tracker_calibration_remove_point_per_eye(p->tracker, x, y, eye + 1), DISCARD, name);
}

zorva_error_t platmod_ztp_calibration_compute_and_apply_per_eye(platmod_t* p, uint32_t* outcome) {
    constexpr const char* name = "platmod_ztp_calibration_compute_and_apply_per_eye";
    if (const zorva_error_t refused = check(p, false, 0, true, outcome, name)) return refused;
    uint32_t status = 0;
    const tracker_error result = tracker_calibration_compute_and_apply_per_eye(p->tracker, &status);
    if (result == TRACKER_ERROR_NO_ERROR) *outcome = status - 1;
    return finish(p, result, COMPUTE, name);
}
