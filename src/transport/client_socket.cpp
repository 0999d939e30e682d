#include "transport/carriers.h"

namespace {

plat_socket* socket_of(transport_t* transport) {
    return &transport->carrier.socket.socket;
}

} // namespace

transport_error socket_connect(transport_t* transport, const char* host, const transport_channel_info& channel,
                               uint32_t timeout_ms, idle_call idle) {
    transport->kind = TRANSPORT_SOCKET;
    plat_socket* socket = socket_of(transport);
    // A channel without a port resolves the host alone and cannot connect.
    const plat_status started = plat_socket_connect_start(socket, channel.socket_type, host, channel.port);
    if (started == PLAT_OK) return TRANSPORT_ERROR_NO_ERROR;
    if (started != PLAT_PENDING) return TRANSPORT_ERROR_INTERNAL;
    auto connected = [socket](plat_wait_handle* handle) {
        *handle = plat_socket_wait_handle(socket);
        return plat_socket_connect_poll(socket);
    };
    const plat_status status = wait_patiently(timeout_ms, idle, connected);
    if (status == PLAT_OK) return TRANSPORT_ERROR_NO_ERROR;
    plat_socket_close(socket);
    return status == PLAT_TIMED_OUT ? TRANSPORT_ERROR_TIMED_OUT : TRANSPORT_ERROR_INTERNAL;
}

transport_error socket_send(transport_t* transport, const uint8_t* data, uint64_t size, uint32_t timeout_ms) {
    // All of it goes, or the caller hears why: a cut blob would be taken for a whole one.
    constexpr uint64_t piece_max = 1u << 30;
    for (uint64_t done = 0; done < size;) {
        const uint64_t piece = size - done < piece_max ? size - done : piece_max;
        switch (plat_socket_send(socket_of(transport), data + done, static_cast<uint32_t>(piece), timeout_ms)) {
        case PLAT_OK: break;
        case PLAT_TIMED_OUT:
        case PLAT_CLOSED: return TRANSPORT_ERROR_CONNECTION_FAILED;
        default: return TRANSPORT_ERROR_INTERNAL;
        }
        done += piece;
    }
    return TRANSPORT_ERROR_NO_ERROR;
}

transport_error socket_process(transport_t* transport, transport_data_fn fn, void* user) {
    transport_socket_carrier& carrier = transport->carrier.socket;
    // A stream read that leaves room in the buffer has taken all there was; asking again would only cost a
    // system call that finds nothing, and what comes later makes the connection ready again.
    const bool stream = carrier.socket.type == PLAT_SOCKET_STREAM;
    for (;;) {
        uint32_t got = 0;
        switch (plat_socket_receive(&carrier.socket, carrier.buffer, sizeof carrier.buffer, &got)) {
        case PLAT_OK:
            if (!fn(carrier.buffer, got, user)) return TRANSPORT_ERROR_OPERATION_ABORTED;
            if (stream && got < sizeof carrier.buffer) return TRANSPORT_ERROR_NO_ERROR;
            break;
        case PLAT_PENDING: return TRANSPORT_ERROR_NO_ERROR;
        case PLAT_CLOSED: return TRANSPORT_ERROR_CONNECTION_FAILED;
        default: return TRANSPORT_ERROR_INTERNAL;
        }
    }
}

void socket_close(transport_t* transport) {
    plat_socket_close(socket_of(transport));
}
