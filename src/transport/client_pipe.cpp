#include <span>

#include "platform/process.h"
#include "transport/carriers.h"
#include "transport/messages.h"

namespace {

// What the service may write ahead of our reads.
constexpr uint32_t reply_pipe_buffer_bytes = 524288;
// A busy service pipe is waited for this long, at most this many times.
constexpr uint32_t busy_wait_ms = 1000;
constexpr int busy_waits = 3;

transport_pipe_pair& pair_of(transport_t* transport) {
    return transport->carrier.pipe;
}

plat_status open_service(plat_pipe_writer* writer, const char* name) {
    for (int waits = 0;; ++waits) {
        const plat_status status = plat_pipe_open(writer, name);
        if (status != PLAT_BUSY || waits == busy_waits) return status;
        if (plat_pipe_wait_available(name, busy_wait_ms) != PLAT_OK) return status;
    }
}

// Takes the service's next chunk, waiting for it; one message of the handshake is one chunk.
bool read_reply(transport_t* transport, uint32_t timeout_ms, idle_call idle, std::span<const uint8_t>* chunk) {
    plat_pipe_reader* reply = &pair_of(transport).reply;
    auto step = [&](plat_wait_handle* handle) {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        const plat_status status = plat_pipe_read(reply, &data, &size);
        if (status == PLAT_OK) *chunk = {data, size};
        *handle = plat_pipe_reader_wait_handle(reply);
        return status;
    };
    return wait_patiently(timeout_ms, idle, step) == PLAT_OK;
}

bool write_message(transport_t* transport, std::span<const uint8_t> message, uint32_t timeout_ms) {
    return !message.empty() && plat_pipe_write(&pair_of(transport).service, message.data(),
                                               static_cast<uint32_t>(message.size()), timeout_ms) == PLAT_OK;
}

// The service answers the hello with the number it gave us.
transport_error number_handshake(transport_t* transport, uint32_t timeout_ms, idle_call idle,
                                 handshake_call handshake) {
    std::span<const uint8_t> reply;
    uint32_t number = 0;
    if (!read_reply(transport, timeout_ms, idle, &reply) || !number_read_exact(reply, &number)) {
        return TRANSPORT_ERROR_CONNECTION_FAILED;
    }
    const transport_handshake_entry entry{TRANSPORT_HANDSHAKE_NUMBER, number};
    if (handshake.fn != nullptr) handshake.fn(&entry, 1, handshake.user);
    return TRANSPORT_ERROR_NO_ERROR;
}

// The service accepts our version, learns our process id and sends its information.
transport_error corlane_handshake(transport_t* transport, uint32_t timeout_ms, idle_call idle,
                                  handshake_call handshake) {
    std::span<const uint8_t> reply;
    if (!read_reply(transport, timeout_ms, idle, &reply) || !acknowledgement_read(reply)) {
        return TRANSPORT_ERROR_CONNECTION_FAILED;
    }
    uint8_t claim[sizeof(uint32_t)];
    if (!write_message(transport, {claim, number_write(plat_process_id(), claim)}, timeout_ms)) {
        return TRANSPORT_ERROR_CONNECTION_FAILED;
    }
    handshake_information information{};
    if (!read_reply(transport, timeout_ms, idle, &reply) || !information_read(reply, &information)) {
        return TRANSPORT_ERROR_CONNECTION_FAILED;
    }
    const transport_handshake_entry entries[] = {
        {TRANSPORT_HANDSHAKE_NUMBER, information.number},
        {TRANSPORT_HANDSHAKE_FIRST_TEXT, reinterpret_cast<uintptr_t>(information.first)},
        {TRANSPORT_HANDSHAKE_SECOND_TEXT, reinterpret_cast<uintptr_t>(information.second)},
    };
    if (handshake.fn != nullptr) handshake.fn(entries, 3, handshake.user);
    return TRANSPORT_ERROR_NO_ERROR;
}

} // namespace

transport_error pipe_pair_connect(transport_t* transport, const transport_scheme& scheme, const char* name,
                                  uint32_t channel, uint32_t timeout_ms, handshake_call handshake, idle_call idle,
                                  bool* opened) {
    *opened = false;
    char prefixed[transport_name_limit];
    char reply_name[transport_name_limit];
    if (!transport_join_name(scheme.pipe_prefix, name, prefixed) || !transport_reply_name(prefixed, reply_name)) {
        return TRANSPORT_ERROR_INTERNAL;
    }
    // A tracker or service may be served under the prefixed name or the plain one; the reply name keeps the
    // prefixed form either way.
    const char* service = scheme.pipe_prefix == nullptr || plat_pipe_exists(prefixed) ? prefixed : name;

    transport_pipe_pair& pair = pair_of(transport);
    transport->kind = TRANSPORT_PIPE_PAIR;
    if (plat_pipe_listener_create(&pair.reply_listener, reply_name, 1, reply_pipe_buffer_bytes, PLAT_PIPE_INBOUND) !=
        PLAT_OK) {
        pipe_pair_close(transport);
        return TRANSPORT_ERROR_INTERNAL;
    }
    // A reply pipe that exists but cannot listen is a failed connection, not a fault of ours.
    if (plat_pipe_accept_start(&pair.reply, &pair.reply_listener, nullptr) == PLAT_FAILED) {
        pipe_pair_close(transport);
        return TRANSPORT_ERROR_CONNECTION_FAILED;
    }
    if (open_service(&pair.service, service) != PLAT_OK) {
        pipe_pair_close(transport);
        return TRANSPORT_ERROR_CONNECTION_FAILED;
    }
    *opened = true;

    const uint32_t step_ms = scheme.fixed_timeout_ms != 0 ? scheme.fixed_timeout_ms : timeout_ms;
    uint8_t hello[2 * sizeof(uint32_t) + transport_name_limit];
    const hello_message fields{hello_protocol_version, channel, reply_name};
    if (!write_message(transport, {hello, hello_write(scheme.hello, fields, hello)}, step_ms)) {
        return TRANSPORT_ERROR_CONNECTION_FAILED;
    }
    auto joined = [&pair](plat_wait_handle* handle) {
        *handle = plat_pipe_reader_wait_handle(&pair.reply);
        return plat_pipe_accept_poll(&pair.reply);
    };
    if (wait_patiently(step_ms, idle, joined) != PLAT_OK) return TRANSPORT_ERROR_CONNECTION_FAILED;

    switch (scheme.handshake) {
    case HANDSHAKE_NUMBER: return number_handshake(transport, step_ms, idle, handshake);
    case HANDSHAKE_CORLANE: return corlane_handshake(transport, step_ms, idle, handshake);
    case HANDSHAKE_NONE: break;
    }
    return TRANSPORT_ERROR_NO_ERROR;
}

transport_error pipe_pair_send(transport_t* transport, const uint8_t* data, uint64_t size, uint32_t timeout_ms) {
    plat_pipe_writer* service = &pair_of(transport).service;
    if (!plat_pipe_writer_is_open(service)) return TRANSPORT_ERROR_CONNECTION_FAILED;
    for (uint64_t done = 0; done < size;) {
        const uint32_t piece =
            size - done < plat_pipe_chunk_bytes ? static_cast<uint32_t>(size - done) : plat_pipe_chunk_bytes;
        if (plat_pipe_write(service, data + done, piece, timeout_ms) != PLAT_OK) {
            return TRANSPORT_ERROR_CONNECTION_FAILED;
        }
        done += piece;
    }
    return TRANSPORT_ERROR_NO_ERROR;
}

transport_error pipe_pair_process(transport_t* transport, transport_data_fn fn, void* user) {
    plat_pipe_reader* reply = &pair_of(transport).reply;
    for (;;) {
        const uint8_t* data = nullptr;
        uint32_t size = 0;
        const plat_status status = plat_pipe_read(reply, &data, &size);
        if (status == PLAT_PENDING) return TRANSPORT_ERROR_NO_ERROR;
        if (status != PLAT_OK) return TRANSPORT_ERROR_CONNECTION_FAILED;
        if (!fn(data, size, user)) return TRANSPORT_ERROR_OPERATION_ABORTED;
    }
}

void pipe_pair_close(transport_t* transport) {
    transport_pipe_pair& pair = pair_of(transport);
    // The reader first: its accept may still refer to the listener.
    plat_pipe_reader_close(&pair.reply);
    plat_pipe_writer_close(&pair.service);
    plat_pipe_listener_close(&pair.reply_listener);
}
