/* Zorva: the full gaze data of each eye in one record.
 *
 * The subscription follows the rules of zorva_streams.h. */
#ifndef ZORVA_ADVANCED_H
#define ZORVA_ADVANCED_H

#include "zorva.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One eye of a gaze-data sample. The gaze origin and the normalized eye position share one measurement, whose
 * validity stands before each of them. */
typedef struct zorva_advanced_gaze_eye_t {
    uint32_t gaze_origin_validity;
    float gaze_origin[3];
    uint32_t eye_position_normalized_validity;
    float eye_position_normalized[3];
    uint32_t gaze_point_validity;
    float gaze_point_3d[3];
    float gaze_point_2d[2];
    uint32_t eyeball_center_validity;
    float eyeball_center[3];
    uint32_t pupil_diameter_validity;
    float pupil_diameter;
} zorva_advanced_gaze_eye_t;

typedef struct zorva_advanced_gaze_t {
    int64_t tracker_timestamp_us;
    int64_t timestamp_us;
    zorva_advanced_gaze_eye_t left;
    zorva_advanced_gaze_eye_t right;
} zorva_advanced_gaze_t;

typedef void (*zorva_gaze_data_callback_t)(const zorva_advanced_gaze_t* gaze_data, void* user);

ZORVA_EXPORT zorva_error_t zorva_gaze_data_subscribe(zorva_device_t* device, zorva_gaze_data_callback_t callback,
                                                     void* user);
ZORVA_EXPORT zorva_error_t zorva_gaze_data_unsubscribe(zorva_device_t* device);

#ifdef __cplusplus
}
#endif

#endif /* ZORVA_ADVANCED_H */
