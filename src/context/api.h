#pragma once
// The API context: the application's allocator and log callback, the clock every device reads, and the
// thread-local mark that tells whether this thread is inside one of the context's callbacks. Everything below
// the API allocates and logs through it.

#include <zorva/zorva.h>

#include <cstdarg>
#include <cstdint>

#include "context/result_codes.h"
#include "sif/sif.h"

#if defined(__clang__)
#define ZORVA_PRINTF_LIKE(format_index, first_argument) __attribute__((format(printf, format_index, first_argument)))
#elif defined(__GNUC__)
// The library's formatted printing is the C99 one on every target, MinGW's included.
#define ZORVA_PRINTF_LIKE(format_index, first_argument) \
    __attribute__((format(gnu_printf, format_index, first_argument)))
#else
#define ZORVA_PRINTF_LIKE(format_index, first_argument)
#endif

inline constexpr uint64_t api_sif_storage_bytes = 256;
static_assert(sif_context_size(0, 0, 0) <= api_sif_storage_bytes);

// Fields never change after creation; only the per-thread values of the callback mark do.
struct zorva_api_t {
    custom_alloc allocator; // the application's, or the runtime heap's
    custom_log log;         // the application's, or one that discards; log_func is never NULL
    alignas(8) unsigned char sif_storage[api_sif_storage_bytes];
    sif_context* sif; // in sif_storage, with empty pools: only its clock is used
    uint32_t callback_mark_slot;
};

// Builds a context from arguments already checked: `allocator` and `log` are NULL or complete. Sets *out to NULL
// first, then to the context. ZORVA_ERROR_ALLOCATION_FAILED, or ZORVA_ERROR_INTERNAL without a clock or a
// thread-local slot.
[[nodiscard]] zorva_error_t api_create(zorva_api_t** out, const custom_alloc* allocator, const custom_log* log);
void api_destroy(zorva_api_t* api);

// Through the context's allocator. api_free ignores NULL.
[[nodiscard]] void* api_alloc(const zorva_api_t* api, uint64_t size);
[[nodiscard]] void* api_alloc_zeroed(const zorva_api_t* api, uint64_t size);
void api_free(const zorva_api_t* api, void* pointer);

// Hands the formatted text to the application's log callback on the calling thread. Texts of up to 254
// characters are formatted on the stack; longer ones in one allocation of their length plus one, freed after the
// callback, or cut to 255 characters when it cannot be had. A NULL api logs nothing.
void api_log(zorva_api_t* api, uint32_t level, const char* format, ...) ZORVA_PRINTF_LIKE(3, 4);
void api_log_v(zorva_api_t* api, uint32_t level, const char* format, va_list arguments) ZORVA_PRINTF_LIKE(3, 0);

// The one-line error report, "file(line): error "NAME" (code) in function "function"", with the file's base
// name. Returns `code`; a code of 0 writes nothing.
uint32_t api_log_error(zorva_api_t* api, uint32_t code, uint32_t level, const char* file, const char* function,
                       int32_t line);
// The same report with the device core's code names.
uint32_t device_log_error(zorva_api_t* api, uint32_t code, uint32_t level, const char* file, const char* function,
                          int32_t line);
// The device core's short forms, at error level: on a device (any record whose `api` names its context), which
// gives DEVICE_ERROR_INVALID_PARAMETER for a NULL device, and on a context directly.
template <typename Device>
uint32_t device_log_error_on_device(const Device* device, uint32_t code, const char* file, const char* function,
                                    int32_t line) {
    if (device == nullptr) return DEVICE_ERROR_INVALID_PARAMETER;
    return device_log_error(device->api, code, 0, file, function, line);
}
uint32_t device_log_error_on_api(zorva_api_t* api, uint32_t code, const char* file, const char* function, int32_t line);

// Reports `code` at error level from the place of the call.
#define API_LOG_ERROR(api, code) api_log_error((api), (code), 0, __FILE__, __func__, __LINE__)
#define DEVICE_LOG_ERROR(api, code) device_log_error_on_api((api), (code), __FILE__, __func__, __LINE__)

// Discovery's log function: every level up to debug reaches the application as debug, trace stays trace, and a
// level outside 0 to 4 becomes error.
void api_discovery_log_func(zorva_api_t* api, uint32_t level, const char* text);

// Whether the calling thread is running a callback of `api`; false when the mark cannot be read.
[[nodiscard]] bool api_callback_in_progress(const zorva_api_t* api);
// Sets the calling thread's mark; false when the system refuses.
[[nodiscard]] bool api_callback_mark_set(zorva_api_t* api);
// Clears the calling thread's mark.
void callback_guard_release(zorva_api_t* api);

// Sets the mark for a scope and, on every way out, puts back what the thread had before: a scope opened inside
// another one (discovery run from a receiver, say) must not end the outer scope's protection with its own.
class callback_guard {
public:
    explicit callback_guard(zorva_api_t* api) : api_(api), was_set_(api_callback_in_progress(api)) {
        (void)api_callback_mark_set(api_);
    }
    ~callback_guard() {
        if (!was_set_) callback_guard_release(api_);
    }
    callback_guard(const callback_guard&) = delete;
    callback_guard& operator=(const callback_guard&) = delete;

private:
    zorva_api_t* api_;
    bool was_set_;
};
