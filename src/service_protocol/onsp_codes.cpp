#include "service_protocol/onsp_codes.h"

namespace {
constexpr code_entry onsp_error_entries[] = {
    {ONSP_ERROR_NO_ERROR, "ONSP_ERROR_NO_ERROR", nullptr},
    {ONSP_ERROR_NEED_MORE_DATA, "ONSP_ERROR_NEED_MORE_DATA", nullptr},
    {ONSP_ERROR_INVALID_PARAMETER, "ONSP_ERROR_INVALID_PARAMETER", nullptr},
    {ONSP_ERROR_INVALID_DATA, "ONSP_ERROR_INVALID_DATA", nullptr},
    {ONSP_ERROR_ALLOCATION_FAILED, "ONSP_ERROR_ALLOCATION_FAILED", nullptr},
};
} // namespace

const code_family onsp_error_family{onsp_error_entries, "Undefined ONSP error (0x%x)."};

const char* onsp_error_name(uint32_t code) {
    return code_name(onsp_error_family, code);
}
