// Creating and destroying the API context, its version, and the messages of its result codes.

#include <zorva/zorva.h>

#include "context/api.h"
#include "context/result_codes.h"

namespace {
constexpr zorva_version_t api_version = {4, 1, 0, 3};
}

extern "C" {

ZORVA_EXPORT zorva_error_t zorva_api_create(zorva_api_t** api, const custom_alloc* allocator, const custom_log* log) {
    // No log callback exists yet to tell the application what was wrong.
    if (api == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (allocator != nullptr && (allocator->malloc_func == nullptr || allocator->free_func == nullptr)) {
        return ZORVA_ERROR_INVALID_PARAMETER;
    }
    if (log != nullptr && log->log_func == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    return api_create(api, allocator, log);
}

ZORVA_EXPORT zorva_error_t zorva_api_destroy(zorva_api_t* api) {
    if (api == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (api_callback_in_progress(api)) {
        return static_cast<zorva_error_t>(API_LOG_ERROR(api, ZORVA_ERROR_CALLBACK_IN_PROGRESS));
    }
    api_destroy(api);
    return ZORVA_ERROR_NO_ERROR;
}

ZORVA_EXPORT zorva_error_t zorva_get_api_version(zorva_version_t* version) {
    if (version == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    *version = api_version;
    return ZORVA_ERROR_NO_ERROR;
}

ZORVA_EXPORT const char* zorva_error_message(zorva_error_t error) {
    return zorva_error_text(error);
}

} // extern "C"
