// The client object: creation in caller memory, destruction, and the lending of the subscription channel's
// waitable to the device core's wait.

#include "clp_client/clp_client.h"

#include <cstring>
#include <new>

#include "clp_client/clp_client_internal.h"

namespace {

constexpr char embedded_prefix[] = "clp-embedded://";
constexpr char source_tag[] = "clp-client";

bool make_locks_and_buffers(clp_client_t* client) {
    client->sif = sif_context_create(3, 0, 0, client->sif_storage, sizeof client->sif_storage);
    if (client->sif == nullptr) return false;
    sif_mutex** mutexes[] = {&client->command_mutex, &client->subscription_mutex, &client->timesync_mutex};
    for (sif_mutex** mutex : mutexes) {
        *mutex = sif_mutex_create(client->sif);
        if (*mutex == nullptr) return false;
    }
    clp_accumulator* accumulators[] = {&client->command_accumulator, &client->subscription_accumulator,
                                       &client->timesync_accumulator};
    for (clp_accumulator* accumulator : accumulators) {
        if (clp_accumulator_create(accumulator, &client->alloc) != CLP_ERROR_NO_ERROR) return false;
    }
    return true;
}

} // namespace

clp_error_enum clp_client_report(const log_sink& sink, uint32_t code, const clp_log_site& site) {
    if (code == CLP_ERROR_ENUM_NO_ERROR) return CLP_ERROR_ENUM_NO_ERROR;
    log_tags tags;
    log_tags_create(&tags, 0, "CLP", nullptr);
    clp_client_log(&sink, LOG_LEVEL_ERROR, &tags, nullptr, clp_base_name(site.file), site.function, site.line,
                   "%s (%08x)", clp_error_enum_string(code), static_cast<unsigned>(code));
    return static_cast<clp_error_enum>(code);
}

clp_error_enum clp_client_create(clp_client_t** out, void* memory, uint64_t memory_size,
                                 const clp_client_config_t* config, const log_sink* log, const custom_alloc* alloc,
                                 clp_client_connected_fn on_connected, void* user) {
    if (out == nullptr || memory == nullptr || config == nullptr || log == nullptr || alloc == nullptr ||
        memory_size < clp_client_memory_bytes || reinterpret_cast<uintptr_t>(memory) % alignof(clp_client_t) != 0) {
        return CLP_ERROR_ENUM_INVALID_PARAMETER;
    }
    std::memset(memory, 0, clp_client_memory_bytes);
    auto* client = new (memory) clp_client_t{};
    client->config = *config;
    client->config.url[sizeof client->config.url - 1] = '\0';
    client->log = *log;
    client->log.source_tag = source_tag;
    client->alloc = *alloc;
    client->embedded = std::strncmp(client->config.url, embedded_prefix, sizeof embedded_prefix - 1) == 0 ? 1 : 0;
    client->send_buffer = client->send_inline;
    client->send_capacity = sizeof client->send_inline;

    if (!make_locks_and_buffers(client)) {
        // Reported once the client is gone, through the sink it had.
        const log_sink sink = client->log;
        clp_client_destroy(client);
        return clp_client_report(sink, CLP_ERROR_ENUM_INTERNAL, CLP_LOG_SITE("clp_client_create"));
    }
    if (clp_client_connect(client, on_connected, user) != CLP_ERROR_ENUM_NO_ERROR) {
        const log_sink sink = client->log;
        clp_client_destroy(client);
        return clp_client_report(sink, CLP_ERROR_ENUM_CONNECTION_FAILED, CLP_LOG_SITE("clp_client_create"));
    }
    *out = client;
    return CLP_ERROR_ENUM_NO_ERROR;
}

clp_error_enum clp_client_destroy(clp_client_t* client) {
    if (client == nullptr) return CLP_ERROR_ENUM_NO_ERROR;
    clp_client_disconnect_timesync(client);
    clp_client_close_channels(client, true);
    client->subscription_transport = nullptr;
    clp_accumulator* accumulators[] = {&client->command_accumulator, &client->subscription_accumulator,
                                       &client->timesync_accumulator};
    for (clp_accumulator* accumulator : accumulators) {
        if (accumulator->capacity != 0) (void)clp_accumulator_destroy(accumulator);
    }
    sif_mutex** mutexes[] = {&client->command_mutex, &client->subscription_mutex, &client->timesync_mutex};
    for (sif_mutex** mutex : mutexes) {
        if (*mutex != nullptr) sif_mutex_destroy(*mutex);
        *mutex = nullptr;
    }
    if (client->sif != nullptr) sif_context_destroy(client->sif);
    client->sif = nullptr;
    if (client->send_buffer != nullptr && client->send_buffer != client->send_inline) {
        client->alloc.free_func(client->alloc.ctx, client->send_buffer);
    }
    client->send_buffer = nullptr;
    return CLP_ERROR_ENUM_NO_ERROR;
}

transport_waitable* clp_client_acquire_waitable(clp_client_t* client) {
    if (client == nullptr || sif_mutex_try_lock(client->subscription_mutex) == 0) return nullptr;
    if (client->subscription_transport == nullptr) {
        sif_mutex_unlock(client->subscription_mutex);
        return nullptr;
    }
    return transport_get_waitable(client->subscription_transport);
}

void clp_client_release_waitable(clp_client_t* client) {
    if (client != nullptr) sif_mutex_unlock(client->subscription_mutex);
}
