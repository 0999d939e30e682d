// The exports of zorva_streams.h: one gateway call each, and the notifications pair, which starts and stops the
// device's property notifications itself.

#include <zorva/zorva_internal.h>
#include <zorva/zorva_streams.h>

#include "client/api/export_report.h"
#include "client/core/clp_results.h"
#include "client/core/device_callbacks.h"
#include "client/core/device_subscriptions.h"

namespace {

// The internal id of the secondary camera's stream.
constexpr uint32_t secondary_camera_stream = ZORVA_INTERNAL_STREAM_SECONDARY_CAMERA_IMAGE;

zorva_error_t start_notifications(zorva_device_t* device) {
    // A lost connection leaves the rest to start when the device reconnects.
    static constexpr notification_start_rule rule{CLP_ERROR_ENUM_NO_ERROR, CLP_ERROR_ENUM_CONNECTION_FAILED};
    const clp_error_enum started = device_notifications_start(device, rule);
    return started == CLP_ERROR_ENUM_NOT_SUPPORTED ? ZORVA_ERROR_INTERNAL : zorva_error_from_clp(started);
}

} // namespace

extern "C" {

ZORVA_EXPORT zorva_error_t zorva_gaze_point_subscribe(zorva_device_t* device, zorva_gaze_point_callback_t callback,
                                                      void* user) {
    return EXPORT_REPORT(device, zorva_stream_subscribe(device, ZORVA_STREAM_GAZE_POINT, as_any(callback), user));
}
ZORVA_EXPORT zorva_error_t zorva_gaze_point_unsubscribe(zorva_device_t* device) {
    return EXPORT_REPORT(device, zorva_stream_unsubscribe(device, ZORVA_STREAM_GAZE_POINT));
}

ZORVA_EXPORT zorva_error_t zorva_gaze_origin_subscribe(zorva_device_t* device, zorva_gaze_origin_callback_t callback,
                                                       void* user) {
    return EXPORT_REPORT(device, zorva_stream_subscribe(device, ZORVA_STREAM_GAZE_ORIGIN, as_any(callback), user));
}
ZORVA_EXPORT zorva_error_t zorva_gaze_origin_unsubscribe(zorva_device_t* device) {
    return EXPORT_REPORT(device, zorva_stream_unsubscribe(device, ZORVA_STREAM_GAZE_ORIGIN));
}

ZORVA_EXPORT zorva_error_t zorva_eye_position_normalized_subscribe(zorva_device_t* device,
                                                                   zorva_eye_position_normalized_callback_t callback,
                                                                   void* user) {
    return EXPORT_REPORT(device,
                         zorva_stream_subscribe(device, ZORVA_STREAM_EYE_POSITION_NORMALIZED, as_any(callback), user));
}
ZORVA_EXPORT zorva_error_t zorva_eye_position_normalized_unsubscribe(zorva_device_t* device) {
    return EXPORT_REPORT(device, zorva_stream_unsubscribe(device, ZORVA_STREAM_EYE_POSITION_NORMALIZED));
}

ZORVA_EXPORT zorva_error_t zorva_head_pose_subscribe(zorva_device_t* device, zorva_head_pose_callback_t callback,
                                                     void* user) {
    return EXPORT_REPORT(device, zorva_stream_subscribe(device, ZORVA_STREAM_HEAD_POSE, as_any(callback), user));
}
ZORVA_EXPORT zorva_error_t zorva_head_pose_unsubscribe(zorva_device_t* device) {
    return EXPORT_REPORT(device, zorva_stream_unsubscribe(device, ZORVA_STREAM_HEAD_POSE));
}

ZORVA_EXPORT zorva_error_t zorva_user_presence_subscribe(zorva_device_t* device,
                                                         zorva_user_presence_callback_t callback, void* user) {
    return EXPORT_REPORT(device,
                         zorva_property_subscribe(device, CLP_PROPERTY_ENUM_USER_PRESENCE, as_any(callback), user));
}
ZORVA_EXPORT zorva_error_t zorva_user_presence_unsubscribe(zorva_device_t* device) {
    return EXPORT_REPORT(device, zorva_property_unsubscribe(device, CLP_PROPERTY_ENUM_USER_PRESENCE));
}

ZORVA_EXPORT zorva_error_t zorva_user_position_guide_subscribe(zorva_device_t* device,
                                                               zorva_user_position_guide_callback_t callback,
                                                               void* user) {
    return EXPORT_REPORT(
        device, zorva_compound_stream_subscribe(device, ZORVA_STREAM_USER_POSITION_GUIDE, as_any(callback), user));
}
ZORVA_EXPORT zorva_error_t zorva_user_position_guide_unsubscribe(zorva_device_t* device) {
    return EXPORT_REPORT(device, zorva_compound_stream_unsubscribe(device, ZORVA_STREAM_USER_POSITION_GUIDE));
}

ZORVA_EXPORT zorva_error_t zorva_secondary_camera_image_subscribe(zorva_device_t* device,
                                                                  zorva_secondary_camera_image_callback_t callback,
                                                                  void* user) {
    return EXPORT_REPORT(device,
                         zorva_internal_stream_subscribe(device, secondary_camera_stream, as_any(callback), user));
}
ZORVA_EXPORT zorva_error_t zorva_secondary_camera_image_unsubscribe(zorva_device_t* device) {
    return EXPORT_REPORT(device, zorva_internal_stream_unsubscribe(device, secondary_camera_stream));
}

ZORVA_EXPORT zorva_error_t zorva_notifications_subscribe(zorva_device_t* device,
                                                         zorva_notifications_callback_t callback, void* user) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = device_entry_refusal(device, callback != nullptr)) {
        return EXPORT_REPORT(device, refused);
    }
    // The callback mutex is held for the slot alone, never across the requests; api_mutex keeps the slot meanwhile.
    const sif_lock_guard api_lock(device->api_mutex);
    bool subscribed = false;
    {
        const sif_lock_guard lock(device->callback_mutex);
        subscribed = device->notifications_slot.callback != nullptr;
    }
    if (subscribed) return EXPORT_REPORT(device, ZORVA_ERROR_ALREADY_SUBSCRIBED);
    // A platform module announces most of the tracker's changes to the callback itself.
    if (device->module != nullptr) {
        const zorva_error_t held = platmod_ztp_notifications_subscribe(device->module, callback, user);
        if (held != ZORVA_ERROR_NO_ERROR) return EXPORT_REPORT(device, held);
    }
    const zorva_error_t result = start_notifications(device);
    if (result != ZORVA_ERROR_NO_ERROR && device->module != nullptr) {
        (void)platmod_ztp_notifications_unsubscribe(device->module);
    }
    if (result == ZORVA_ERROR_NO_ERROR) {
        const sif_lock_guard lock(device->callback_mutex);
        device->notifications_slot = {as_any(callback), user};
    }
    return EXPORT_REPORT(device, result);
}

ZORVA_EXPORT zorva_error_t zorva_notifications_unsubscribe(zorva_device_t* device) {
    if (device == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (const zorva_error_t refused = device_entry_refusal(device, true)) return EXPORT_REPORT(device, refused);
    const sif_lock_guard api_lock(device->api_mutex);
    if (device->module != nullptr) (void)platmod_ztp_notifications_unsubscribe(device->module);
    {
        const sif_lock_guard lock(device->callback_mutex);
        if (device->notifications_slot.callback == nullptr) return EXPORT_REPORT(device, ZORVA_ERROR_NOT_SUBSCRIBED);
        device->notifications_slot = {};
        // The values queued for the other subscriptions stay theirs.
        const sif_lock_guard queue_lock(device->notification_mutex);
        notification_queue_keep(&device->notifications, kept_properties_mask);
    }
    const clp_connect_response& info = device->connect_info;
    for (int32_t i = 0; i < info.notification_property_count; ++i) {
        const uint32_t property = info.notification_properties[i];
        if (!serves_notifications_callback(property)) continue;
        if (clp_client_property_notification_stop(device->client, property) == CLP_ERROR_ENUM_CONNECTION_FAILED) break;
    }
    return ZORVA_ERROR_NO_ERROR;
}

} // extern "C"
