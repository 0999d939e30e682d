#include "context/codes.h"
#include "service_protocol/legacy_service.h"

namespace {
constexpr code_entry legacy_service_entries[] = {
    {LEGACY_SERVICE_OK, "LEGACY_SERVICE_OK", nullptr},
    {LEGACY_SERVICE_FAILURE, "LEGACY_SERVICE_FAILURE", nullptr},
    {LEGACY_SERVICE_CONNECTION_FAILED, "LEGACY_SERVICE_CONNECTION_FAILED", nullptr},
    {LEGACY_SERVICE_WRONG_REQUEST_ID, "LEGACY_SERVICE_WRONG_REQUEST_ID", nullptr},
    {LEGACY_SERVICE_WRONG_KIND, "LEGACY_SERVICE_WRONG_KIND", nullptr},
    {LEGACY_SERVICE_NOT_SUPPORTED, "LEGACY_SERVICE_NOT_SUPPORTED", nullptr},
    {LEGACY_SERVICE_INVALID_DATA, "LEGACY_SERVICE_INVALID_DATA", nullptr},
    {LEGACY_SERVICE_NOT_SENT, "LEGACY_SERVICE_NOT_SENT", nullptr},
    {LEGACY_SERVICE_ALREADY_STARTED, "LEGACY_SERVICE_ALREADY_STARTED", nullptr},
    {LEGACY_SERVICE_NOT_STARTED, "LEGACY_SERVICE_NOT_STARTED", nullptr},
    {LEGACY_SERVICE_OPERATION_FAILED, "LEGACY_SERVICE_OPERATION_FAILED", nullptr},
    {LEGACY_SERVICE_TIMED_OUT, "LEGACY_SERVICE_TIMED_OUT", nullptr},
    {LEGACY_SERVICE_RESOURCES, "LEGACY_SERVICE_RESOURCES", nullptr},
};
constexpr code_family legacy_service_family{legacy_service_entries, "Undefined legacy service error (0x%x)."};
} // namespace

const char* legacy_service_result_name(uint32_t code) {
    return code_name(legacy_service_family, code);
}
