/* Zorva: the client library through which applications use eye trackers.
 *
 * Start here: create an API context, find device URLs, create a device, subscribe to what it streams, then call
 * zorva_device_process_callbacks (optionally after zorva_wait_for_callbacks) on a thread of yours. Every callback
 * runs on the thread that processes; the library starts no threads of its own.
 *
 * Every function returns a zorva_error_t unless said otherwise. Functions that take a device or an API context
 * and may block, lock or change state refuse with ZORVA_ERROR_CALLBACK_IN_PROGRESS when called from inside a
 * callback of the same API context. Times are microseconds. */
#ifndef ZORVA_H
#define ZORVA_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Exported names come from one list, through a .def file on Windows and a version script elsewhere. */
#if defined(_WIN32)
#define ZORVA_EXPORT
#else
#define ZORVA_EXPORT __attribute__((visibility("default")))
#endif

typedef enum zorva_error_t {
    ZORVA_ERROR_NO_ERROR = 0,
    ZORVA_ERROR_INTERNAL = 1,
    ZORVA_ERROR_NOT_SUPPORTED = 3,
    ZORVA_ERROR_NOT_AVAILABLE = 4,
    ZORVA_ERROR_CONNECTION_FAILED = 5,
    ZORVA_ERROR_TIMED_OUT = 6,
    ZORVA_ERROR_ALLOCATION_FAILED = 7,
    ZORVA_ERROR_INVALID_PARAMETER = 8,
    ZORVA_ERROR_CALIBRATION_ALREADY_STARTED = 9,
    ZORVA_ERROR_CALIBRATION_NOT_STARTED = 10,
    ZORVA_ERROR_ALREADY_SUBSCRIBED = 11,
    ZORVA_ERROR_NOT_SUBSCRIBED = 12,
    ZORVA_ERROR_OPERATION_FAILED = 13,
    ZORVA_ERROR_CONFLICTING_API_INSTANCES = 14,
    ZORVA_ERROR_CALIBRATION_BUSY = 15,
    ZORVA_ERROR_CALLBACK_IN_PROGRESS = 16,
    ZORVA_ERROR_TOO_MANY_SUBSCRIBERS = 17,
    ZORVA_ERROR_CONNECTION_FAILED_DRIVER = 18,
    ZORVA_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS = 20
} zorva_error_t;

/* Log levels of the application's log callback. */
typedef enum zorva_log_level_t {
    ZORVA_LOG_LEVEL_ERROR = 0,
    ZORVA_LOG_LEVEL_WARNING = 1,
    ZORVA_LOG_LEVEL_INFO = 2,
    ZORVA_LOG_LEVEL_DEBUG = 3,
    ZORVA_LOG_LEVEL_TRACE = 4
} zorva_log_level_t;

/* The application's allocator, copied by value. Both functions are called on the library's callers' threads,
 * possibly several at once. malloc_func returns NULL when it cannot allocate. */
typedef void* (*zorva_malloc_func_t)(void* ctx, uint64_t size);
typedef void (*zorva_free_func_t)(void* ctx, void* pointer);
typedef struct custom_alloc {
    void* ctx;
    zorva_malloc_func_t malloc_func;
    zorva_free_func_t free_func;
} custom_alloc;

/* The application's log callback, copied by value. `text` is valid only during the call, which may come from
 * several threads at once. */
typedef void (*zorva_log_func_t)(void* log_context, uint32_t level, const char* text);
typedef struct custom_log {
    void* log_context;
    zorva_log_func_t log_func;
} custom_log;

typedef struct zorva_version_t {
    int32_t major;
    int32_t minor;
    int32_t revision;
    int32_t build;
} zorva_version_t;

typedef struct zorva_api_t zorva_api_t;

/* Creates an API context. `allocator` and `log` may be NULL: memory then comes from the runtime heap and lines
 * go nowhere. On success *api holds the context; on failure it is NULL, except for ZORVA_ERROR_INVALID_PARAMETER
 * (NULL `api`, or an allocator or log callback without its functions), which leaves it untouched. Results: 0, 7
 * when the context cannot be allocated, 8, 1 when the system cannot give a clock or a thread-local slot. Does not
 * block. */
ZORVA_EXPORT zorva_error_t zorva_api_create(zorva_api_t** api, const custom_alloc* allocator, const custom_log* log);

/* Destroys an API context whose devices are all destroyed. Results: 0; 8 for NULL; 16 from inside one of its
 * callbacks, where the context stays usable. */
ZORVA_EXPORT zorva_error_t zorva_api_destroy(zorva_api_t* api);

/* Writes the library's version. Results: 0; 8 for NULL. */
ZORVA_EXPORT zorva_error_t zorva_get_api_version(zorva_version_t* version);

/* The message for a result code; never NULL. The text for a code this library does not define lives in a
 * buffer of the calling thread until its next such call; every other text is static. */
ZORVA_EXPORT const char* zorva_error_message(zorva_error_t error);

/* ---------------------------------------------------------------------------------------------------------------
 * Conventions of every function below and of the other headers, which each include this one: zorva_streams.h
 * (data streams and notifications), zorva_advanced.h (full gaze data), zorva_wearable.h (head-mounted devices),
 * zorva_config.h (configuration and calibration) and zorva_internal.h (the platform's own tools and legacy
 * trackers' own data).
 *
 * Results. Each returns a zorva_error_t. A NULL device or API context gives ZORVA_ERROR_INVALID_PARAMETER (8)
 * without a log line (there is no context to write it to); every other failure is written to the application's
 * log callback once by each layer that sees it, at level ZORVA_LOG_LEVEL_ERROR, naming the function.
 *
 * Re-entry. A function that takes a device or an API context and may block, lock or change state returns
 * ZORVA_ERROR_CALLBACK_IN_PROGRESS (16) when the calling thread is inside a callback of the same API context:
 * a stream, notification or receiver callback, or a URL receiver during discovery. zorva_system_clock and
 * zorva_calculate_display_area_basic may be called from anywhere.
 *
 * Requests. Most device functions are one request to the device's service: they send it and wait for the
 * answer, at most 30 s, holding the device's API lock, so the requests of one device run one at a time while
 * other devices carry on. Their results: 0 done; 8 an invalid argument; 16 inside a callback; 3 the device did not
 * announce the property, stream or command when it connected (nothing is sent); 5 the connection is lost or no
 * answer came within 30 s; 18 the service's driver failed; 4, 7, 13, 15, 17 as the service answers; 1 anything
 * else. A function that differs says so.
 *
 * Legacy operations. Some functions are served only for devices that the library serves itself (every URL that
 * does not begin "zorva-clp://"); a device reached through an external service answers ZORVA_ERROR_NOT_SUPPORTED
 * (3). They talk to the tracker directly and block while it answers, at most 3 s for each tracker request
 * unless said otherwise, holding the device's API lock.
 *
 * Callbacks. Stream and notification callbacks run only inside zorva_device_process_callbacks, on the thread that
 * calls it; receivers given to a function run on the calling thread before that function returns. Every record
 * and every pointer handed to a callback is valid only during that call: copy what you keep.
 *
 * Clock. Timestamps are microseconds of the clock that zorva_system_clock reads (a monotonic counter of this
 * computer): the library keeps, per device, the offset from the tracker's clock to this one and adds it to every
 * timestamp it delivers. Fields named tracker_timestamp_us are on the tracker's own clock.
 *
 * Validity. A validity field is ZORVA_VALIDITY_VALID (1) when the values it governs are measured, and
 * ZORVA_VALIDITY_INVALID (0) otherwise; the values under an invalid validity carry nothing.
 * --------------------------------------------------------------------------------------------------------------- */

typedef enum zorva_validity_t {
    ZORVA_VALIDITY_INVALID = 0,
    ZORVA_VALIDITY_VALID = 1
} zorva_validity_t;

/* The purpose the application declares when it creates a device. */
typedef enum zorva_field_of_use_t {
    ZORVA_FIELD_OF_USE_INTERACTIVE = 1,
    ZORVA_FIELD_OF_USE_ANALYTICAL = 2
} zorva_field_of_use_t;

/* Eye selection of the enabled-eye setting, its notification and the per-eye calibration. */
typedef enum zorva_eye_t {
    ZORVA_EYE_LEFT = 0,
    ZORVA_EYE_RIGHT = 1,
    ZORVA_EYE_BOTH = 2
} zorva_eye_t;

/* Sizes of the text fields and buffers of this interface, terminating NUL included. */
#define ZORVA_DEVICE_INFO_LONG_TEXT_SIZE 256
#define ZORVA_DEVICE_INFO_SHORT_TEXT_SIZE 128
#define ZORVA_STATE_TEXT_SIZE 512
#define ZORVA_TRACK_BOX_VALUE_COUNT 24 /* eight corner points of x, y, z */

/* A flat display placed in the tracker's coordinate frame: the x, y, z of three of its corners. */
typedef struct zorva_display_area_t {
    float top_left[3];
    float top_right[3];
    float bottom_left[3];
} zorva_display_area_t;

/* Receives a block of bytes: calibration data, a custom command's reply, diagnostics data. */
typedef void (*zorva_data_receiver_t)(const void* data, uint64_t size, void* user);

/* ---------------------------------------------------------------------------------------------------------------
 * Devices
 * --------------------------------------------------------------------------------------------------------------- */

typedef struct zorva_device_t zorva_device_t;

/* Creates a device from a URL that discovery reported, and connects it: it returns only once the device's service
 * has answered with what the device offers. A "zorva-clp://" URL is served by an external service; any other URL
 * by a service that the library hosts in the calling process, which drives the tracker itself. `url` is shorter
 * than 256 characters; `field_of_use` is a zorva_field_of_use_t. On success *device holds the device; on any
 * failure it is NULL (left untouched when `device` is NULL). Results: 0; 8 (NULL `device`, `field_of_use` not 1
 * or 2, `url` NULL, empty or too long); 16; 7 no memory; 5 the device or its service cannot be reached; 18 the
 * service's driver failed; 20 a firmware upgrade is in progress (written at level ZORVA_LOG_LEVEL_INFO); 1 the
 * system refused a lock or an identifier. Blocks while it connects: up to 1 s per channel, up to 30 s for the
 * service's answer and up to four clock exchanges of at most 1 s each; a legacy tracker's own connection takes up
 * to 3 s more. Destroy the device before its API context. */
ZORVA_EXPORT zorva_error_t zorva_device_create(zorva_api_t* api, const char* url, uint32_t field_of_use,
                                               zorva_device_t** device);

/* Closes the device's connections and frees it; the pointer is invalid afterwards. Do not use the device on
 * another thread meanwhile. Results: 0; 8 for NULL; 16 inside a callback, where the device stays usable. */
ZORVA_EXPORT zorva_error_t zorva_device_destroy(zorva_device_t* device);

/* Delivers everything that has arrived for the device to its callbacks, on the calling thread: first the queued
 * notifications (the current values that new property subscriptions receive), then stream data and
 * notifications in the order they arrived. For a legacy tracker it first reads what the tracker sent. Does not
 * wait for data (see zorva_wait_for_callbacks). While a callback runs, other threads that subscribe or unsubscribe
 * on the device wait for it to return. Results: 0; 8; 16 (from inside one of its own callbacks, which delivers
 * nothing); 5 the connection is lost (queued notifications are still delivered); 18; 1. */
ZORVA_EXPORT zorva_error_t zorva_device_process_callbacks(zorva_device_t* device);

/* Waits until one of `device_count` devices, all of one API context, has something to process. Returns at once
 * when a device already holds data; otherwise it waits in slices of 100 ms within a budget of 100 ms, so a call
 * lasts about 100 ms at most and up to about 200 ms when another thread's request for one of the trackers
 * interrupts it. Results: 0 something arrived, or there was nothing to wait on; 6 nothing arrived, without a log
 * line; 1 the system could not wait (more than 64 handles); 8 (`device_count` below 1, NULL `devices` or a NULL
 * entry, without a line); 14 devices of different API contexts; 16. */
ZORVA_EXPORT zorva_error_t zorva_wait_for_callbacks(int32_t device_count, zorva_device_t* const* devices);

/* Drops everything queued for the device without calling any callback; subscriptions stay. Data that arrives
 * afterwards is delivered as usual. Results: 0; 8; 16. Holds the device's API lock while the queues drain. */
ZORVA_EXPORT zorva_error_t zorva_device_clear_callback_buffers(zorva_device_t* device);

/* Restores a lost connection and every subscription of the device, and restarts the clock synchronisation. Queued
 * notifications are dropped; each subscribed property delivers its current value again. A calibration in progress is
 * forgotten (see zorva_calibration_start). Results: 0; 8; 16; 5 the device cannot be reached or refused a subscription
 * (what was restored stays restored: call again); 20. Blocks as zorva_device_create does. */
ZORVA_EXPORT zorva_error_t zorva_device_reconnect(zorva_device_t* device);

/* ---------------------------------------------------------------------------------------------------------------
 * Clocks
 * --------------------------------------------------------------------------------------------------------------- */

/* One clock exchange: when the request left and the answer arrived, on this computer's clock, and the tracker's
 * clock in the answer; all microseconds. */
typedef struct zorva_timesync_data_t {
    int64_t request_time_us;
    int64_t response_time_us;
    int64_t tracker_time_us;
} zorva_timesync_data_t;

/* The clock of every timestamp this library delivers, in microseconds. Results: 0; 8 (NULL `api` without a line,
 * NULL `time_us`). Does not block and may be called from inside a callback. */
ZORVA_EXPORT zorva_error_t zorva_system_clock(zorva_api_t* api, int64_t* time_us);

/* Measures the tracker's clock once more, so that the offset follows the tracker's drift: of the last ten
 * measurements within 30 s, the one with the shortest round trip, weighted by its age, gives the offset. An
 * exchange whose round trip exceeds 6 ms is not recorded and still succeeds. Results: 0; 8; 16; 3 the device does
 * not offer clock exchanges; 5; 18; 1, also when no answer came within 1 s. Blocks up to about 1 s. */
ZORVA_EXPORT zorva_error_t zorva_update_timesync(zorva_device_t* device);

/* As zorva_update_timesync, and writes the exchange's raw values into *data, also when its round trip was too
 * long to be recorded; *data is untouched on failure. Results as zorva_update_timesync, and 8 for NULL `data`. */
ZORVA_EXPORT zorva_error_t zorva_timesync(zorva_device_t* device, zorva_timesync_data_t* data);

/* ---------------------------------------------------------------------------------------------------------------
 * What a device offers
 * --------------------------------------------------------------------------------------------------------------- */

/* Streams of zorva_stream_supported. */
typedef enum zorva_stream_t {
    ZORVA_STREAM_GAZE_POINT = 0,
    ZORVA_STREAM_GAZE_ORIGIN = 1,
    ZORVA_STREAM_EYE_POSITION_NORMALIZED = 2,
    ZORVA_STREAM_USER_PRESENCE = 3,
    ZORVA_STREAM_HEAD_POSE = 4,
    ZORVA_STREAM_GAZE_DATA = 5,
    ZORVA_STREAM_DIGITAL_SYNCPORT = 6,
    ZORVA_STREAM_DIAGNOSTICS_IMAGE = 7,
    ZORVA_STREAM_USER_POSITION_GUIDE = 8,
    ZORVA_STREAM_WEARABLE_CONSUMER_DATA = 9,
    ZORVA_STREAM_WEARABLE_ADVANCED_DATA = 10,
    ZORVA_STREAM_WEARABLE_FOVEATED_GAZE = 11
} zorva_stream_t;

/* Capabilities of zorva_capability_supported. */
typedef enum zorva_capability_t {
    ZORVA_CAPABILITY_DISPLAY_AREA_WRITABLE = 0,
    ZORVA_CAPABILITY_CALIBRATION_2D = 1,
    ZORVA_CAPABILITY_CALIBRATION_3D = 2,
    ZORVA_CAPABILITY_CALIBRATION_PER_EYE = 4,
    ZORVA_CAPABILITY_COMBINED_GAZE_VR = 5,
    ZORVA_CAPABILITY_FACE_TYPE = 6,
    ZORVA_CAPABILITY_USER_POSITION_GUIDE_XY = 7,
    ZORVA_CAPABILITY_USER_POSITION_GUIDE_Z = 8,
    ZORVA_CAPABILITY_WEARABLE_LIMITED_IMAGE = 9,
    ZORVA_CAPABILITY_WEARABLE_PUPIL_DIAMETER = 10,
    ZORVA_CAPABILITY_WEARABLE_PUPIL_POSITION = 11,
    ZORVA_CAPABILITY_WEARABLE_EYE_OPENNESS = 12,
    ZORVA_CAPABILITY_WEARABLE_3D_GAZE_PER_EYE = 13,
    ZORVA_CAPABILITY_WEARABLE_USER_POSITION_GUIDE_XY = 14,
    ZORVA_CAPABILITY_WEARABLE_TRACKING_IMPROVEMENTS = 15,
    ZORVA_CAPABILITY_WEARABLE_CONVERGENCE_DISTANCE = 16,
    ZORVA_CAPABILITY_WEARABLE_IMPROVE_USER_POSITION = 17,
    ZORVA_CAPABILITY_WEARABLE_INCREASE_EYE_RELIEF = 18
} zorva_capability_t;

/* States of zorva_get_state_bool (flags), zorva_get_state_uint32 (the calibration id) and zorva_get_state_string
 * (the tracker's fault and warning texts). */
typedef enum zorva_state_t {
    ZORVA_STATE_POWER_SAVE_ACTIVE = 0,
    ZORVA_STATE_REMOTE_WAKE_ACTIVE = 1,
    ZORVA_STATE_DEVICE_PAUSED = 2,
    ZORVA_STATE_EXCLUSIVE_MODE = 3,
    ZORVA_STATE_FAULT = 4,
    ZORVA_STATE_WARNING = 5,
    ZORVA_STATE_CALIBRATION_ID = 6,
    ZORVA_STATE_CALIBRATION_ACTIVE = 7
} zorva_state_t;

/* The device's identity texts, as its service sent them when it connected; each NUL-terminated. Their meaning is
 * the service's: the library copies them. */
typedef struct zorva_device_info_t {
    char device_info_text_1[ZORVA_DEVICE_INFO_LONG_TEXT_SIZE];
    char device_info_text_2[ZORVA_DEVICE_INFO_LONG_TEXT_SIZE];
    char device_info_text_3[ZORVA_DEVICE_INFO_LONG_TEXT_SIZE];
    char device_info_text_4[ZORVA_DEVICE_INFO_LONG_TEXT_SIZE];
    char device_info_text_5[ZORVA_DEVICE_INFO_SHORT_TEXT_SIZE];
    char device_info_text_6[ZORVA_DEVICE_INFO_SHORT_TEXT_SIZE];
    char device_info_text_7[ZORVA_DEVICE_INFO_SHORT_TEXT_SIZE];
    char device_info_text_8[ZORVA_DEVICE_INFO_SHORT_TEXT_SIZE];
    char device_info_text_9[ZORVA_DEVICE_INFO_LONG_TEXT_SIZE];
    char build_version[ZORVA_DEVICE_INFO_LONG_TEXT_SIZE];
} zorva_device_info_t;

/* Sets *supported to 1 when the device offers the zorva_stream_t `stream`, else 0. Answers from what the device
 * announced when it connected, or for a legacy tracker from what the tracker listed; sends nothing. Results: 0;
 * 8 (NULL `supported`, negative `stream`); 16. */
ZORVA_EXPORT zorva_error_t zorva_stream_supported(zorva_device_t* device, int32_t stream, uint32_t* supported);

/* Sets *supported to 1 when the device has the zorva_capability_t `capability`, else 0; an unknown capability is
 * simply not supported. Per-eye calibration and face type are answered only by a legacy tracker, which is asked
 * (one request), as it is for combined gaze; the others come from what the device announced. Results: 0; 8 (NULL
 * `supported`, negative `capability`); 16; 5 or 1 when a legacy tracker's answer fails (*supported is then 0). */
ZORVA_EXPORT zorva_error_t zorva_capability_supported(zorva_device_t* device, int32_t capability, uint32_t* supported);

/* Reads a flag state (power save, remote wake, paused, exclusive mode, calibration active) into *value as 1 or
 * 0. A request. Results as requests, and 8 for a state that is no flag (ZORVA_STATE_CALIBRATION_ID is asked for
 * and then refused); *value is untouched on failure. */
ZORVA_EXPORT zorva_error_t zorva_get_state_bool(zorva_device_t* device, uint32_t state, uint32_t* value);

/* Reads ZORVA_STATE_CALIBRATION_ID into *value. A request; results as requests, and 8 for any other state (a
 * flag state is asked for and then refused); *value is untouched on failure. */
ZORVA_EXPORT zorva_error_t zorva_get_state_uint32(zorva_device_t* device, uint32_t state, uint32_t* value);

/* Copies the tracker's fault (ZORVA_STATE_FAULT) or warning (ZORVA_STATE_WARNING) text, at most 511 characters
 * and NUL-padded, into `text`. A legacy operation that answers from what the tracker reported when it connected
 * and in its notifications since; sends nothing. Results: 0; 8 (NULL `text`, another state); 16; 3 (an external
 * service, or a tracker that has no such text or whose status could not be read). */
ZORVA_EXPORT zorva_error_t zorva_get_state_string(zorva_device_t* device, uint32_t state,
                                                  char text[ZORVA_STATE_TEXT_SIZE]);

/* Writes the box in which the tracker can follow the user's eyes: eight corner points of x, y, z in the
 * tracker's coordinate frame, in the tracker's order. A legacy operation (one request). Results: 0; 8 (NULL
 * `track_box`, or the tracker found the request invalid); 16; 3 (an external service); 5; 1. */
ZORVA_EXPORT zorva_error_t zorva_get_track_box(zorva_device_t* device, float track_box[ZORVA_TRACK_BOX_VALUE_COUNT]);

/* Copies the identity texts the device sent when it (re)connected into *info. Sends nothing. Results: 0; 8;
 * 16; 1 when a text the service sent is not terminated within its field (*info untouched). */
ZORVA_EXPORT zorva_error_t zorva_get_device_info(zorva_device_t* device, zorva_device_info_t* info);

/* ---------------------------------------------------------------------------------------------------------------
 * Discovery
 * --------------------------------------------------------------------------------------------------------------- */

/* Receives one device URL; `url` is valid only during the call. */
typedef void (*zorva_url_receiver_t)(const char* url, void* user);

/* Sources of zorva_enumerate_local_device_urls_ex, or-ed together. Services on this computer ("zorva-clp://"
 * URLs) are always listed, and a tracker that such a service already offers is listed only through it. */
#define ZORVA_DISCOVERY_QUERY_PIPE_AND_FIXED_HOST 0x2u /* an older tracker service's query pipe, and a second host */
#define ZORVA_DISCOVERY_LOCALHOST_TCP 0x4u             /* a tracker listening on this computer's loopback address */
#define ZORVA_DISCOVERY_PREFIXED_PIPES 0x8u            /* trackers announced by their named pipes */
/* The mask of zorva_enumerate_local_device_urls: every source but the query pipe and the second host. */
#define ZORVA_DISCOVERY_DEFAULT 0xFFFFFFFCu

/* Hands every device URL found on this computer to `receiver`, one at a time on the calling thread, before it
 * returns; nothing is kept between calls. The receiver runs as a callback of `api`, so it cannot call functions
 * of the same API context (they return 16): keep the URLs and use them afterwards. A source that is absent (no
 * pipe, a refused or silent host) yields nothing and is no failure. Results: 0; 8 (NULL `api` without a line,
 * NULL `receiver`, `source_mask` 0); 1 a source or the listing of services failed (URLs reported before stay
 * reported, later sources do not run). Blocks at most 50 ms for the TCP probe and, with
 * ZORVA_DISCOVERY_QUERY_PIPE_AND_FIXED_HOST, up to 1 s more for the query pipe. */
ZORVA_EXPORT zorva_error_t zorva_enumerate_local_device_urls_ex(zorva_api_t* api, zorva_url_receiver_t receiver,
                                                                void* user, uint32_t source_mask);

/* zorva_enumerate_local_device_urls_ex with ZORVA_DISCOVERY_DEFAULT. */
ZORVA_EXPORT zorva_error_t zorva_enumerate_local_device_urls(zorva_api_t* api, zorva_url_receiver_t receiver,
                                                             void* user);

/* ---------------------------------------------------------------------------------------------------------------
 * Calibration data
 * --------------------------------------------------------------------------------------------------------------- */

/* One calibration point read from a calibration data blob (see zorva_calibration_retrieve). The statuses are the
 * blob's per-eye validities mapped: stored 0 gives 1, stored 1 gives 2, any other stored value 0. */
typedef struct zorva_calibration_point_data_t {
    float point_x;
    float point_y;
    uint32_t left_status;
    float left_x;
    float left_y;
    uint32_t right_status;
    float right_x;
    float right_y;
} zorva_calibration_point_data_t;

/* Receives one calibration point; `point` is valid only during the call. */
typedef void (*zorva_calibration_point_receiver_t)(const zorva_calibration_point_data_t* point, void* user);

/* Reads the calibration points out of a blob that zorva_calibration_retrieve gave, calling `receiver` once per
 * point in the blob's order on the calling thread. Touches no device and no lock, and the receiver may call the
 * library. Results: 0 (also for a blob without points); 8 (NULL `api` without a line, NULL `data`,
 * `size` below 8, NULL `receiver`); 16; 13 a malformed blob: a negative count of points, or a point table that
 * does not lie within the `size` bytes (nothing past them is read, and no point is delivered). */
ZORVA_EXPORT zorva_error_t zorva_calibration_parse(zorva_api_t* api, const void* data, uint64_t size,
                                                   zorva_calibration_point_receiver_t receiver, void* user);

#ifdef __cplusplus
}
#endif

#endif /* ZORVA_H */
