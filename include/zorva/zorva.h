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

#ifdef __cplusplus
}
#endif

#endif /* ZORVA_H */
