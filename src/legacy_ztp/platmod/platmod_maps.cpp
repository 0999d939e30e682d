// How tracker results become the module's codes: one table per kind of caller.

#include "legacy_ztp/platmod/platmod_internal.h"

namespace {

constexpr code_map<tracker_error, platmod_error> host_subscription[] = {
    {TRACKER_ERROR_NO_ERROR, PLATMOD_ERROR_NO_ERROR},
    {TRACKER_ERROR_NOT_SUPPORTED, PLATMOD_ERROR_NOT_SUPPORTED},
    // The subscription stands while the tracker is away; the next connect's restart settles it.
    {TRACKER_ERROR_CONNECTION_FAILED, PLATMOD_ERROR_NO_ERROR},
    {TRACKER_ERROR_FIRMWARE_NO_RESPONSE, PLATMOD_ERROR_NO_ERROR},
    {TRACKER_ERROR_TOO_MANY_SUBSCRIBERS, PLATMOD_ERROR_OPERATION_FAILED},
};

constexpr code_map<tracker_error, platmod_error> host_release[] = {
    {TRACKER_ERROR_NO_ERROR, PLATMOD_ERROR_NO_ERROR},
    {TRACKER_ERROR_NOT_SUPPORTED, PLATMOD_ERROR_NOT_SUPPORTED},
    {TRACKER_ERROR_CONNECTION_FAILED, PLATMOD_ERROR_NO_ERROR},
    {TRACKER_ERROR_FIRMWARE_NO_RESPONSE, PLATMOD_ERROR_NO_ERROR},
};

constexpr code_map<tracker_error, platmod_error> host_request[] = {
    {TRACKER_ERROR_NO_ERROR, PLATMOD_ERROR_NO_ERROR},
    {TRACKER_ERROR_INTERNAL, PLATMOD_ERROR_CONNECTION_FAILED},
    {TRACKER_ERROR_NOT_SUPPORTED, PLATMOD_ERROR_NOT_SUPPORTED},
    {TRACKER_ERROR_INVALID_PARAMETER, PLATMOD_ERROR_INVALID_PARAMETER},
    {TRACKER_ERROR_CONNECTION_FAILED, PLATMOD_ERROR_CONNECTION_FAILED},
    {TRACKER_ERROR_OPERATION_FAILED, PLATMOD_ERROR_OPERATION_FAILED},
    {TRACKER_ERROR_FIRMWARE_NO_RESPONSE, PLATMOD_ERROR_CONNECTION_FAILED},
};

constexpr code_map<tracker_error, zorva_error_t> ztp_request[] = {
    {TRACKER_ERROR_NO_ERROR, ZORVA_ERROR_NO_ERROR},
    {TRACKER_ERROR_INTERNAL, ZORVA_ERROR_CONNECTION_FAILED},
    {TRACKER_ERROR_CONNECTION_FAILED, ZORVA_ERROR_CONNECTION_FAILED},
    {TRACKER_ERROR_FIRMWARE_NO_RESPONSE, ZORVA_ERROR_CONNECTION_FAILED},
    {TRACKER_ERROR_NOT_SUPPORTED, ZORVA_ERROR_NOT_SUPPORTED},
    {TRACKER_ERROR_INVALID_PARAMETER, ZORVA_ERROR_INVALID_PARAMETER},
    {TRACKER_ERROR_ALLOCATION_FAILED, ZORVA_ERROR_ALLOCATION_FAILED},
    {TRACKER_ERROR_OPERATION_FAILED, ZORVA_ERROR_OPERATION_FAILED},
};

} // namespace

platmod_error map_host_subscription(tracker_error result) {
    return map_code(host_subscription, result, PLATMOD_ERROR_INTERNAL);
}
platmod_error map_host_release(tracker_error result) {
    return map_code(host_release, result, PLATMOD_ERROR_INTERNAL);
}
platmod_error map_host_request(tracker_error result) {
    return map_code(host_request, result, PLATMOD_ERROR_INTERNAL);
}
zorva_error_t map_ztp_request(tracker_error result) {
    return map_code(ztp_request, result, ZORVA_ERROR_INTERNAL);
}
