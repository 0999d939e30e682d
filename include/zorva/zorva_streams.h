/* Zorva: the data streams of a device and its notifications.
 *
 * Each subscribe function registers one callback per device and stream; zorva_device_process_callbacks calls it,
 * on the thread that processes, once per sample, with a record that is valid only during the call. Every
 * subscribe and unsubscribe is a request (see zorva.h). Their results: 0; 8 (NULL device or callback); 16; 3 the
 * device does not offer the stream; 11 already subscribed; 12 not subscribed (unsubscribe); 17 the device refuses
 * another subscriber; and the other results of requests. A connection that is lost does not fail them: the
 * subscription is kept (or dropped) all the same, and zorva_device_reconnect restores the device's side. A
 * failed subscribe changes nothing; after an unsubscribe returns, whatever its result, the callback is not called
 * again. */
#ifndef ZORVA_STREAMS_H
#define ZORVA_STREAMS_H

#include "zorva.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ---------------------------------------------------------------------------------------------------------------
 * Records
 * --------------------------------------------------------------------------------------------------------------- */

/* The point the user looks at, x and y. */
typedef struct zorva_gaze_point_t {
    int64_t timestamp_us;
    uint32_t validity;
    float position[2];
} zorva_gaze_point_t;

/* Where each eye's gaze starts from, x, y, z. */
typedef struct zorva_gaze_origin_t {
    int64_t timestamp_us;
    uint32_t left_validity;
    float left[3];
    uint32_t right_validity;
    float right[3];
} zorva_gaze_origin_t;

/* Each eye's position, x, y, z, normalized. */
typedef struct zorva_eye_position_normalized_t {
    int64_t timestamp_us;
    uint32_t left_validity;
    float left[3];
    uint32_t right_validity;
    float right[3];
} zorva_eye_position_normalized_t;

/* The head's position and its rotation about the x, y and z axes, each axis with its own validity; values under
 * an invalid validity are 0. */
typedef struct zorva_head_pose_t {
    int64_t timestamp_us;
    uint32_t position_validity;
    float position[3];
    uint32_t rotation_validity[3];
    float rotation[3];
} zorva_head_pose_t;

/* Guidance for placing each eye in front of the tracker, x, y, z. */
typedef struct zorva_user_position_guide_t {
    int64_t timestamp_us;
    uint32_t left_validity;
    float left[3];
    uint32_t right_validity;
    float right[3];
} zorva_user_position_guide_t;

/* One image of the secondary camera: four words that the device and the application agree on, and the image's
 * bytes. */
typedef struct zorva_secondary_camera_image_t {
    int64_t timestamp_us;
    uint32_t words[4];
    uint64_t size;
    const void* data;
} zorva_secondary_camera_image_t;

/* The user-presence status handed to zorva_user_presence_callback_t. */
typedef enum zorva_user_presence_status_t {
    ZORVA_USER_PRESENCE_UNKNOWN = 0,
    ZORVA_USER_PRESENCE_AWAY = 1,
    ZORVA_USER_PRESENCE_PRESENT = 2
} zorva_user_presence_status_t;

/* What a notification reports. Type 2 is a tracker event that carries no value; type 7 is not delivered. */
typedef enum zorva_notification_type_t {
    ZORVA_NOTIFICATION_TYPE_CALIBRATION_ACTIVE = 0, /* flag: a calibration runs */
    ZORVA_NOTIFICATION_TYPE_EXCLUSIVE_MODE = 1,     /* flag */
    ZORVA_NOTIFICATION_TYPE_DISPLAY_AREA = 3,       /* display area */
    ZORVA_NOTIFICATION_TYPE_OUTPUT_FREQUENCY = 4,   /* float, hertz */
    ZORVA_NOTIFICATION_TYPE_POWER_SAVE_ACTIVE = 5,  /* flag */
    ZORVA_NOTIFICATION_TYPE_DEVICE_PAUSED = 6,      /* flag */
    ZORVA_NOTIFICATION_TYPE_CALIBRATION_ID = 8,     /* uint32 */
    ZORVA_NOTIFICATION_TYPE_ENABLED_EYE = 9,        /* eye */
    ZORVA_NOTIFICATION_TYPE_FAULT = 10,             /* text: the tracker's fault text */
    ZORVA_NOTIFICATION_TYPE_WARNING = 11,           /* text: the tracker's warning text */
    ZORVA_NOTIFICATION_TYPE_FACE_TYPE = 12          /* text */
} zorva_notification_type_t;

/* Which member of zorva_notification_value_t a notification fills. */
typedef enum zorva_notification_value_kind_t {
    ZORVA_NOTIFICATION_VALUE_NONE = 0,
    ZORVA_NOTIFICATION_VALUE_FLOAT = 1,
    ZORVA_NOTIFICATION_VALUE_FLAG = 2,
    ZORVA_NOTIFICATION_VALUE_DISPLAY_AREA = 3,
    ZORVA_NOTIFICATION_VALUE_UINT32 = 4,
    ZORVA_NOTIFICATION_VALUE_EYE = 5,
    ZORVA_NOTIFICATION_VALUE_TEXT = 6
} zorva_notification_value_kind_t;

#define ZORVA_NOTIFICATION_VALUE_SIZE 512

typedef union zorva_notification_value_t {
    float float_value;
    uint32_t flag; /* 1 on, 0 off */
    zorva_display_area_t display_area;
    uint32_t uint32_value;
    uint32_t eye;                             /* a zorva_eye_t */
    char text[ZORVA_NOTIFICATION_VALUE_SIZE]; /* NUL-terminated, at most 511 characters */
} zorva_notification_value_t;

/* A change of the device's state: a zorva_notification_type_t, a zorva_notification_value_kind_t and the value. */
typedef struct zorva_notification_t {
    uint32_t type;
    uint32_t value_kind;
    zorva_notification_value_t value;
} zorva_notification_t;

typedef void (*zorva_gaze_point_callback_t)(const zorva_gaze_point_t* gaze_point, void* user);
typedef void (*zorva_gaze_origin_callback_t)(const zorva_gaze_origin_t* gaze_origin, void* user);
typedef void (*zorva_eye_position_normalized_callback_t)(const zorva_eye_position_normalized_t* eye_position,
                                                         void* user);
typedef void (*zorva_head_pose_callback_t)(const zorva_head_pose_t* head_pose, void* user);
/* `status` is a zorva_user_presence_status_t. */
typedef void (*zorva_user_presence_callback_t)(uint32_t status, int64_t timestamp_us, void* user);
typedef void (*zorva_user_position_guide_callback_t)(const zorva_user_position_guide_t* guide, void* user);
typedef void (*zorva_secondary_camera_image_callback_t)(const zorva_secondary_camera_image_t* image, void* user);
typedef void (*zorva_notifications_callback_t)(const zorva_notification_t* notification, void* user);

/* ---------------------------------------------------------------------------------------------------------------
 * Subscriptions
 * --------------------------------------------------------------------------------------------------------------- */

ZORVA_EXPORT zorva_error_t zorva_gaze_point_subscribe(zorva_device_t* device, zorva_gaze_point_callback_t callback,
                                                      void* user);
ZORVA_EXPORT zorva_error_t zorva_gaze_point_unsubscribe(zorva_device_t* device);

ZORVA_EXPORT zorva_error_t zorva_gaze_origin_subscribe(zorva_device_t* device, zorva_gaze_origin_callback_t callback,
                                                       void* user);
ZORVA_EXPORT zorva_error_t zorva_gaze_origin_unsubscribe(zorva_device_t* device);

ZORVA_EXPORT zorva_error_t zorva_eye_position_normalized_subscribe(zorva_device_t* device,
                                                                   zorva_eye_position_normalized_callback_t callback,
                                                                   void* user);
ZORVA_EXPORT zorva_error_t zorva_eye_position_normalized_unsubscribe(zorva_device_t* device);

ZORVA_EXPORT zorva_error_t zorva_head_pose_subscribe(zorva_device_t* device, zorva_head_pose_callback_t callback,
                                                     void* user);
ZORVA_EXPORT zorva_error_t zorva_head_pose_unsubscribe(zorva_device_t* device);

/* User presence is a property of the device: the callback first receives the current status, at the next
 * zorva_device_process_callbacks, and then every change. No status is delivered after the unsubscribe. */
ZORVA_EXPORT zorva_error_t zorva_user_presence_subscribe(zorva_device_t* device,
                                                         zorva_user_presence_callback_t callback, void* user);
ZORVA_EXPORT zorva_error_t zorva_user_presence_unsubscribe(zorva_device_t* device);

ZORVA_EXPORT zorva_error_t zorva_user_position_guide_subscribe(zorva_device_t* device,
                                                               zorva_user_position_guide_callback_t callback,
                                                               void* user);
ZORVA_EXPORT zorva_error_t zorva_user_position_guide_unsubscribe(zorva_device_t* device);

ZORVA_EXPORT zorva_error_t zorva_secondary_camera_image_subscribe(zorva_device_t* device,
                                                                  zorva_secondary_camera_image_callback_t callback,
                                                                  void* user);
ZORVA_EXPORT zorva_error_t zorva_secondary_camera_image_unsubscribe(zorva_device_t* device);

/* Subscribes to every notification the device offers (except user presence, face id, field of use and display
 * id, which have subscriptions of their own). The callback first receives the current value of each notifying
 * property, at the next zorva_device_process_callbacks, then every change. One request per property, each within
 * 30 s. Results: 0; 8; 16; 11 already subscribed; 1 the device answers that it does not support a property it
 * announced; the other results of requests. On failure every property started by this call is stopped again and
 * nothing is subscribed. A lost connection counts as success, as for the streams. */
ZORVA_EXPORT zorva_error_t zorva_notifications_subscribe(zorva_device_t* device,
                                                         zorva_notifications_callback_t callback, void* user);

/* Ends the notifications subscription and drops the notifications still queued for it. Results: 0 (the device's
 * answers are not looked at); 8; 16; 12 not subscribed. */
ZORVA_EXPORT zorva_error_t zorva_notifications_unsubscribe(zorva_device_t* device);

#ifdef __cplusplus
}
#endif

#endif /* ZORVA_STREAMS_H */
