/* Zorva: the configuration of a device and its calibration.
 *
 * The display area tells the tracker where the display is; zorva_calculate_display_area_basic computes it for a
 * flat display from the tracker's mounting. A calibration runs as start, a collect for every point the user
 * looks at, compute and apply, stop; its result can be retrieved as a blob, kept and applied again later.
 * The conventions of zorva.h hold throughout: most functions here are requests, the face type, illumination
 * mode, digital syncport and per-eye functions are legacy operations. */
#ifndef ZORVA_CONFIG_H
#define ZORVA_CONFIG_H

#include "zorva.h"

#ifdef __cplusplus
extern "C" {
#endif

#define ZORVA_DISPLAY_ID_SIZE 256
#define ZORVA_DEVICE_NAME_SIZE 64 /* as read; a name is written from up to 255 characters */
#define ZORVA_FACE_TYPE_SIZE 64
#define ZORVA_ILLUMINATION_MODE_SIZE 64

/* How the tracker is mounted, as its service sent it at connection: the display-area calculation subtracts
 * `offset_1` from every corner, rotates the corners about the x axis by `angle` (degrees) and adds `offset_2`.
 * `value_1` and `value_2` are passed on as the tracker gives them. */
typedef struct zorva_geometry_mounting_t {
    uint32_t value_1;
    float value_2;
    float angle;
    float offset_1[3];
    float offset_2[3];
} zorva_geometry_mounting_t;

/* Receives one output frequency, in hertz. */
typedef void (*zorva_output_frequency_receiver_t)(float frequency, void* user);

/* Receives one text of a list (a face type, an illumination mode); `text` is valid only during the call. */
typedef void (*zorva_text_receiver_t)(const char* text, void* user);

/* Receives the display id, a NUL-terminated text valid only during the call. */
typedef void (*zorva_display_id_callback_t)(const char* display_id, void* user);

/* Receives one digital syncport event: the port's value, its time on the tracker's clock and on the clock of
 * zorva_system_clock, in microseconds. */
typedef void (*zorva_digital_syncport_callback_t)(uint32_t value, int64_t tracker_timestamp_us, int64_t timestamp_us,
                                                  void* user);

/* ---------------------------------------------------------------------------------------------------------------
 * Display area and display id
 * --------------------------------------------------------------------------------------------------------------- */

/* Reads the display area into *area. A request; *area is untouched on failure. */
ZORVA_EXPORT zorva_error_t zorva_get_display_area(zorva_device_t* device, zorva_display_area_t* area);

/* Writes the display area. A request; 8 for NULL `area`. */
ZORVA_EXPORT zorva_error_t zorva_set_display_area(zorva_device_t* device, const zorva_display_area_t* area);

/* Computes the display area of a flat display of `width` x `height` (in the unit of the mounting's offsets),
 * shifted sideways by `offset`, from the tracker's mounting (see zorva_get_geometry_mounting), into *area: the
 * display's own frame has its origin at the middle of its bottom edge, x across, y up. Pure arithmetic: touches
 * no device, takes no lock and may be called from anywhere; `api` is used only to log. Any finite or infinite
 * input is computed through. Results: 0; 8 (NULL `api` without a line, NULL `geometry`, NULL `area`; *area is
 * then untouched). `area` must not overlap `geometry`. */
ZORVA_EXPORT zorva_error_t zorva_calculate_display_area_basic(zorva_api_t* api, float width, float height, float offset,
                                                              const zorva_geometry_mounting_t* geometry,
                                                              zorva_display_area_t* area);

/* Copies the mounting that the device's service sent when it last (re)connected into *geometry; sends nothing.
 * Results: 0; 8; 16. */
ZORVA_EXPORT zorva_error_t zorva_get_geometry_mounting(zorva_device_t* device, zorva_geometry_mounting_t* geometry);

/* Reads the id of the display the tracker is attached to, at most 255 characters and a NUL. A request. */
ZORVA_EXPORT zorva_error_t zorva_get_display_id(zorva_device_t* device, char display_id[ZORVA_DISPLAY_ID_SIZE]);

/* Writes the display id; a longer text is cut to 255 characters. A request; 8 for NULL `display_id`. */
ZORVA_EXPORT zorva_error_t zorva_set_display_id(zorva_device_t* device, const char* display_id);

/* Subscribes to changes of the display id. The callback first receives the current value, at the next
 * zorva_device_process_callbacks. A request; 8 for a NULL callback, 11 when already subscribed. A lost
 * connection does not fail it: the subscription is kept and zorva_device_reconnect restores it. */
ZORVA_EXPORT zorva_error_t zorva_display_id_subscribe(zorva_device_t* device, zorva_display_id_callback_t callback,
                                                      void* user);

/* Ends the display id subscription; a value still queued for it is not delivered. A request; 12 when not subscribed.
 * A lost connection does not fail it. */
ZORVA_EXPORT zorva_error_t zorva_display_id_unsubscribe(zorva_device_t* device);

/* ---------------------------------------------------------------------------------------------------------------
 * Output frequency, device name, enabled eye
 * --------------------------------------------------------------------------------------------------------------- */

/* Reads the gaze output frequency, in hertz. A request. */
ZORVA_EXPORT zorva_error_t zorva_get_output_frequency(zorva_device_t* device, float* frequency);

/* Sets the gaze output frequency, in hertz, to one the device lists (zorva_enumerate_output_frequencies). A
 * request; 8 for a negative frequency or NaN. */
ZORVA_EXPORT zorva_error_t zorva_set_output_frequency(zorva_device_t* device, float frequency);

/* Calls `receiver` once for every output frequency the device offers, in the device's order, on the calling
 * thread before it returns. A request; 8 for a NULL receiver, 3 when the device cannot list them. */
ZORVA_EXPORT zorva_error_t zorva_enumerate_output_frequencies(zorva_device_t* device,
                                                              zorva_output_frequency_receiver_t receiver, void* user);

/* Reads the device's name: at most 63 characters and a NUL. A request. */
ZORVA_EXPORT zorva_error_t zorva_get_device_name(zorva_device_t* device, char name[ZORVA_DEVICE_NAME_SIZE]);

/* Names the device; a longer name is cut to 255 characters, and a name above 63 characters cannot be read back
 * whole. A request; 8 for NULL `name`. */
ZORVA_EXPORT zorva_error_t zorva_set_device_name(zorva_device_t* device, const char* name);

/* Reads which eyes the tracker follows, a zorva_eye_t. A request. */
ZORVA_EXPORT zorva_error_t zorva_get_enabled_eye(zorva_device_t* device, uint32_t* eye);

/* Sets which eyes the tracker follows, a zorva_eye_t. A request; 8 for a value above ZORVA_EYE_BOTH, with
 * nothing sent. */
ZORVA_EXPORT zorva_error_t zorva_set_enabled_eye(zorva_device_t* device, uint32_t eye);

/* ---------------------------------------------------------------------------------------------------------------
 * Face type and illumination mode (legacy operations)
 * --------------------------------------------------------------------------------------------------------------- */

/* Reads the face type the tracker is set to, NUL-terminated. A legacy operation; 8 for NULL `face_type`. */
ZORVA_EXPORT zorva_error_t zorva_get_face_type(zorva_device_t* device, char face_type[ZORVA_FACE_TYPE_SIZE]);

/* Sets the face type, one of those zorva_enumerate_face_types lists. A legacy operation; 8 for NULL `face_type`,
 * 13 when the tracker cannot change it now. */
ZORVA_EXPORT zorva_error_t zorva_set_face_type(zorva_device_t* device, const char* face_type);

/* Calls `receiver` once for every face type the tracker offers, in the tracker's order. A legacy operation; 8 for
 * a NULL receiver. The receiver runs with the device's API lock held. */
ZORVA_EXPORT zorva_error_t zorva_enumerate_face_types(zorva_device_t* device, zorva_text_receiver_t receiver,
                                                      void* user);

/* Reads the illumination mode, NUL-terminated. A legacy operation; 8 for NULL `mode`. */
ZORVA_EXPORT zorva_error_t zorva_get_illumination_mode(zorva_device_t* device, char mode[ZORVA_ILLUMINATION_MODE_SIZE]);

/* Sets the illumination mode, one of those zorva_enumerate_illumination_modes lists. A tracker that offers just
 * "Default" and "LOWBLINK" takes any text but exactly "LOWBLINK" as "Default"; any other tracker refuses
 * "LOWBLINK" with 3 and judges the other texts itself. A legacy operation; 8 for NULL `mode`. */
ZORVA_EXPORT zorva_error_t zorva_set_illumination_mode(zorva_device_t* device, const char* mode);

/* Calls `receiver` once for every illumination mode, in the tracker's order. A legacy operation; 8 for a NULL
 * receiver. The receiver runs with the device's API lock held. */
ZORVA_EXPORT zorva_error_t zorva_enumerate_illumination_modes(zorva_device_t* device, zorva_text_receiver_t receiver,
                                                              void* user);

/* ---------------------------------------------------------------------------------------------------------------
 * Digital syncport (legacy operations)
 * --------------------------------------------------------------------------------------------------------------- */

/* Subscribes to the tracker's digital syncport events, which reach `callback` from zorva_device_process_callbacks.
 * Results: 0 (also while the tracker cannot be reached: the subscription is kept and restored when it
 * reconnects); 8, also for a NULL callback; 16; 3 the tracker has no
 * syncport (checked before any lock is taken); 11 already subscribed; 17 the tracker refuses another subscriber;
 * 1. */
ZORVA_EXPORT zorva_error_t zorva_digital_syncport_subscribe(zorva_device_t* device,
                                                            zorva_digital_syncport_callback_t callback, void* user);

/* Ends the syncport subscription; no event is delivered after it returns. Results: 0; 8; 16; 3; 12 not
 * subscribed; 1. */
ZORVA_EXPORT zorva_error_t zorva_digital_syncport_unsubscribe(zorva_device_t* device);

/* ---------------------------------------------------------------------------------------------------------------
 * Calibration
 *
 * The library remembers per device whether it started a calibration: zorva_calibration_start sets it when the
 * device accepts, zorva_calibration_stop clears it when the device accepts, and every (re)connection clears it.
 * While it is clear, the collect, discard, clear and compute functions return ZORVA_ERROR_CALIBRATION_NOT_STARTED
 * (10) without sending anything; while it is set, a second start returns ZORVA_ERROR_CALIBRATION_ALREADY_STARTED
 * (9). A device that another client is calibrating answers ZORVA_ERROR_CALIBRATION_BUSY (15). Coordinates are sent
 * as given, without range checks.
 * --------------------------------------------------------------------------------------------------------------- */

/* Starts a calibration. A request; 9 when this library already started one. */
ZORVA_EXPORT zorva_error_t zorva_calibration_start(zorva_device_t* device);

/* Stops the calibration. A request; 10 when none was started. A failed stop keeps the calibration started. */
ZORVA_EXPORT zorva_error_t zorva_calibration_stop(zorva_device_t* device);

/* Collects calibration data while the user looks at the display point (x, y). A request; 10 when not started. */
ZORVA_EXPORT zorva_error_t zorva_calibration_collect_data_2d(zorva_device_t* device, float x, float y);

/* Collects calibration data while the user looks at the point (x, y, z) in space. A request; 10 when not
 * started. */
ZORVA_EXPORT zorva_error_t zorva_calibration_collect_data_3d(zorva_device_t* device, float x, float y, float z);

/* Discards the data collected for the display point (x, y). A request; 10 when not started. */
ZORVA_EXPORT zorva_error_t zorva_calibration_discard_data_2d(zorva_device_t* device, float x, float y);

/* Discards the data collected for the point (x, y, z). A request; 10 when not started. */
ZORVA_EXPORT zorva_error_t zorva_calibration_discard_data_3d(zorva_device_t* device, float x, float y, float z);

/* Discards all data collected in this calibration. A request; 10 when not started. */
ZORVA_EXPORT zorva_error_t zorva_calibration_clear(zorva_device_t* device);

/* Computes a calibration from the collected data and applies it. A request; 10 when not started. */
ZORVA_EXPORT zorva_error_t zorva_calibration_compute_and_apply(zorva_device_t* device);

/* Hands the device's current calibration to `receiver` once, as a blob that zorva_calibration_apply takes back
 * and zorva_calibration_parse reads; `data` is valid only during the call. Works with or without a started
 * calibration. The receiver runs as a callback of the device's API context (API calls from it return 16). A
 * request; 8 for a NULL receiver; the receiver is not called on failure. */
ZORVA_EXPORT zorva_error_t zorva_calibration_retrieve(zorva_device_t* device, zorva_data_receiver_t receiver,
                                                      void* user);

/* Sends a blob that zorva_calibration_retrieve gave back to the device, unchanged. Works with or without a
 * started calibration. A request; 8 for NULL `data` or `size` 0. */
ZORVA_EXPORT zorva_error_t zorva_calibration_apply(zorva_device_t* device, const void* data, uint64_t size);

/* Per-eye calibration: legacy operations, served by trackers that have the ZORVA_CAPABILITY_CALIBRATION_PER_EYE
 * capability, within a calibration this library started. `eye` is a zorva_eye_t; `outcome` receives the tracker's
 * per-eye result, 0, 1 or 2, in the tracker's order, only on success. Common results: 0; 8 (NULL `outcome`, an eye
 * above 2, or an argument the tracker refuses); 16; 10 not started (checked before the device's kind, and also
 * when the tracker says so); 3 no per-eye calibration; 5; 13; 1. */

/* Collects data for the display point (x, y) for the chosen eye or eyes. Blocks up to 10 s. */
ZORVA_EXPORT zorva_error_t zorva_calibration_collect_data_per_eye_2d(zorva_device_t* device, float x, float y,
                                                                     uint32_t eye, uint32_t* outcome);

/* Discards the data of the display point (x, y) for the chosen eye or eyes. Blocks up to 3 s. */
ZORVA_EXPORT zorva_error_t zorva_calibration_discard_data_per_eye_2d(zorva_device_t* device, float x, float y,
                                                                     uint32_t eye);

/* Computes and applies a calibration per eye. Blocks up to 30 s. */
ZORVA_EXPORT zorva_error_t zorva_calibration_compute_and_apply_per_eye(zorva_device_t* device, uint32_t* outcome);

#ifdef __cplusplus
}
#endif

#endif /* ZORVA_CONFIG_H */
