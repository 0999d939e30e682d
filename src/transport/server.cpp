#include "transport/server.h"

#include <cstring>
#include <new>

#include "transport/memory.h"
#include "transport/patience.h"
#include "transport/server_slots.h"
#include "transport/url.h"

namespace {

// Clients of one name are served by this many instances at most; each slot holds one.
constexpr uint32_t instances_per_name = 255;
constexpr uint32_t client_buffer_bytes = 65536;

bool is_client(const transport_server_t* server, int64_t client) {
    return client >= 0 && client < server->max_clients;
}

} // namespace

transport_error transport_server_create(transport_server_t** out, const char* url, uint32_t /*channel*/,
                                        int32_t max_clients, void* memory, uint64_t memory_size, const log_sink* log) {
    if (out == nullptr || url == nullptr || memory == nullptr || max_clients < 1 ||
        !is_aligned_for<transport_server_t>(memory)) {
        return TRANSPORT_ERROR_INVALID_PARAMETER;
    }
    if (memory_size < transport_server_memory_bytes(max_clients)) return TRANSPORT_ERROR_BUFFER_TOO_SMALL;
    const transport_scheme* scheme = transport_scheme_of(url);
    if (scheme == nullptr || scheme->server == SERVER_REFUSED) return TRANSPORT_ERROR_INVALID_PARAMETER;
    char name[transport_name_limit];
    if (!transport_join_name(scheme->pipe_prefix, url + std::strlen(scheme->prefix), name)) {
        // Only the prefix we add can make a name too long on our account; a caller's own name is simply too long.
        return scheme->pipe_prefix != nullptr ? TRANSPORT_ERROR_INTERNAL : TRANSPORT_ERROR_INVALID_PARAMETER;
    }
    if (std::strlen(name) > plat_pipe_name_max) return TRANSPORT_ERROR_INVALID_PARAMETER;

    auto* server = new (memory) transport_server_t{};
    server->kind = TRANSPORT_SERVER_PIPE;
    server->mode = scheme->server;
    server->max_clients = max_clients;
    server->header = {TRANSPORT_WAITABLE_SERVER, 0, server};
    if (log != nullptr) server->log = *log;
    plat_pipe_listener_clear(&server->pipe.listener);
    plat_wait_group_clear(&server->pipe.group);
    for (int32_t i = 0; i < max_clients; ++i) {
        auto* slot = new (pipe_slot(server, static_cast<uint32_t>(i))) transport_server_slot{};
        plat_pipe_reader_clear(&slot->reader);
        plat_pipe_writer_clear(&slot->reply);
        slot->attempts_left = listen_attempts;
    }
    if (!plat_wait_group_create(&server->pipe.group) ||
        plat_pipe_listener_create(&server->pipe.listener, name, instances_per_name, client_buffer_bytes,
                                  PLAT_PIPE_INBOUND) != PLAT_OK) {
        plat_wait_group_close(&server->pipe.group);
        return TRANSPORT_ERROR_INTERNAL;
    }
    for (int32_t i = 0; i < max_clients; ++i) (void)slot_listen(server, pipe_slot(server, static_cast<uint32_t>(i)));
    *out = server;
    return TRANSPORT_ERROR_NO_ERROR;
}

transport_error transport_server_destroy(transport_server_t* server) {
    if (server == nullptr) return TRANSPORT_ERROR_INVALID_PARAMETER;
    if (server->kind == TRANSPORT_SERVER_TCP) {
        for (int32_t i = 0; i < server->max_clients; ++i) {
            plat_socket_close(&slot_of<tcp_server_slot>(server, static_cast<uint32_t>(i))->socket);
        }
        plat_socket_close(&server->tcp_listener);
        return TRANSPORT_ERROR_NO_ERROR;
    }
    for (int32_t i = 0; i < server->max_clients; ++i) slot_close(pipe_slot(server, static_cast<uint32_t>(i)));
    plat_pipe_listener_close(&server->pipe.listener);
    plat_wait_group_close(&server->pipe.group);
    return TRANSPORT_ERROR_NO_ERROR;
}

transport_waitable* transport_server_get_waitable(transport_server_t* server) {
    return server != nullptr ? &server->header : nullptr;
}

transport_error transport_server_send(transport_server_t* server, const void* data, int64_t size, uint32_t client,
                                      int64_t timeout_us) {
    if (server == nullptr || !is_client(server, client)) return TRANSPORT_ERROR_INVALID_PARAMETER;
    if (server->kind != TRANSPORT_SERVER_PIPE) return TRANSPORT_ERROR_INTERNAL;
    // Nothing to write succeeds whether or not the client is there to read it.
    if (size <= 0) return TRANSPORT_ERROR_NO_ERROR;
    plat_pipe_writer* reply = &pipe_slot(server, client)->reply;
    if (!plat_pipe_writer_is_open(reply)) return TRANSPORT_ERROR_CONNECTION_FAILED;
    if (data == nullptr) return TRANSPORT_ERROR_INVALID_PARAMETER;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t timeout_ms = milliseconds_of(timeout_us);
    for (int64_t done = 0; done < size;) {
        const auto piece =
            static_cast<uint32_t>(size - done < plat_pipe_chunk_bytes ? size - done : plat_pipe_chunk_bytes);
        if (plat_pipe_write(reply, bytes + done, piece, timeout_ms) != PLAT_OK) {
            return TRANSPORT_ERROR_CONNECTION_FAILED;
        }
        done += piece;
    }
    return TRANSPORT_ERROR_NO_ERROR;
}

transport_error transport_server_send_many(transport_server_t* server, const plat_pipe_message* messages,
                                           uint32_t count, uint32_t client, int64_t timeout_us, uint32_t* sent) {
    if (sent != nullptr) *sent = 0;
    if (server == nullptr || sent == nullptr || (messages == nullptr && count > 0) || !is_client(server, client)) {
        return TRANSPORT_ERROR_INVALID_PARAMETER;
    }
    for (uint32_t i = 0; i < count; ++i) {
        if (messages[i].data == nullptr || messages[i].size == 0 || messages[i].size > plat_pipe_chunk_bytes) {
            return TRANSPORT_ERROR_INVALID_PARAMETER;
        }
    }
    if (server->kind != TRANSPORT_SERVER_PIPE) return TRANSPORT_ERROR_INTERNAL;
    if (count == 0) return TRANSPORT_ERROR_NO_ERROR;
    plat_pipe_writer* reply = &pipe_slot(server, client)->reply;
    if (!plat_pipe_writer_is_open(reply)) return TRANSPORT_ERROR_CONNECTION_FAILED;
    return plat_pipe_write_many(reply, messages, count, milliseconds_of(timeout_us), sent) == PLAT_OK
               ? TRANSPORT_ERROR_NO_ERROR
               : TRANSPORT_ERROR_CONNECTION_FAILED;
}

transport_error transport_server_disconnect_client(transport_server_t* server, int32_t client) {
    if (server == nullptr || !is_client(server, client)) return TRANSPORT_ERROR_INVALID_PARAMETER;
    if (server->kind == TRANSPORT_SERVER_TCP) {
        plat_socket_close(&slot_of<tcp_server_slot>(server, static_cast<uint32_t>(client))->socket);
        return TRANSPORT_ERROR_NO_ERROR;
    }
    slot_restart(server, pipe_slot(server, static_cast<uint32_t>(client)));
    return TRANSPORT_ERROR_NO_ERROR;
}

transport_error transport_server_client_process_id(transport_server_t* server, uint32_t client, uint32_t* process_id) {
    if (server == nullptr || process_id == nullptr || !is_client(server, client)) {
        return TRANSPORT_ERROR_INVALID_PARAMETER;
    }
    if (server->kind != TRANSPORT_SERVER_PIPE) return TRANSPORT_ERROR_INTERNAL;
    return plat_pipe_peer_process_id(&pipe_slot(server, client)->reader, process_id) ? TRANSPORT_ERROR_NO_ERROR
                                                                                     : TRANSPORT_ERROR_INTERNAL;
}

transport_error transport_server_wait(transport_server_t* server, uint64_t timeout_us) {
    if (server == nullptr) return TRANSPORT_ERROR_INVALID_PARAMETER;
    plat_wait_handle handle{};
    if (!transport_server_wait_handle(server, &handle)) return TRANSPORT_ERROR_INTERNAL;
    uint32_t index = 0;
    switch (plat_wait_any(&handle, 1, milliseconds_of(timeout_us), &index)) {
    case PLAT_WAIT_SIGNALLED: (void)plat_wait_group_take(&server->pipe.group); return TRANSPORT_ERROR_NO_ERROR;
    case PLAT_WAIT_TIMED_OUT: return TRANSPORT_ERROR_TIMED_OUT;
    default: return TRANSPORT_ERROR_INTERNAL;
    }
}

bool transport_server_wait_handle(const transport_server_t* server, plat_wait_handle* handle) {
    // A TCP form never takes a client, so it has nothing to wait for.
    if (server->kind != TRANSPORT_SERVER_PIPE) return false;
    *handle = plat_wait_group_wait_handle(&server->pipe.group);
    return true;
}
