#include "transport/errors.h"

#include "context/codes.h"

namespace {

constexpr code_entry transport_codes[] = {
    {TRANSPORT_ERROR_NO_ERROR, "TRANSPORT_ERROR_NO_ERROR", nullptr},
    {TRANSPORT_ERROR_INTERNAL, "TRANSPORT_ERROR_INTERNAL", nullptr},
    {TRANSPORT_ERROR_TIMED_OUT, "TRANSPORT_ERROR_TIMED_OUT", nullptr},
    {TRANSPORT_ERROR_INVALID_PARAMETER, "TRANSPORT_ERROR_INVALID_PARAMETER", nullptr},
    {TRANSPORT_ERROR_CONNECTION_FAILED, "TRANSPORT_ERROR_CONNECTION_FAILED", nullptr},
    {TRANSPORT_ERROR_BUFFER_TOO_SMALL, "TRANSPORT_ERROR_BUFFER_TOO_SMALL", nullptr},
    {TRANSPORT_ERROR_OPERATION_ABORTED, "TRANSPORT_ERROR_OPERATION_ABORTED", nullptr},
};

constexpr code_family transport_family{transport_codes, "Undefined transport error (0x%x)."};

} // namespace

const char* transport_error_string(uint32_t code) {
    return code_name(transport_family, code);
}
