// The exports of zorva_config.h.

#include <zorva/zorva_config.h>

#include "client/core/display_area.h"
#include "context/api.h"

extern "C" {

ZORVA_EXPORT zorva_error_t zorva_calculate_display_area_basic(zorva_api_t* api, float width, float height, float offset,
                                                              const zorva_geometry_mounting_t* geometry,
                                                              zorva_display_area_t* area) {
    if (api == nullptr) return ZORVA_ERROR_INVALID_PARAMETER;
    if (geometry == nullptr || area == nullptr) {
        return static_cast<zorva_error_t>(API_LOG_ERROR(api, ZORVA_ERROR_INVALID_PARAMETER));
    }
    *area = display_area_from_mounting(width, height, offset, *geometry);
    return ZORVA_ERROR_NO_ERROR;
}

} // extern "C"
