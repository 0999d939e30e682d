/* Zorva: the data and settings of head-mounted devices.
 *
 * The subscriptions follow the rules of zorva_streams.h. A device that offers only the older combined wearable
 * stream still serves the consumer and the advanced data: the library feeds both from it, and stops it when the
 * last of the two is unsubscribed. */
#ifndef ZORVA_WEARABLE_H
#define ZORVA_WEARABLE_H

#include "zorva.h"

#ifdef __cplusplus
extern "C" {
#endif

/* A point of the foveated gaze: a tracking state (0, 1 or 2; the device's) and the point's x, y, z. */
typedef struct zorva_wearable_foveated_gaze_t {
    int64_t timestamp_us;
    uint32_t tracking_state;
    float value[3];
} zorva_wearable_foveated_gaze_t;

/* One eye of a consumer sample. `eye_closed` is 1 when the eye is closed, governed by `eye_openness_validity`. */
typedef struct zorva_wearable_consumer_eye_t {
    uint32_t pupil_position_validity;
    float pupil_position[2];
    uint32_t position_guide_validity;
    float position_guide[2];
    uint32_t eye_openness_validity;
    uint32_t eye_closed;
} zorva_wearable_consumer_eye_t;

/* Both eyes, the combined gaze (origin and direction, x, y, z), the distance at which the eyes converge, and two
 * advice flags (1 set): the user should improve their position, or increase the eye relief. */
typedef struct zorva_wearable_consumer_data_t {
    int64_t timestamp_us;
    zorva_wearable_consumer_eye_t left;
    zorva_wearable_consumer_eye_t right;
    uint32_t combined_origin_validity;
    float combined_origin[3];
    uint32_t combined_direction_validity;
    float combined_direction[3];
    uint32_t convergence_distance_validity;
    float convergence_distance;
    uint32_t improve_user_position;
    uint32_t increase_eye_relief;
} zorva_wearable_consumer_data_t;

/* One eye of an advanced sample: the eye's gaze (origin and direction, x, y, z), its pupil and its openness. */
typedef struct zorva_wearable_advanced_eye_t {
    uint32_t origin_validity;
    float origin[3];
    uint32_t direction_validity;
    float direction[3];
    uint32_t pupil_diameter_validity;
    float pupil_diameter;
    uint32_t pupil_position_validity;
    float pupil_position[2];
    uint32_t position_guide_validity;
    float position_guide[2];
    uint32_t eye_openness_validity;
    uint32_t eye_closed;
} zorva_wearable_advanced_eye_t;

/* The fields of zorva_wearable_consumer_data_t with each eye's full gaze and the tracker's own timestamp. */
typedef struct zorva_wearable_advanced_data_t {
    int64_t tracker_timestamp_us;
    int64_t timestamp_us;
    zorva_wearable_advanced_eye_t left;
    zorva_wearable_advanced_eye_t right;
    uint32_t combined_origin_validity;
    float combined_origin[3];
    uint32_t combined_direction_validity;
    float combined_direction[3];
    uint32_t convergence_distance_validity;
    float convergence_distance;
    uint32_t improve_user_position;
    uint32_t increase_eye_relief;
} zorva_wearable_advanced_data_t;

/* The positions of the device's two lenses, x, y, z each, in the device's order. */
typedef struct zorva_lens_configuration_t {
    float lens_position[2][3];
} zorva_lens_configuration_t;

typedef void (*zorva_wearable_foveated_gaze_callback_t)(const zorva_wearable_foveated_gaze_t* gaze, void* user);
typedef void (*zorva_wearable_consumer_data_callback_t)(const zorva_wearable_consumer_data_t* data, void* user);
typedef void (*zorva_wearable_advanced_data_callback_t)(const zorva_wearable_advanced_data_t* data, void* user);

ZORVA_EXPORT zorva_error_t zorva_wearable_foveated_gaze_subscribe(zorva_device_t* device,
                                                                  zorva_wearable_foveated_gaze_callback_t callback,
                                                                  void* user);
ZORVA_EXPORT zorva_error_t zorva_wearable_foveated_gaze_unsubscribe(zorva_device_t* device);

ZORVA_EXPORT zorva_error_t zorva_wearable_consumer_data_subscribe(zorva_device_t* device,
                                                                  zorva_wearable_consumer_data_callback_t callback,
                                                                  void* user);
ZORVA_EXPORT zorva_error_t zorva_wearable_consumer_data_unsubscribe(zorva_device_t* device);

ZORVA_EXPORT zorva_error_t zorva_wearable_advanced_data_subscribe(zorva_device_t* device,
                                                                  zorva_wearable_advanced_data_callback_t callback,
                                                                  void* user);
ZORVA_EXPORT zorva_error_t zorva_wearable_advanced_data_unsubscribe(zorva_device_t* device);

/* Reads the lens positions into *configuration. A request (see zorva.h); *configuration is untouched on
 * failure. */
ZORVA_EXPORT zorva_error_t zorva_get_lens_configuration(zorva_device_t* device,
                                                        zorva_lens_configuration_t* configuration);

/* Writes the lens positions. A request; 8 for NULL `configuration`, 3 when the device does not let them be
 * written. */
ZORVA_EXPORT zorva_error_t zorva_set_lens_configuration(zorva_device_t* device,
                                                        const zorva_lens_configuration_t* configuration);

/* Sets *writable to 1 when the device lets the lens positions be written, else 0, from what it announced when it
 * connected; sends nothing. Results: 0; 8; 16. */
ZORVA_EXPORT zorva_error_t zorva_lens_configuration_writable(zorva_device_t* device, uint32_t* writable);

#ifdef __cplusplus
}
#endif

#endif /* ZORVA_WEARABLE_H */
