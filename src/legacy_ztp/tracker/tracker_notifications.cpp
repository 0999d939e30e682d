// A notification becomes one tracker_notification by a table row: the record's type and value kind, and where
// the value comes from.
#include "legacy_ztp/tracker/tracker_engine.h"
#include "legacy_ztp/tracker/tracker_log.h"

namespace {

enum class source : uint8_t {
    none,
    set,         // the flag 1
    cleared,     // the flag 0
    points,      // three 3-D points
    first_float, // the float parameter
    pair_second, // the pair's second value, as a float
    paused,      // 0 resumed, 1 paused, anything else refused
    eye,         // 1 and 2 as they are, anything else 3
    first_u32,
    first_string,
};

struct notification_row {
    ztp_notification_id id;
    tracker_notification_type type;
    tracker_value_kind kind;
    source from;
};

constexpr notification_row rows[] = {
    {ZTP_NOTIFICATION_CALIBRATION_STARTED, TRACKER_NOTIFICATION_CALIBRATION_STARTED, TRACKER_VALUE_FLAG, source::set},
    {ZTP_NOTIFICATION_CALIBRATION_STOPPED, TRACKER_NOTIFICATION_CALIBRATION_STOPPED, TRACKER_VALUE_FLAG,
     source::cleared},
    {ZTP_NOTIFICATION_EXCLUSIVE_MODE_ON, TRACKER_NOTIFICATION_EXCLUSIVE_MODE_ON, TRACKER_VALUE_FLAG, source::set},
    {ZTP_NOTIFICATION_EXCLUSIVE_MODE_OFF, TRACKER_NOTIFICATION_EXCLUSIVE_MODE_OFF, TRACKER_VALUE_FLAG, source::cleared},
    {ZTP_NOTIFICATION_OPCODE_1410, TRACKER_NOTIFICATION_OPCODE_1410, TRACKER_VALUE_NONE, source::none},
    {ZTP_NOTIFICATION_DISPLAY_AREA, TRACKER_NOTIFICATION_DISPLAY_AREA, TRACKER_VALUE_DISPLAY_AREA, source::points},
    {ZTP_NOTIFICATION_OUTPUT_FREQUENCY, TRACKER_NOTIFICATION_OUTPUT_FREQUENCY, TRACKER_VALUE_FLOAT,
     source::first_float},
    {ZTP_NOTIFICATION_FREQUENCIES, TRACKER_NOTIFICATION_OUTPUT_FREQUENCY, TRACKER_VALUE_FLOAT, source::pair_second},
    {ZTP_NOTIFICATION_POWER_SAVE_ON, TRACKER_NOTIFICATION_POWER_SAVE_ON, TRACKER_VALUE_FLAG, source::set},
    {ZTP_NOTIFICATION_POWER_SAVE_OFF, TRACKER_NOTIFICATION_POWER_SAVE_OFF, TRACKER_VALUE_FLAG, source::cleared},
    {ZTP_NOTIFICATION_DEVICE_PAUSED, TRACKER_NOTIFICATION_DEVICE_PAUSED, TRACKER_VALUE_FLAG, source::paused},
    {ZTP_NOTIFICATION_ENABLED_EYE, TRACKER_NOTIFICATION_ENABLED_EYE, TRACKER_VALUE_EYE, source::eye},
    {ZTP_NOTIFICATION_CALIBRATION_ID, TRACKER_NOTIFICATION_CALIBRATION_ID, TRACKER_VALUE_U32, source::first_u32},
    {ZTP_NOTIFICATION_FAULT, TRACKER_NOTIFICATION_FAULT, TRACKER_VALUE_TEXT, source::first_string},
    {ZTP_NOTIFICATION_WARNING, TRACKER_NOTIFICATION_WARNING, TRACKER_VALUE_TEXT, source::first_string},
    {ZTP_NOTIFICATION_FACE_TYPE, TRACKER_NOTIFICATION_FACE_TYPE, TRACKER_VALUE_TEXT, source::first_string},
};

// The parameters a source reads, so that a message of another shape is refused instead of read.
bool has_params(const ztp_message& message, source from) {
    const auto first_is = [&](ztp_value_type type, int32_t count) {
        if (message.param_count < count || message.params == nullptr) return false;
        for (int32_t i = 0; i < count; ++i) {
            if (message.params[i].value_type != type) return false;
        }
        return true;
    };
    switch (from) {
    case source::points: return first_is(ZTP_VALUE_POINT3, 3);
    case source::first_float: return first_is(ZTP_VALUE_FLOAT, 1);
    case source::pair_second: return first_is(ZTP_VALUE_U32_PAIR, 1);
    case source::paused:
    case source::eye:
    case source::first_u32: return first_is(ZTP_VALUE_U32, 1);
    case source::first_string: return first_is(ZTP_VALUE_STRING, 1) && message.params[0].value.string != nullptr;
    default: return true;
    }
}

} // namespace

tracker_error process_notification(tracker_t* tracker, const ztp_message& message) {
    const notification_row* row = nullptr;
    for (const notification_row& candidate : rows) {
        if (candidate.id == message.notification_id) row = &candidate;
    }
    if (row == nullptr) return TRACKER_ERROR_NO_ERROR;
    if (!has_params(message, row->from)) {
        // Reported and dropped: a notification of the wrong shape says nothing about the connection.
        TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, "process_notification");
        return TRACKER_ERROR_NO_ERROR;
    }
    tracker_notification record{};
    record.type = row->type;
    record.value_kind = row->kind;
    const ztp_param* params = message.params;
    switch (row->from) {
    case source::none: break;
    case source::set: record.value.u32 = 1; break;
    case source::cleared: record.value.u32 = 0; break;
    case source::points:
        for (int i = 0; i < 3; ++i) {
            for (int axis = 0; axis < 3; ++axis) record.value.display_area[i * 3 + axis] = params[i].value.point3[axis];
        }
        break;
    case source::first_float: record.value.f32 = params[0].value.f32; break;
    case source::pair_second: record.value.f32 = static_cast<float>(params[0].value.pair.second); break;
    case source::paused: {
        const uint32_t paused = params[0].value.u32;
        if (paused > 1) {
            return static_cast<tracker_error>(TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, "process_notification"));
        }
        record.type = paused == 1 ? TRACKER_NOTIFICATION_DEVICE_PAUSED : TRACKER_NOTIFICATION_DEVICE_RESUMED;
        record.value.u32 = paused;
        break;
    }
    case source::eye: {
        const uint32_t eye = params[0].value.u32;
        record.value.u32 = eye == 1 || eye == 2 ? eye : 3;
        break;
    }
    case source::first_u32: record.value.u32 = params[0].value.u32; break;
    case source::first_string: copy_string(record.value.text, params[0].value.string, sizeof record.value.text); break;
    }
    const auto deliver = tracker->params.callbacks.notification;
    if (deliver == nullptr) return TRACKER_ERROR_OPERATION_FAILED;
    return deliver(tracker->params.user, &record) == 1 ? TRACKER_ERROR_NO_ERROR : TRACKER_ERROR_OPERATION_FAILED;
}
