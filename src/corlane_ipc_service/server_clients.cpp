// Client arrivals and departures: records, handles, the id maps, and the queues that the pending step works off.

#include <cstring>

#include "corlane_ipc_service/client_records.h"
#include "corlane_ipc_service/clis_log.h"
#include "corlane_ipc_service/ring_buffer.h"
#include "corlane_ipc_service/server.h"
#include "platform/process.h"

namespace {

struct connect_texts {
    const char* cannot_create; // id, reason
    const char* no_handle;     // id
    const char* created;       // id
    const char* refused;       // id
    uint32_t created_level;
};

constexpr connect_texts connect_text[server_channel_count] = {
    {"Error trying to create command client with id %d ( %s )", "Failed to create handle to command client with id %d",
     "Command client %d context successfully created",
     "Failed to create context for command client %d, closing connection", LOG_LEVEL_INFORMATION},
    {"Error trying to create subscription client ( %s )", "Failed to create handle to subscription client with id %d",
     "Subscription client %d context successfully created",
     "Failed to create context for subscription client %d, closing connection", LOG_LEVEL_INFORMATION},
    {"Error trying to create timesync client with id %d ( %s )",
     "Failed to create handle to timesync client with id %d", "Timesync client %d context successfully created",
     "Failed to create context for timesync client %d, closing connection", LOG_LEVEL_DEBUG},
};

const clis_log_sink* log_of(server_t* server) {
    return &server->log;
}

void destroy_record(server_t* server, uint32_t channel, void* record) {
    switch (channel) {
    case SERVER_CHANNEL_COMMAND: command_client_destroy(server, static_cast<command_client_t*>(record)); break;
    case SERVER_CHANNEL_SUBSCRIPTION:
        subscription_client_destroy(server, static_cast<subscription_client_t*>(record));
        break;
    default: timesync_client_destroy(server, static_cast<timesync_client_t*>(record)); break;
    }
}

uint32_t create_record(server_t* server, uint32_t channel, int32_t client_id, uint32_t process_id, void** record) {
    switch (channel) {
    case SERVER_CHANNEL_COMMAND:
        return command_client_create(server, client_id, process_id, reinterpret_cast<command_client_t**>(record));
    case SERVER_CHANNEL_SUBSCRIPTION:
        return subscription_client_create(server, client_id, reinterpret_cast<subscription_client_t**>(record));
    default: return timesync_client_create(server, client_id, reinterpret_cast<timesync_client_t**>(record));
    }
}

void queue_cleanup(server_t* server, uint32_t channel, void* record) {
    sif_lock_guard guard(server->cleanup_lock);
    server_pending_records& list = server->pending_cleanups[channel];
    if (list.count < server_clients_per_channel) {
        list.records[list.count++] = record;
    }
}

// Record, handle and mapping for a new client. The new slot is released before the id map is locked, so that
// the id map is never taken under a slot.
bool make_client(server_t* server, uint32_t channel, int32_t client_id, uint32_t process_id) {
    const connect_texts& text = connect_text[channel];
    if (client_id < 0) {
        CLIS_LOG(log_of(server), LOG_LEVEL_ERROR, server->command_url, "Invalid client_id parameter ( %d )", client_id);
        return false;
    }
    void* record = nullptr;
    const uint32_t made = create_record(server, channel, client_id, process_id, &record);
    if (made != CLIS_ERROR_NO_ERROR) {
        if (channel == SERVER_CHANNEL_SUBSCRIPTION) {
            CLIS_LOG(log_of(server), LOG_LEVEL_ERROR, server->command_url, text.cannot_create, clis_error_string(made));
        } else {
            CLIS_LOG(log_of(server), LOG_LEVEL_ERROR, server->command_url, text.cannot_create, client_id,
                     clis_error_string(made));
        }
        return false;
    }
    handle_manager_t* manager = &server->managers[channel];
    uint64_t handle = clis_no_client;
    if (!handle_manager_create_handle(manager, record, &handle)) {
        CLIS_LOG(log_of(server), LOG_LEVEL_ERROR, server->command_url, text.no_handle, client_id);
        destroy_record(server, channel, record);
        return false;
    }
    handle_manager_release(manager, handle, record);
    {
        sif_lock_guard guard(server->map_lock);
        server_id_map& map = server->id_maps[channel];
        if (map.count < server_clients_per_channel) {
            map.pairs[map.count++] = {client_id, handle};
            return true;
        }
    }
    CLIS_LOG(log_of(server), LOG_LEVEL_WARNING, "GENERAL",
             "Failed to map client handle to its client id ( %d ) due to full capacity", client_id);
    if (handle_manager_acquire(manager, handle) != nullptr) {
        handle_manager_destroy_handle(manager, handle);
    }
    destroy_record(server, channel, record);
    return false;
}

uint64_t destroy_command_handle(server_t* server, uint64_t handle) {
    auto* client = server_acquire<command_client_t>(server, SERVER_CHANNEL_COMMAND, handle);
    if (client == nullptr) {
        return clis_no_client;
    }
    usage_report_client_disconnected(server->usage, handle);
    const uint64_t paired = client->paired_subscription_handle;
    const int32_t client_id = client->client_id;
    handle_manager_destroy_handle(&server->managers[SERVER_CHANNEL_COMMAND], handle);
    server_queue_disconnect_transport_client(server, SERVER_CHANNEL_COMMAND, client_id);
    handles_by_ids_remove(server, SERVER_CHANNEL_SUBSCRIPTION, paired);
    auto* partner = server_acquire<subscription_client_t>(server, SERVER_CHANNEL_SUBSCRIPTION, paired);
    if (partner == nullptr) {
        CLIS_LOG(log_of(server), LOG_LEVEL_INFORMATION, server->command_url,
                 "Command client %d without matching subscription client now queued for destruction", client_id);
        queue_cleanup(server, SERVER_CHANNEL_COMMAND, client);
        return clis_no_client;
    }
    const int32_t partner_id = partner->client_id;
    handle_manager_destroy_handle(&server->managers[SERVER_CHANNEL_SUBSCRIPTION], paired);
    server_queue_disconnect_transport_client(server, SERVER_CHANNEL_SUBSCRIPTION, partner_id);
    CLIS_LOG(log_of(server), LOG_LEVEL_INFORMATION, server->command_url,
             "Command client %d with matching subscription client %d both now queued for destruction", client_id,
             partner_id);
    queue_cleanup(server, SERVER_CHANNEL_COMMAND, client);
    queue_cleanup(server, SERVER_CHANNEL_SUBSCRIPTION, partner);
    return paired;
}

uint64_t destroy_subscription_handle(server_t* server, uint64_t handle) {
    auto* client = server_acquire<subscription_client_t>(server, SERVER_CHANNEL_SUBSCRIPTION, handle);
    if (client == nullptr) {
        return handle;
    }
    usage_report_client_disconnected(server->usage, handle);
    const uint64_t paired = client->paired_command_handle;
    const int32_t client_id = client->client_id;
    handle_manager_destroy_handle(&server->managers[SERVER_CHANNEL_SUBSCRIPTION], handle);
    server_queue_disconnect_transport_client(server, SERVER_CHANNEL_SUBSCRIPTION, client_id);
    handles_by_ids_remove(server, SERVER_CHANNEL_COMMAND, paired);
    auto* partner = server_acquire<command_client_t>(server, SERVER_CHANNEL_COMMAND, paired);
    if (partner != nullptr) {
        const int32_t partner_id = partner->client_id;
        handle_manager_destroy_handle(&server->managers[SERVER_CHANNEL_COMMAND], paired);
        server_queue_disconnect_transport_client(server, SERVER_CHANNEL_COMMAND, partner_id);
        CLIS_LOG(log_of(server), LOG_LEVEL_INFORMATION, server->command_url,
                 "Subscription client %d with matching command client %d both now queued for destruction", client_id,
                 partner_id);
        queue_cleanup(server, SERVER_CHANNEL_COMMAND, partner);
    } else {
        CLIS_LOG(log_of(server), LOG_LEVEL_INFORMATION, server->command_url,
                 "Subscription client %d without matching command client now queued for destruction", client_id);
    }
    queue_cleanup(server, SERVER_CHANNEL_SUBSCRIPTION, client);
    return handle;
}

uint64_t destroy_timesync_handle(server_t* server, uint64_t handle) {
    auto* client = server_acquire<timesync_client_t>(server, SERVER_CHANNEL_TIMESYNC, handle);
    if (client != nullptr) {
        const int32_t client_id = client->client_id;
        handle_manager_destroy_handle(&server->managers[SERVER_CHANNEL_TIMESYNC], handle);
        server_queue_disconnect_transport_client(server, SERVER_CHANNEL_TIMESYNC, client_id);
        CLIS_LOG(log_of(server), LOG_LEVEL_DEBUG, server->command_url, "Timesync client %d now queued for destruction",
                 client_id);
        queue_cleanup(server, SERVER_CHANNEL_TIMESYNC, client);
    }
    return clis_no_client;
}

uint64_t destroy_channel_handle(server_t* server, uint64_t handle, uint32_t channel) {
    switch (channel) {
    case SERVER_CHANNEL_COMMAND: return destroy_command_handle(server, handle);
    case SERVER_CHANNEL_SUBSCRIPTION: return destroy_subscription_handle(server, handle);
    case SERVER_CHANNEL_TIMESYNC: return destroy_timesync_handle(server, handle);
    default: return clis_no_client;
    }
}

} // namespace

void server_release(server_t* server, uint32_t channel, uint64_t handle, const void* record) {
    if (server != nullptr && channel < server_channel_count) {
        handle_manager_release(&server->managers[channel], handle, record);
    }
}

bool server_on_client_connected(server_t* server, uint32_t channel, int32_t client_id, uint32_t process_id) {
    if (server == nullptr) {
        return false;
    }
    if (channel >= server_channel_count) {
        CLIS_LOG(log_of(server), LOG_LEVEL_ERROR, server->command_url,
                 "Client %d connected using an unknown server (0x%x), closing connection", client_id, channel);
        return false;
    }
    const connect_texts& text = connect_text[channel];
    if (server->own_process_only != 0 && process_id != plat_process_id()) {
        CLIS_LOG(log_of(server), LOG_LEVEL_ERROR, server->command_url,
                 "Client %d of process %u refused: this device serves only its own process", client_id, process_id);
        server_queue_disconnect_transport_client(server, channel, client_id);
        return false;
    }
    if (!make_client(server, channel, client_id, process_id)) {
        CLIS_LOG(log_of(server), LOG_LEVEL_ERROR, server->command_url, text.refused, client_id);
        server_queue_disconnect_transport_client(server, channel, client_id);
        return false;
    }
    CLIS_LOG(log_of(server), text.created_level, server->command_url, text.created, client_id);
    return true;
}

uint64_t server_on_client_disconnected(server_t* server, uint32_t channel, int32_t client_id) {
    if (server == nullptr) {
        return clis_no_client;
    }
    uint64_t handle = clis_no_client;
    bool found = false;
    if (channel < server_channel_count && client_id >= 0) {
        sif_lock_guard guard(server->map_lock);
        server_id_map& map = server->id_maps[channel];
        for (int32_t at = 0; at < map.count; ++at) {
            if (map.pairs[at].client_id == client_id) {
                handle = map.pairs[at].handle;
                map.pairs[at] = map.pairs[--map.count];
                found = true;
                break;
            }
        }
    }
    if (!found) {
        CLIS_LOG(log_of(server), LOG_LEVEL_DEBUG, server->command_url, "Unknown client %d disconnected", client_id);
        return clis_no_client;
    }
    return destroy_channel_handle(server, handle, channel);
}

uint64_t server_destroy_handle(server_t* server, uint64_t handle, uint32_t channel) {
    if (server == nullptr || channel >= server_channel_count) {
        return clis_no_client;
    }
    handles_by_ids_remove(server, channel, handle);
    return destroy_channel_handle(server, handle, channel);
}

bool handles_by_ids_lookup(server_t* server, uint32_t channel, int32_t client_id, uint64_t* handle) {
    if (server == nullptr || client_id < 0 || handle == nullptr || channel >= server_channel_count) {
        return false;
    }
    sif_lock_guard guard(server->map_lock);
    const server_id_map& map = server->id_maps[channel];
    for (int32_t at = 0; at < map.count; ++at) {
        if (map.pairs[at].client_id == client_id) {
            *handle = map.pairs[at].handle;
            return true;
        }
    }
    return false;
}

bool handles_by_ids_remove(server_t* server, uint32_t channel, uint64_t handle) {
    if (server == nullptr || handle == clis_no_client || channel >= server_channel_count) {
        return false;
    }
    sif_lock_guard guard(server->map_lock);
    server_id_map& map = server->id_maps[channel];
    for (int32_t at = 0; at < map.count; ++at) {
        if (map.pairs[at].handle == handle) {
            map.pairs[at] = map.pairs[--map.count];
            return true;
        }
    }
    return false;
}

void server_queue_disconnect_transport_client(server_t* server, uint32_t channel, int32_t client_id) {
    if (server == nullptr || channel >= server_channel_count) {
        return;
    }
    if (client_id < 0) {
        CLIS_LOG(log_of(server), LOG_LEVEL_ERROR, server->command_url, "Invalid parameter (client_id : %d)", client_id);
        return;
    }
    sif_lock_guard guard(server->disconnect_lock);
    server_pending_ids& list = server->pending_disconnects[channel];
    for (uint32_t at = 0; at < list.count; ++at) {
        if (list.ids[at] == client_id) {
            return;
        }
    }
    if (list.count < static_cast<uint32_t>(server_clients_per_channel)) {
        list.ids[list.count++] = client_id;
    }
}

void server_queue_client_cleanup(server_t* server, uint32_t channel, uint64_t handle, void* record, int32_t client_id) {
    if (server == nullptr || channel >= server_channel_count || record == nullptr) {
        return;
    }
    if (channel == SERVER_CHANNEL_COMMAND) {
        usage_report_client_disconnected(server->usage, handle);
    }
    handles_by_ids_remove(server, channel, handle);
    server_queue_disconnect_transport_client(server, channel, client_id);
    queue_cleanup(server, channel, record);
}

void server_process_pending(server_t* server) {
    if (server == nullptr) {
        return;
    }
    {
        sif_lock_guard guard(server->disconnect_lock);
        std::memcpy(server->disconnects_in_work, server->pending_disconnects, sizeof server->disconnects_in_work);
        std::memset(server->pending_disconnects, 0, sizeof server->pending_disconnects);
    }
    for (uint32_t channel = 0; channel < server_channel_count; ++channel) {
        const server_pending_ids& list = server->disconnects_in_work[channel];
        for (uint32_t at = 0; at < list.count; ++at) {
            (void)transport_server_disconnect_client(server->channels[channel].transport, list.ids[at]);
        }
    }
    {
        sif_lock_guard guard(server->cleanup_lock);
        std::memcpy(server->cleanups_in_work, server->pending_cleanups, sizeof server->cleanups_in_work);
        std::memset(server->pending_cleanups, 0, sizeof server->pending_cleanups);
    }
    for (uint32_t channel = 0; channel < server_channel_count; ++channel) {
        const server_pending_records& list = server->cleanups_in_work[channel];
        for (int32_t at = 0; at < list.count; ++at) {
            destroy_record(server, channel, list.records[at]);
        }
    }
}

int32_t server_max_field_of_use(server_t* server) {
    if (server == nullptr) {
        return 0;
    }
    int32_t highest = 0;
    sif_lock_guard guard(server->map_lock);
    const server_id_map& map = server->id_maps[SERVER_CHANNEL_COMMAND];
    for (int32_t at = 0; at < map.count; ++at) {
        const uint64_t handle = map.pairs[at].handle;
        auto* client = server_acquire<command_client_t>(server, SERVER_CHANNEL_COMMAND, handle);
        if (client != nullptr) {
            highest = client->field_of_use > highest ? client->field_of_use : highest;
            server_release(server, SERVER_CHANNEL_COMMAND, handle, client);
        }
    }
    return highest;
}
