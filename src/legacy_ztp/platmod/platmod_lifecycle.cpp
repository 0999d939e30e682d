// Start and stop: the module's locks, the tracker client (which connects and runs the first restart inside its
// creation), the services endpoint when it is there, and the device description for the host.

#include <cfloat>
#include <cstring>

#include "legacy_ztp/platmod/platmod_internal.h"
#include "legacy_ztp/platmod/platmod_log.h"

namespace {

constexpr int32_t services_tries = 3;
constexpr uint32_t services_retry_ms = 50;

constexpr code_map<tracker_error, platmod_error> start_failures[] = {
    {TRACKER_ERROR_INVALID_PARAMETER, PLATMOD_ERROR_INVALID_PARAMETER},
    {TRACKER_ERROR_CONNECTION_FAILED, PLATMOD_ERROR_CONNECTION_FAILED},
    {TRACKER_ERROR_FIRMWARE_NO_RESPONSE, PLATMOD_ERROR_CONNECTION_FAILED},
};

// Every try builds the client afresh; a failed one leaves nothing behind.
legacy_service_result connect_services(platmod_t* p) {
    const legacy_service_params params{p->api, p->url, p->services_url, &receive_head_pose_services, nullptr};
    legacy_service_result result = LEGACY_SERVICE_FAILURE;
    for (int32_t attempt = 0; attempt < services_tries; ++attempt) {
        result = legacy_service_create(&p->services, &params);
        if (result == LEGACY_SERVICE_OK) return result;
        legacy_service_destroy(&p->services);
        sif_sleep_ms(services_retry_ms);
    }
    return result;
}

} // namespace

uint32_t platmod_start(platmod_t* p, const platmod_device_change_t* change, const platmod_host_callbacks_t* host) {
    if (p == nullptr || host == nullptr || host->log == nullptr) return PLATMOD_ERROR_INVALID_PARAMETER;
    p->host = *host;
    p->sif = sif_context_create(3, 0, 0, p->sif_memory, sizeof p->sif_memory);
    if (p->sif != nullptr) {
        p->data_mutex = sif_mutex_create(p->sif);
        p->callback_mutex = sif_mutex_create(p->sif);
        p->state_mutex = sif_mutex_create(p->sif);
    }
    if (p->data_mutex == nullptr || p->callback_mutex == nullptr || p->state_mutex == nullptr) {
        return PLATMOD_FAIL(p, PLATMOD_ERROR_INTERNAL, "platmod_start");
    }
    p->last_delivered_presence = 0;
    // The first valid foveated sample always moves the point.
    p->foveated_point[0] = p->foveated_point[1] = FLT_MAX;
    set_display_area(p, nullptr);

    tracker_params params{};
    copy_text(params.url, p->url, sizeof params.url);
    params.user = p;
    params.callbacks = platmod_tracker_callbacks;
    params.on_connected = &on_tracker_connected;
    params.on_reconnected = &restart_after_reconnect;
    copy_text(params.realm_key, tracker_configured_realm_key(), sizeof params.realm_key);
    const custom_alloc allocator{p, &tracker_alloc_trampoline, &tracker_free_trampoline};
    const log_sink sink{&tracker_log_trampoline, 0, "legacy-tracker", p};
    tracker_t* tracker = nullptr;
    const tracker_error created =
        tracker_create(&tracker, &params, &allocator, &sink, p->tracker_memory, sizeof p->tracker_memory, p);
    if (created != TRACKER_ERROR_NO_ERROR) {
        // The client destroyed itself; the pointer its connect callback left must not be destroyed again.
        p->tracker = nullptr;
        return PLATMOD_FAIL(p, map_code(start_failures, created, PLATMOD_ERROR_INTERNAL), "platmod_start");
    }
    p->tracker = tracker;

    const legacy_service_result services = connect_services(p);
    p->services_connected = services == LEGACY_SERVICE_OK ? 1 : 0;
    if (services != LEGACY_SERVICE_OK) {
        PLATMOD_FAIL(
            p, services == LEGACY_SERVICE_CONNECTION_FAILED ? PLATMOD_ERROR_CONNECTION_FAILED : PLATMOD_ERROR_INTERNAL,
            "platmod_start");
    }

    // The description (some 40 KB) lives only for the call; an application's thread may have a small stack.
    auto* description = static_cast<platmod_device_description_t*>(
        p->allocator.malloc_func(p->allocator.ctx, sizeof(platmod_device_description_t)));
    if (description == nullptr) return PLATMOD_FAIL(p, PLATMOD_ERROR_INTERNAL, "platmod_start");
    build_device_description(p, description);
    if (change != nullptr && change->fn != nullptr) change->fn(p, platmod_device_handle, description, change->user);
    module_free(p, description);
    return PLATMOD_ERROR_NO_ERROR;
}

uint32_t platmod_stop(platmod_t* p) {
    if (p == nullptr) return PLATMOD_ERROR_NO_ERROR;
    if (p->services_connected != 0) legacy_service_destroy(&p->services);
    if (p->tracker != nullptr) {
        (void)tracker_destroy(p->tracker);
        p->tracker = nullptr;
    }
    platmod_clear_buffers(p);
    release_frame_buffers(p);
    if (p->callback_mutex != nullptr) sif_mutex_destroy(p->callback_mutex);
    if (p->data_mutex != nullptr) sif_mutex_destroy(p->data_mutex);
    if (p->state_mutex != nullptr) sif_mutex_destroy(p->state_mutex);
    if (p->sif != nullptr) sif_context_destroy(p->sif);
    p->callback_mutex = p->data_mutex = p->state_mutex = nullptr;
    p->sif = nullptr;
    return PLATMOD_ERROR_NO_ERROR;
}

void copy_text(char* destination, const char* source, uint64_t n) {
    if (n == 0) return;
    uint64_t i = 0;
    for (; i + 1 < n && source[i] != '\0'; ++i) destination[i] = source[i];
    std::memset(destination + i, 0, n - i);
}
