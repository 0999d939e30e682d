#include "transport/client.h"

#include <cstring>
#include <new>

#include "transport/carriers.h"
#include "transport/memory.h"
#include "transport/url.h"

transport_error transport_connect(transport_t** out, const char* url, uint32_t channel, uint64_t timeout_us,
                                  transport_handshake_fn handshake_fn, void* handshake_user, transport_idle_fn idle_fn,
                                  void* idle_user, void* memory, uint64_t memory_size, const log_sink* log) {
    if (out == nullptr || url == nullptr || memory == nullptr || !is_aligned_for<transport_t>(memory)) {
        return TRANSPORT_ERROR_INVALID_PARAMETER;
    }
    if (memory_size < transport_memory_bytes) return TRANSPORT_ERROR_BUFFER_TOO_SMALL;
    auto* transport = new (memory) transport_t{};
    transport->header = {TRANSPORT_WAITABLE_CONNECTION, 0, transport};
    if (log != nullptr) transport->log = *log;
    // Cleared handles make a disconnect of this memory harmless whatever happens next.
    transport->kind = TRANSPORT_PIPE_PAIR;
    plat_pipe_listener_clear(&transport->carrier.pipe.reply_listener);
    plat_pipe_reader_clear(&transport->carrier.pipe.reply);
    plat_pipe_writer_clear(&transport->carrier.pipe.service);

    const transport_scheme* scheme = transport_scheme_of(url);
    const transport_channel_info* channel_info = transport_channel_of(channel);
    if (scheme == nullptr || channel_info == nullptr) return TRANSPORT_ERROR_INVALID_PARAMETER;
    const char* name = url + std::strlen(scheme->prefix);
    const uint32_t timeout_ms = milliseconds_of(timeout_us);
    const idle_call idle{idle_fn, idle_user};

    if (scheme->carrier == CARRIER_SOCKET) {
        const transport_error result = socket_connect(transport, name, *channel_info, timeout_ms, idle);
        if (result == TRANSPORT_ERROR_NO_ERROR) *out = transport;
        return result;
    }
    bool opened = false;
    const transport_error result =
        pipe_pair_connect(transport, *scheme, name, channel, timeout_ms, {handshake_fn, handshake_user}, idle, &opened);
    if (opened) *out = transport;
    return result;
}

transport_error transport_disconnect(transport_t* transport) {
    if (transport == nullptr) return TRANSPORT_ERROR_INVALID_PARAMETER;
    switch (transport->kind) {
    case TRANSPORT_PIPE_PAIR: pipe_pair_close(transport); return TRANSPORT_ERROR_NO_ERROR;
    case TRANSPORT_SOCKET: socket_close(transport); return TRANSPORT_ERROR_NO_ERROR;
    default: return TRANSPORT_ERROR_INTERNAL;
    }
}

transport_waitable* transport_get_waitable(transport_t* transport) {
    return transport != nullptr ? &transport->header : nullptr;
}

transport_error transport_send(transport_t* transport, const void* data, int64_t size, int64_t timeout_us) {
    if (transport == nullptr) return TRANSPORT_ERROR_INVALID_PARAMETER;
    if (size <= 0) return TRANSPORT_ERROR_NO_ERROR;
    if (data == nullptr) return TRANSPORT_ERROR_INVALID_PARAMETER;
    const auto* bytes = static_cast<const uint8_t*>(data);
    const uint32_t timeout_ms = milliseconds_of(timeout_us);
    switch (transport->kind) {
    case TRANSPORT_PIPE_PAIR: return pipe_pair_send(transport, bytes, static_cast<uint64_t>(size), timeout_ms);
    case TRANSPORT_SOCKET: return socket_send(transport, bytes, static_cast<uint64_t>(size), timeout_ms);
    default: return TRANSPORT_ERROR_INTERNAL;
    }
}

transport_error transport_process(transport_t* transport, transport_data_fn fn, void* user) {
    if (transport == nullptr || fn == nullptr) return TRANSPORT_ERROR_INVALID_PARAMETER;
    switch (transport->kind) {
    case TRANSPORT_PIPE_PAIR: return pipe_pair_process(transport, fn, user);
    case TRANSPORT_SOCKET: return socket_process(transport, fn, user);
    default: return TRANSPORT_ERROR_INTERNAL;
    }
}

transport_error transport_peer_process_id(transport_t* transport, uint32_t* process_id) {
    if (transport == nullptr || process_id == nullptr || transport->kind != TRANSPORT_PIPE_PAIR) {
        return TRANSPORT_ERROR_INVALID_PARAMETER;
    }
    return plat_pipe_peer_process_id(&transport->carrier.pipe.reply, process_id) ? TRANSPORT_ERROR_NO_ERROR
                                                                                 : TRANSPORT_ERROR_INTERNAL;
}

void transport_expect_short_replies(transport_t* transport, uint32_t message_bytes) {
    if (transport == nullptr || transport->kind != TRANSPORT_PIPE_PAIR) return;
    plat_pipe_reader_expect_messages(&transport->carrier.pipe.reply, message_bytes);
}

void handshake_store_number(const transport_handshake_entry* entries, int count, void* user) {
    if (user == nullptr || entries == nullptr || count < 1) return;
    for (int i = 0; i < count; ++i) {
        if (entries[i].kind == TRANSPORT_HANDSHAKE_NUMBER)
            *static_cast<uint32_t*>(user) = static_cast<uint32_t>(entries[i].value);
    }
}

bool transport_connection_wait_handle(const transport_t* transport, plat_wait_handle* handle) {
    switch (transport->kind) {
    case TRANSPORT_PIPE_PAIR: *handle = plat_pipe_reader_wait_handle(&transport->carrier.pipe.reply); return true;
    case TRANSPORT_SOCKET: *handle = plat_socket_wait_handle(&transport->carrier.socket.socket); return true;
    default: return false;
    }
}
