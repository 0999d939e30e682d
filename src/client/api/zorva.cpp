// The exports of zorva.h that need no device: the clock, discovery of device URLs and the reading of
// calibration data. The API context's own lifecycle is in lifecycle.cpp.

#include <zorva/zorva.h>

#include <span>

#include "client/core/calibration_blob.h"
#include "client/core/discovery.h"
#include "client/core/service_pipes.h"
#include "context/api.h"
#include "sif/sif.h"

namespace {
constexpr uint64_t calibration_blob_min_bytes = 8;
}

extern "C" {

ZORVA_EXPORT zorva_error_t zorva_system_clock(zorva_api_t* api, int64_t* time_us) {
    if (api == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (time_us == nullptr) return static_cast<zorva_error_t>(API_LOG_ERROR(api, ZORVA_ERROR_INVALID_PARAMETER));
    *time_us = static_cast<int64_t>(sif_clock_us(api->sif));
    return ZORVA_ERROR_NO_ERROR;
}

ZORVA_EXPORT zorva_error_t zorva_enumerate_local_device_urls_ex(zorva_api_t* api, zorva_url_receiver_t receiver,
                                                                void* user, uint32_t source_mask) {
    if (api == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (receiver == nullptr || source_mask == 0) {
        return static_cast<zorva_error_t>(API_LOG_ERROR(api, ZORVA_ERROR_INVALID_PARAMETER));
    }
    discovery_filter filter = discovery_filter_make(api, receiver, user, source_mask);
    if (discovery_enumerate_devices(api, &filter, source_mask) != DISCOVERY_ERROR_NO_ERROR) {
        return static_cast<zorva_error_t>(API_LOG_ERROR(api, ZORVA_ERROR_INTERNAL));
    }
    // The services' own URLs go to the application unfiltered, and the listing has written its own lines.
    const callback_guard receiving(api);
    if (clp_client_enumerate_devices(&filter.sink, receiver, user) != CLP_ERROR_NO_ERROR) return ZORVA_ERROR_INTERNAL;
    return ZORVA_ERROR_NO_ERROR;
}

ZORVA_EXPORT zorva_error_t zorva_enumerate_local_device_urls(zorva_api_t* api, zorva_url_receiver_t receiver,
                                                             void* user) {
    return zorva_enumerate_local_device_urls_ex(api, receiver, user, ZORVA_DISCOVERY_DEFAULT);
}

ZORVA_EXPORT zorva_error_t zorva_calibration_parse(zorva_api_t* api, const void* data, uint64_t size,
                                                   zorva_calibration_point_receiver_t receiver, void* user) {
    if (api == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (data == nullptr || size < calibration_blob_min_bytes || receiver == nullptr) {
        return static_cast<zorva_error_t>(API_LOG_ERROR(api, ZORVA_ERROR_INVALID_PARAMETER));
    }
    if (api_callback_in_progress(api)) {
        return static_cast<zorva_error_t>(API_LOG_ERROR(api, ZORVA_ERROR_CALLBACK_IN_PROGRESS));
    }
    const std::span<const uint8_t> blob(static_cast<const uint8_t*>(data), size);
    if (calibration_blob_read(blob, receiver, user) != CALIBRATION_BLOB_OK) {
        return static_cast<zorva_error_t>(API_LOG_ERROR(api, ZORVA_ERROR_OPERATION_FAILED));
    }
    return ZORVA_ERROR_NO_ERROR;
}

} // extern "C"
