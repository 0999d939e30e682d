#pragma once
// A service device's three channels: command, subscription and timesync pipe servers of two clients each, the
// client records behind handles, and the map from the transport's client ids to those handles. A command client
// and its subscription client leave together, whichever pipe breaks first; pipes are closed and records freed
// only in the pending step, between passes of transport processing.
//
// Locks, in the one order they are ever taken: the id map, then a handle's slot. Nothing takes the id map while
// it holds a slot. The two pending queues' locks are taken alone.

#include <zorva/zorva.h>

#include <cstdint>

#include "context/log_sink.h"
#include "corlane_ipc_service/handle_manager.h"
#include "corlane_ipc_service/usage_statistics.h"
#include "corlane_protocol/clp_packet.h"
#include "sif/sif.h"
#include "transport/server.h"

enum server_channel : uint32_t {
    SERVER_CHANNEL_COMMAND = 0,
    SERVER_CHANNEL_SUBSCRIPTION = 1,
    SERVER_CHANNEL_TIMESYNC = 2,
};
inline constexpr uint32_t server_channel_count = 3;
inline constexpr uint32_t server_channel_codes[server_channel_count] = {20001, 20002, 20003};
inline constexpr int32_t server_clients_per_channel = 2;
inline constexpr uint64_t server_url_bytes = 256;

struct server_channel_state {
    transport_server_t* transport;
    alignas(8) uint8_t transport_memory[transport_server_memory_bytes(server_clients_per_channel)];
    uint8_t* outgoing; // standalone mode: serialized frames
    uint64_t outgoing_capacity;
};

struct server_id_pair {
    int32_t client_id;
    uint64_t handle;
};

struct server_id_map {
    server_id_pair pairs[server_clients_per_channel];
    int32_t count;
};

struct server_pending_ids {
    int32_t ids[server_clients_per_channel];
    uint32_t count;
};

struct server_pending_records {
    void* records[server_clients_per_channel];
    int32_t count;
};

struct server_t {
    server_channel_state channels[server_channel_count];
    uint8_t listening;
    alignas(8) uint8_t sif_storage[sif_context_size(3, 0, 0)];
    sif_context* sif;
    clis_log_sink log;
    log_sink transport_log;
    custom_alloc alloc;
    const usage_statistics_sink_t* usage;
    // Embedded channels carry pointers into this process, so only this process may use them.
    uint8_t own_process_only;
    char command_url[server_url_bytes];
    char subscription_url[server_url_bytes];
    char timesync_url[server_url_bytes];
    sif_mutex* disconnect_lock; // guards pending_disconnects
    server_pending_ids pending_disconnects[server_channel_count];
    server_pending_ids disconnects_in_work[server_channel_count];
    sif_mutex* cleanup_lock; // guards pending_cleanups
    server_pending_records pending_cleanups[server_channel_count];
    server_pending_records cleanups_in_work[server_channel_count];
    sif_mutex* map_lock; // guards id_maps
    server_id_map id_maps[server_channel_count];
    handle_manager_t managers[server_channel_count];
};

struct server_config {
    const char* command_url;
    const char* subscription_url;
    const char* timesync_url;
    const clis_log_sink* log;
    const log_sink* transport_log;
    const custom_alloc* alloc;
    const usage_statistics_sink_t* usage; // may be NULL
    bool own_process_only;
};

[[nodiscard]] bool server_create(server_t** out, const server_config* config);
void server_destroy(server_t* server);
// Opens the three pipe servers unless they are open; true when listening.
[[nodiscard]] bool server_listen(server_t* server);
// Tears every client down, closes the pipes and stops listening.
void server_shutdown(server_t* server);

// Makes the record, handle and mapping of a new client; false refuses it and queues its pipe for closing.
[[nodiscard]] bool server_on_client_connected(server_t* server, uint32_t channel, int32_t client_id,
                                              uint32_t process_id);
// Tears the client (and its partner) down; the subscription handle whose subscriptions must go, or
// clis_no_client.
[[nodiscard]] uint64_t server_on_client_disconnected(server_t* server, uint32_t channel, int32_t client_id);
[[nodiscard]] uint64_t server_destroy_handle(server_t* server, uint64_t handle, uint32_t channel);

[[nodiscard]] bool handles_by_ids_lookup(server_t* server, uint32_t channel, int32_t client_id, uint64_t* handle);
bool handles_by_ids_remove(server_t* server, uint32_t channel, uint64_t handle);

void server_queue_disconnect_transport_client(server_t* server, uint32_t channel, int32_t client_id);
// For a client whose handle the caller has destroyed already.
void server_queue_client_cleanup(server_t* server, uint32_t channel, uint64_t handle, void* record, int32_t client_id);
void server_process_pending(server_t* server);

[[nodiscard]] int32_t server_max_field_of_use(server_t* server);

// Standalone mode: the packet as a frame in the channel's outgoing buffer, which grows as needed.
[[nodiscard]] bool server_serialize(server_t* server, uint32_t channel, const clp_packet* packet,
                                    const log_sink* codec_log, uint64_t* size);

// A client's record with its slot held, or NULL; release with server_release.
template <typename Record>
[[nodiscard]] Record* server_acquire(server_t* server, uint32_t channel, uint64_t handle) {
    if (server == nullptr || channel >= server_channel_count) {
        return nullptr;
    }
    return static_cast<Record*>(handle_manager_acquire(&server->managers[channel], handle));
}
void server_release(server_t* server, uint32_t channel, uint64_t handle, const void* record);
