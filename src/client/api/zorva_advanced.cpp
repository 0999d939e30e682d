// The exports of zorva_advanced.h.

#include <zorva/zorva_advanced.h>

#include "client/api/export_report.h"
#include "client/core/device_subscriptions.h"

extern "C" {

ZORVA_EXPORT zorva_error_t zorva_gaze_data_subscribe(zorva_device_t* device, zorva_gaze_data_callback_t callback,
                                                     void* user) {
    return EXPORT_REPORT(device, zorva_stream_subscribe(device, ZORVA_STREAM_GAZE_DATA, as_any(callback), user));
}
ZORVA_EXPORT zorva_error_t zorva_gaze_data_unsubscribe(zorva_device_t* device) {
    return EXPORT_REPORT(device, zorva_stream_unsubscribe(device, ZORVA_STREAM_GAZE_DATA));
}

} // extern "C"
