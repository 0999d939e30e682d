#include "client/core/device.h"

#include <cstring>
#include <new>

#include "client/core/device_dispatch.h"
#include "client/core/device_timesync.h"
#include "context/log_line.h"

namespace {

constexpr uint32_t client_version[4] = {4, 1, 0, 3};

bool is_external(const char* url) {
    return std::strncmp(url, "zorva-clp://", 12) == 0 || std::strncmp(url, "zclp-tcp://", 11) == 0;
}

uint32_t device_error_from_clp(uint32_t clp_result, zorva_api_t* api) {
    switch (clp_result) {
    case CLP_ERROR_ENUM_NO_ERROR: return DEVICE_ERROR_NO_ERROR;
    case CLP_ERROR_ENUM_CONNECTION_FAILED: return DEVICE_ERROR_CONNECTION_FAILED;
    case CLP_ERROR_ENUM_CONNECTION_FAILED_DRIVER: return DEVICE_ERROR_CONNECTION_FAILED_DRIVER;
    default:
        // A result outside the protocol's range is worth a line of its own before it is folded in.
        if (clp_result > CLP_ERROR_ENUM_CONNECTION_FAILED_DRIVER + 1) DEVICE_LOG_ERROR(api, DEVICE_ERROR_INTERNAL);
        return DEVICE_ERROR_INTERNAL;
    }
}

// Fails the creation: nothing of the device stays.
uint32_t fail(zorva_device_t* device, uint32_t code, uint32_t level, int32_t line) {
    zorva_api_t* api = device->api;
    device_teardown(device);
    return device_log_error(api, code, level, __FILE__, "device_create", line);
}

} // namespace

bool id_list_holds(const uint32_t* list, int32_t count, uint32_t id) {
    for (int32_t i = 0; i < count; ++i) {
        if (list[i] == id) return true;
    }
    return false;
}

uint32_t device_create(zorva_api_t* api, zorva_device_t** out, const char* url, uint32_t field_of_use) {
    if (api == nullptr || out == nullptr || url == nullptr || url[0] == '\0' ||
        strnlen(url, device_url_bytes) >= device_url_bytes) {
        return DEVICE_ERROR_INVALID_PARAMETER;
    }
    *out = nullptr;
    void* block = api_alloc_zeroed(api, sizeof(zorva_device_t));
    if (block == nullptr) return DEVICE_LOG_ERROR(api, DEVICE_ERROR_ALLOCATION_FAILED);
    auto* device = new (block) zorva_device_t{};
    device->api = api;
    std::memcpy(device->url, url, std::strlen(url) + 1); // shorter than the field, as tested above

    device->sif = sif_context_create(3, 2, 0, device->sif_storage, sizeof device->sif_storage);
    if (device->sif == nullptr) return fail(device, DEVICE_ERROR_INTERNAL, 0, __LINE__);
    device->callback_mutex = sif_mutex_create(device->sif);
    device->api_mutex = sif_mutex_create(device->sif);
    device->notification_mutex = sif_mutex_create(device->sif);
    if (device->callback_mutex == nullptr || device->api_mutex == nullptr || device->notification_mutex == nullptr) {
        return fail(device, DEVICE_ERROR_INTERNAL, 0, __LINE__);
    }

    // Legacy trackers are served by a service hosted in this process, which this build does not contain yet.
    if (!is_external(url)) return fail(device, DEVICE_ERROR_CONNECTION_FAILED, 0, __LINE__);

    clp_client_config_t config{};
    std::memcpy(config.url, url, std::strlen(url) + 1);
    std::memcpy(config.client_version, client_version, sizeof client_version);
    config.idle_user = device;
    config.stream_fn = &device_on_stream_data;
    config.stream_user = device;
    config.compound_stream_fn = &device_on_compound_stream_data;
    config.compound_stream_user = device;
    config.notification_fn = &device_on_property_notification;
    config.notification_user = device;
    config.field_of_use = field_of_use == 1 || field_of_use == 2 ? field_of_use : 0;
    const log_sink sink{&api_log_sink, 0, "OCL", api};
    clp_client_t* client = nullptr;
    const clp_error_enum connected =
        clp_client_create(&client, device->client_memory, sizeof device->client_memory, &config, &sink, &api->allocator,
                          &device_on_client_connected, device);
    device_timesync_reset(device);
    if (connected != CLP_ERROR_ENUM_NO_ERROR) {
        return fail(device, device_error_from_clp(connected, api), 0, __LINE__);
    }
    if (device->connect_info.firmware_upgrade_in_progress != 0) {
        return fail(device, DEVICE_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS, LOG_LEVEL_INFORMATION, __LINE__);
    }
    *out = device;
    return DEVICE_ERROR_NO_ERROR;
}

void device_teardown(zorva_device_t* device) {
    if (device->client != nullptr) (void)clp_client_destroy(device->client);
    if (device->callback_mutex != nullptr) sif_mutex_destroy(device->callback_mutex);
    if (device->api_mutex != nullptr) sif_mutex_destroy(device->api_mutex);
    if (device->notification_mutex != nullptr) sif_mutex_destroy(device->notification_mutex);
    if (device->sif != nullptr) sif_context_destroy(device->sif);
    zorva_api_t* api = device->api;
    device->~zorva_device_t();
    api_free(api, device);
}

void device_on_client_connected(clp_client_t* client, const clp_connect_response* response, void* user) {
    auto* device = static_cast<zorva_device_t*>(user);
    // Only the first connection, inside the client's creation, learns the client; a reconnection must not write
    // the pointer that waits on other threads read without a lock.
    if (device->client != client) device->client = client;
    api_log(device->api, LOG_LEVEL_INFORMATION, "Connected to platform module with build version \"%.255s\"",
            response->build_version);
    device->calibration_started = 0;
    device->connect_info = *response;
}
