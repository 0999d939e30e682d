// The host's commands: the tracker's clock, the custom command and the calibration. Whether a calibration may
// start, stop or take points is the tracker's to decide; its refusal becomes the module's calibration codes.

#include "legacy_ztp/platmod/platmod_internal.h"
#include "legacy_ztp/platmod/platmod_log.h"

namespace {

constexpr code_map<tracker_error, platmod_error> calibration_map[] = {
    {TRACKER_ERROR_NO_ERROR, PLATMOD_ERROR_NO_ERROR},
    {TRACKER_ERROR_INVALID_PARAMETER, PLATMOD_ERROR_INVALID_PARAMETER},
    {TRACKER_ERROR_CONNECTION_FAILED, PLATMOD_ERROR_CONNECTION_FAILED},
    {TRACKER_ERROR_FIRMWARE_NO_RESPONSE, PLATMOD_ERROR_CONNECTION_FAILED},
    {TRACKER_ERROR_OPERATION_FAILED, PLATMOD_ERROR_OPERATION_FAILED},
    {TRACKER_ERROR_BAD_STATE, PLATMOD_ERROR_CALIBRATION_NOT_STARTED},
};

constexpr code_map<tracker_error, platmod_error> apply_map[] = {
    {TRACKER_ERROR_NO_ERROR, PLATMOD_ERROR_NO_ERROR},
    {TRACKER_ERROR_INTERNAL, PLATMOD_ERROR_OPERATION_FAILED},
    {TRACKER_ERROR_INVALID_PARAMETER, PLATMOD_ERROR_OPERATION_FAILED},
    {TRACKER_ERROR_OPERATION_FAILED, PLATMOD_ERROR_OPERATION_FAILED},
    {TRACKER_ERROR_CONNECTION_FAILED, PLATMOD_ERROR_CONNECTION_FAILED},
    {TRACKER_ERROR_FIRMWARE_NO_RESPONSE, PLATMOD_ERROR_CONNECTION_FAILED},
    {TRACKER_ERROR_BAD_STATE, PLATMOD_ERROR_CALIBRATION_IN_PROGRESS},
};

uint32_t calibration(platmod_t* p, tracker_error result, const char* function) {
    return PLATMOD_FAIL(p, map_code(calibration_map, result, PLATMOD_ERROR_INTERNAL), function);
}

// Start and stop: the tracker's refusal in its own state names which way the calibration stands.
uint32_t start_or_stop(platmod_t* p, tracker_error result, platmod_error bad_state, uint8_t active,
                       const char* function) {
    if (result == TRACKER_ERROR_NO_ERROR) {
        sif_lock_guard lock(p->state_mutex);
        p->state.calibration_active.value = active;
        return PLATMOD_ERROR_NO_ERROR;
    }
    platmod_error mapped = PLATMOD_ERROR_INTERNAL;
    if (tracker_unreachable(result)) mapped = PLATMOD_ERROR_CONNECTION_FAILED;
    if (result == TRACKER_ERROR_BAD_STATE) mapped = bad_state;
    return PLATMOD_FAIL(p, mapped, function);
}

} // namespace

uint32_t platmod_command_timestamp_get(platmod_t* p, uint64_t, uint64_t* out_tracker_time_us) {
    tracker_timesync_result sync{};
    const tracker_error result = tracker_timesync(p->tracker, &sync);
    if (result == TRACKER_ERROR_NO_ERROR) *out_tracker_time_us = sync.tracker_time_us;
    return PLATMOD_REQUEST_FAIL(p, result, "platmod_command_timestamp_get");
}

uint32_t platmod_command_custom_command(platmod_t* p, uint64_t, uint32_t custom_command_id, const void* data,
                                        uint64_t size, platmod_block_fn reply, void* user) {
    constexpr const char* name = "platmod_command_custom_command";
    if (custom_command_id != 0) return PLATMOD_FAIL(p, PLATMOD_ERROR_NOT_SUPPORTED, name);
    const tracker_error result = tracker_send_custom_command(p->tracker, data, size, reply, user);
    if (result == TRACKER_ERROR_ALLOCATION_FAILED) {
        log_custom_command_error(p->api, "ALLOCATION FAILED", __FILE__, __LINE__);
        return PLATMOD_FAIL(p, PLATMOD_ERROR_OPERATION_FAILED, name);
    }
    return PLATMOD_REQUEST_FAIL(p, result, name);
}

uint32_t platmod_command_calibration_start(platmod_t* p, uint64_t) {
    return start_or_stop(p, tracker_calibration_start(p->tracker), PLATMOD_ERROR_CALIBRATION_IN_PROGRESS, 1,
                         "platmod_command_calibration_start");
}

uint32_t platmod_command_calibration_stop(platmod_t* p, uint64_t) {
    return start_or_stop(p, tracker_calibration_stop(p->tracker), PLATMOD_ERROR_CALIBRATION_NOT_STARTED, 0,
                         "platmod_command_calibration_stop");
}

uint32_t platmod_command_calibration_clear(platmod_t* p, uint64_t) {
    const tracker_error result = tracker_calibration_clear(p->tracker);
    platmod_error mapped = result == TRACKER_ERROR_NO_ERROR ? PLATMOD_ERROR_NO_ERROR : PLATMOD_ERROR_INTERNAL;
    if (tracker_unreachable(result)) mapped = PLATMOD_ERROR_CONNECTION_FAILED;
    if (result == TRACKER_ERROR_BAD_STATE) mapped = PLATMOD_ERROR_CALIBRATION_NOT_STARTED;
    return PLATMOD_FAIL(p, mapped, "platmod_command_calibration_clear");
}

uint32_t platmod_command_calibration_collect_data_2d(platmod_t* p, uint64_t, float x, float y) {
    return calibration(p, tracker_calibration_add_point(p->tracker, x, y),
                       "platmod_command_calibration_collect_data_2d");
}

uint32_t platmod_command_calibration_discard_data_2d(platmod_t* p, uint64_t, float x, float y) {
    return calibration(p, tracker_calibration_remove_point(p->tracker, x, y),
                       "platmod_command_calibration_discard_data_2d");
}

uint32_t platmod_command_calibration_collect_data_3d(platmod_t* p, uint64_t, float x, float y, float z) {
    return calibration(p, tracker_calibration_add_point_3d(p->tracker, x, y, z),
                       "platmod_command_calibration_collect_data_3d");
}

uint32_t platmod_command_calibration_discard_data_3d(platmod_t* p, uint64_t, float x, float y, float z) {
    return calibration(p, tracker_calibration_remove_point_3d(p->tracker, x, y, z),
                       "platmod_command_calibration_discard_data_3d");
}

uint32_t platmod_command_calibration_compute_and_apply(platmod_t* p, uint64_t) {
    return calibration(p, tracker_calibration_compute_and_apply(p->tracker),
                       "platmod_command_calibration_compute_and_apply");
}

uint32_t platmod_command_calibration_apply(platmod_t* p, uint64_t, const void* data, uint64_t size) {
    constexpr const char* name = "platmod_command_calibration_apply";
    if (data == nullptr || size == 0) return PLATMOD_FAIL(p, PLATMOD_ERROR_INVALID_PARAMETER, name);
    return PLATMOD_FAIL(
        p, map_code(apply_map, tracker_calibration_apply(p->tracker, data, size), PLATMOD_ERROR_INTERNAL), name);
}

uint32_t platmod_command_calibration_retrieve(platmod_t* p, uint64_t, platmod_block_fn fn, void* user) {
    constexpr const char* name = "platmod_command_calibration_retrieve";
    if (fn == nullptr) return PLATMOD_FAIL(p, PLATMOD_ERROR_INVALID_PARAMETER, name);
    const tracker_block_receiver receiver{fn, user};
    return PLATMOD_REQUEST_FAIL(p, tracker_calibration_retrieve(p->tracker, &receiver), name);
}
