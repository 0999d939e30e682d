#include <new>

#include "transport/memory.h"
#include "transport/server.h"
#include "transport/server_slots.h"

transport_error transport_server_create_tcp(transport_server_t** out, const char* host, const char* port,
                                            uint32_t socket_type, int32_t max_clients, void* memory,
                                            uint64_t memory_size, const log_sink* log) {
    if (out == nullptr || host == nullptr || memory == nullptr || max_clients < 1 ||
        !is_aligned_for<transport_server_t>(memory) ||
        (socket_type != PLAT_SOCKET_STREAM && socket_type != PLAT_SOCKET_DATAGRAM)) {
        return TRANSPORT_ERROR_INVALID_PARAMETER;
    }
    if (memory_size < transport_server_memory_bytes(max_clients)) return TRANSPORT_ERROR_BUFFER_TOO_SMALL;
    auto* server = new (memory) transport_server_t{};
    server->kind = TRANSPORT_SERVER_TCP;
    server->mode = 0;
    server->max_clients = max_clients;
    server->header = {TRANSPORT_WAITABLE_SERVER, 0, server};
    if (log != nullptr) server->log = *log;
    plat_socket_clear(&server->tcp_listener);
    for (int32_t i = 0; i < max_clients; ++i) {
        plat_socket_clear(
            &(new (slot_of<tcp_server_slot>(server, static_cast<uint32_t>(i))) tcp_server_slot{})->socket);
    }
    if (plat_socket_listen(&server->tcp_listener, static_cast<plat_socket_type>(socket_type), host, port) != PLAT_OK) {
        return TRANSPORT_ERROR_INTERNAL;
    }
    *out = server;
    return TRANSPORT_ERROR_NO_ERROR;
}
