#include "client/core/device.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "client/core/clp_results.h"
#include "client/core/device_dispatch.h"
#include "client/core/device_timesync.h"
#include "context/log_line.h"
#include "platform/process.h"

namespace {

constexpr uint32_t client_version[4] = {4, 1, 0, 3};
constexpr char embedded_scheme[] = "clp-embedded://";
constexpr std::size_t embedded_url_bytes = 128;
static_assert(sizeof embedded_scheme - 1 + plat_uuid_text_bytes <= embedded_url_bytes);

bool is_external(const char* url) {
    return std::strncmp(url, "zorva-clp://", 12) == 0 || std::strncmp(url, "zclp-tcp://", 11) == 0;
}

uint32_t connect_error_from_clp(uint32_t clp_result, zorva_api_t* api) {
    // A result outside the protocol's range is worth a line of its own before it is folded in.
    if (clp_result > CLP_ERROR_ENUM_CONNECTION_FAILED_DRIVER + 1) DEVICE_LOG_ERROR(api, DEVICE_ERROR_INTERNAL);
    return device_error_from_clp(clp_result);
}

// Fails the creation: nothing of the device stays.
uint32_t fail(zorva_device_t* device, uint32_t code, uint32_t level, int32_t line) {
    zorva_api_t* api = device->api;
    device_teardown(device);
    return device_log_error(api, code, level, __FILE__, "device_create", line);
}

// Builds the platform module and the in-process service for a legacy tracker's URL, and names the service's
// embedded URL in `client_url`. A DEVICE_ERROR_* code.
uint32_t host_service(zorva_device_t* device, char* client_url) {
    zorva_api_t* api = device->api;
    char uuid[plat_uuid_text_bytes];
    if (!plat_uuid_text(uuid)) return DEVICE_ERROR_INTERNAL;
    (void)std::snprintf(client_url, embedded_url_bytes, "%s%s", embedded_scheme, uuid);
    // A block that cannot be had leaves no module, which the service refuses like any other broken module.
    device->module_block = api_alloc(api, platmod_device_block_bytes);
    if (device->module_block != nullptr) {
        const platmod_create_params_t params{api,  api->allocator,       device->url,
                                             uuid, device->module_block, platmod_device_block_bytes};
        if (platmod_create(&device->module, &params) != 0) device->module = nullptr;
    }
    const clis_log_sink sink{&device_service_log_adapter, 0, &api->log};
    if (clis_create_embedded(&device->service, device->module, &sink, &api->allocator) != 0) {
        device->service = nullptr;
        return DEVICE_ERROR_CONNECTION_FAILED;
    }
    // The service takes in the module's description, and so opens the device's channels, before the client
    // connects to them.
    clis_process(device->service);
    return DEVICE_ERROR_NO_ERROR;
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
    // Without a set of its own the device's waits take the plain road, as waits over several devices do.
    (void)plat_wait_set_create(&device->wait_set);

    device->sif = sif_context_create(3, 2, 0, device->sif_storage, sizeof device->sif_storage);
    if (device->sif == nullptr) return fail(device, DEVICE_ERROR_INTERNAL, 0, __LINE__);
    device->callback_mutex = sif_mutex_create(device->sif);
    device->api_mutex = sif_mutex_create(device->sif);
    device->notification_mutex = sif_mutex_create(device->sif);
    if (device->callback_mutex == nullptr || device->api_mutex == nullptr || device->notification_mutex == nullptr) {
        return fail(device, DEVICE_ERROR_INTERNAL, 0, __LINE__);
    }

    clp_client_config_t config{};
    if (is_external(url)) {
        std::memcpy(config.url, url, std::strlen(url) + 1);
    } else {
        if (const uint32_t hosted = host_service(device, config.url)) return fail(device, hosted, 0, __LINE__);
        config.idle_fn = &device_pump_service;
    }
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
        return fail(device, connect_error_from_clp(connected, api), 0, __LINE__);
    }
    if (device->connect_info.firmware_upgrade_in_progress != 0) {
        return fail(device, DEVICE_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS, LOG_LEVEL_INFORMATION, __LINE__);
    }
    *out = device;
    return DEVICE_ERROR_NO_ERROR;
}

void device_teardown(zorva_device_t* device) {
    zorva_api_t* api = device->api;
    // The client's channels close before the service that answers them, the service stops the module before the
    // module's memory goes.
    if (device->client != nullptr) (void)clp_client_destroy(device->client);
    if (device->service != nullptr) (void)clis_destroy(device->service);
    if (device->module != nullptr) (void)platmod_destroy(device->module);
    if (device->module_block != nullptr) api_free(api, device->module_block);
    if (device->callback_mutex != nullptr) sif_mutex_destroy(device->callback_mutex);
    if (device->api_mutex != nullptr) sif_mutex_destroy(device->api_mutex);
    if (device->notification_mutex != nullptr) sif_mutex_destroy(device->notification_mutex);
    if (device->sif != nullptr) sif_context_destroy(device->sif);
    plat_wait_set_close(&device->wait_set);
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

void device_pump_service(void* user) {
    if (user == nullptr) return;
    clis_process(static_cast<zorva_device_t*>(user)->service);
}
