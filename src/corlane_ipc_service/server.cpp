#include "corlane_ipc_service/server.h"

#include <cstring>

#include "context/text.h"
#include "corlane_ipc_service/clis_log.h"
#include "corlane_protocol/clp_codec.h"

namespace {

constexpr uint64_t outgoing_sizes[server_channel_count] = {4096, 4096, 128};

struct channel_texts {
    const char* url_too_long;
    const char* no_manager;
    const char* cannot_listen;
};

constexpr channel_texts texts[server_channel_count] = {
    {"Failed to create server, too long command URL (%s)", "Failed to create command handle manager",
     "Failed to accept incoming command connections (reason: %s)"},
    {"Failed to create server, too long subscription URL (%s)", "Failed to create subscription handle manager",
     "Failed to accept incoming subscription connections (reason: %s)"},
    {"Failed to create server, too long timesync URL (%s)", "Failed to create timesync handle manager",
     "Failed to accept incoming timesync connections (reason: %s)"},
};

const char* url_of(const server_t* server, uint32_t channel) {
    const char* urls[server_channel_count] = {server->command_url, server->subscription_url, server->timesync_url};
    return urls[channel];
}

void release_clients(server_t* server);

void free_server(server_t* server) {
    const custom_alloc alloc = server->alloc;
    alloc.free_func(alloc.ctx, server);
}

bool copy_urls(server_t* server, const server_config* config) {
    const char* urls[server_channel_count] = {config->command_url, config->subscription_url, config->timesync_url};
    char* fields[server_channel_count] = {server->command_url, server->subscription_url, server->timesync_url};
    for (uint32_t channel = 0; channel < server_channel_count; ++channel) {
        const char* url = urls[channel] != nullptr ? urls[channel] : "";
        if (std::strlen(url) >= server_url_bytes) {
            CLIS_LOG(config->log, LOG_LEVEL_ERROR, "GENERAL", texts[channel].url_too_long, url);
            return false;
        }
        (void)text_copy(std::span<char>(fields[channel], server_url_bytes), url);
    }
    return true;
}

bool create_managers(server_t* server, const clis_log_sink* log) {
    for (uint32_t channel = 0; channel < server_channel_count; ++channel) {
        if (!handle_manager_create(&server->managers[channel])) {
            CLIS_LOG(log, LOG_LEVEL_ERROR, "GENERAL", "%s", texts[channel].no_manager);
            for (uint32_t built = 0; built < channel; ++built) {
                handle_manager_destroy(&server->managers[built]);
            }
            return false;
        }
    }
    return true;
}

bool create_locks_and_buffers(server_t* server, const clis_log_sink* log) {
    server->sif = sif_context_create(3, 0, 0, server->sif_storage, sizeof server->sif_storage);
    if (server->sif == nullptr) {
        CLIS_LOG(log, LOG_LEVEL_ERROR, "GENERAL",
                 "Failed to allocate sif_context (mutexes : %d, events : %d, threads : %d)", 3, 0, 0);
        return false;
    }
    struct {
        sif_mutex** lock;
        const char* text;
    } const locks[] = {
        {&server->disconnect_lock, "Failed to create mutex (pending_client_disconnecs.mutex)"},
        {&server->cleanup_lock, "Failed to create mutex (pending_client_cleanups.mutex"},
        {&server->map_lock, "Failed to create mutex (handles_by_ids.mutex"},
    };
    for (const auto& entry : locks) {
        *entry.lock = sif_mutex_create(server->sif);
        if (*entry.lock == nullptr) {
            CLIS_LOG(log, LOG_LEVEL_ERROR, "GENERAL", "%s", entry.text);
            return false;
        }
    }
    for (uint32_t channel = 0; channel < server_channel_count; ++channel) {
        const uint64_t size = outgoing_sizes[channel];
        auto* buffer = static_cast<uint8_t*>(server->alloc.malloc_func(server->alloc.ctx, size));
        if (buffer == nullptr) {
            CLIS_LOG(log, LOG_LEVEL_ERROR, "GENERAL", "Failed to allocate outgoing_buffer (size : %d)",
                     static_cast<int>(size));
            return false;
        }
        server->channels[channel].outgoing = buffer;
        server->channels[channel].outgoing_capacity = size;
    }
    return true;
}

} // namespace

bool server_create(server_t** out, const server_config* config) {
    if (config == nullptr || config->log == nullptr) {
        return false;
    }
    const clis_log_sink* log = config->log;
    if (config->alloc == nullptr || config->alloc->malloc_func == nullptr) {
        CLIS_LOG(log, LOG_LEVEL_ERROR, "GENERAL", "Invalid paramter (custom_alloc.malloc_func)");
        return false;
    }
    if (config->alloc->free_func == nullptr) {
        CLIS_LOG(log, LOG_LEVEL_ERROR, "GENERAL", "Invalid paramter (custom_alloc.free_func)");
        return false;
    }
    if (out == nullptr) {
        CLIS_LOG(log, LOG_LEVEL_ERROR, "GENERAL", "Invalid parameter (server)");
        return false;
    }
    *out = nullptr;
    auto* server = static_cast<server_t*>(config->alloc->malloc_func(config->alloc->ctx, sizeof(server_t)));
    if (server == nullptr) {
        CLIS_LOG(log, LOG_LEVEL_ERROR, "GENERAL", "Failed to allocate server_t (size : %d)",
                 static_cast<int>(sizeof(server_t)));
        return false;
    }
    std::memset(static_cast<void*>(server), 0, sizeof *server);
    server->alloc = *config->alloc;
    server->log = *log;
    if (config->transport_log != nullptr) {
        server->transport_log = *config->transport_log;
    }
    server->own_process_only = config->own_process_only ? 1 : 0;
    if (!copy_urls(server, config) || !create_managers(server, log)) {
        free_server(server);
        return false;
    }
    if (!create_locks_and_buffers(server, log)) {
        server_destroy(server);
        return false;
    }
    server->usage = config->usage;
    *out = server;
    return true;
}

void server_destroy(server_t* server) {
    if (server == nullptr) {
        return;
    }
    if (server->map_lock != nullptr && server->disconnect_lock != nullptr && server->cleanup_lock != nullptr) {
        server_shutdown(server);
        release_clients(server);
    }
    for (handle_manager_t& manager : server->managers) {
        handle_manager_destroy(&manager);
    }
    for (server_channel_state& channel : server->channels) {
        if (channel.outgoing != nullptr) {
            server->alloc.free_func(server->alloc.ctx, channel.outgoing);
        }
    }
    if (server->sif != nullptr) {
        sif_context_destroy(server->sif); // deletes the mutexes it holds
    }
    free_server(server);
}

bool server_listen(server_t* server) {
    if (server == nullptr) {
        return false;
    }
    if (server->listening != 0) {
        return true;
    }
    // Timesync first and command last, so that a client never finds the command pipe before the others.
    constexpr uint32_t order[] = {SERVER_CHANNEL_TIMESYNC, SERVER_CHANNEL_SUBSCRIPTION, SERVER_CHANNEL_COMMAND};
    for (uint32_t step = 0; step < server_channel_count; ++step) {
        server_channel_state& channel = server->channels[order[step]];
        if (channel.transport != nullptr) {
            continue;
        }
        const transport_error result =
            transport_server_create(&channel.transport, url_of(server, order[step]), server_channel_codes[order[step]],
                                    server_clients_per_channel, channel.transport_memory,
                                    sizeof channel.transport_memory, &server->transport_log);
        if (result != TRANSPORT_ERROR_NO_ERROR) {
            channel.transport = nullptr;
            CLIS_LOG(&server->log, LOG_LEVEL_ERROR, server->command_url, texts[order[step]].cannot_listen,
                     transport_error_string(result));
            for (uint32_t built = 0; built < step; ++built) {
                server_channel_state& earlier = server->channels[order[built]];
                (void)transport_server_destroy(earlier.transport);
                earlier.transport = nullptr;
            }
            return false;
        }
    }
    CLIS_LOG(&server->log, LOG_LEVEL_INFORMATION, server->command_url, "Server listening for incoming connections");
    server->listening = 1;
    return true;
}

namespace {

// Tears every mapped client down and frees the records.
void release_clients(server_t* server) {
    for (uint32_t channel = 0; channel < server_channel_count; ++channel) {
        for (;;) {
            uint64_t handle = clis_no_client;
            {
                sif_lock_guard guard(server->map_lock);
                server_id_map& map = server->id_maps[channel];
                if (map.count == 0) {
                    break;
                }
                handle = map.pairs[--map.count].handle;
            }
            (void)server_destroy_handle(server, handle, channel);
        }
    }
    server_process_pending(server);
}

} // namespace

void server_shutdown(server_t* server) {
    if (server == nullptr || server->listening == 0) {
        return;
    }
    release_clients(server);
    for (server_channel_state& channel : server->channels) {
        (void)transport_server_destroy(channel.transport);
        channel.transport = nullptr;
    }
    CLIS_LOG(&server->log, LOG_LEVEL_INFORMATION, server->command_url, "Server shut down");
    server->listening = 0;
}

bool server_serialize(server_t* server, uint32_t channel, const clp_packet* packet, const log_sink* codec_log,
                      uint64_t* size) {
    if (server == nullptr || packet == nullptr || size == nullptr) {
        if (server != nullptr) {
            CLIS_LOG(&server->log, LOG_LEVEL_ERROR, server->command_url, "Invalid parameter");
        }
        return false;
    }
    if (channel >= server_channel_count) {
        return false;
    }
    server_channel_state& state = server->channels[channel];
    for (;;) {
        const clp_error result = clp_serialize(codec_log, packet, state.outgoing_capacity, state.outgoing, size);
        if (result == CLP_ERROR_NO_ERROR) {
            return true;
        }
        if (result != CLP_ERROR_BUFFER_TOO_SMALL) {
            CLIS_LOG(&server->log, LOG_LEVEL_ERROR, server->command_url,
                     "Error occured when trying to serialize message (reason : %s)", clp_error_string(result));
            return false;
        }
        const uint64_t grown = state.outgoing_capacity * 2;
        auto* buffer = static_cast<uint8_t*>(server->alloc.malloc_func(server->alloc.ctx, grown));
        if (buffer == nullptr) {
            CLIS_LOG(&server->log, LOG_LEVEL_ERROR, server->command_url,
                     "Failed to resize outgoing_buffer ( New size : %d )", static_cast<int>(grown));
            return false;
        }
        server->alloc.free_func(server->alloc.ctx, state.outgoing);
        state.outgoing = buffer;
        state.outgoing_capacity = grown;
    }
}
