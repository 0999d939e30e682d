// The command channel's exchange: a request goes out as a frame (or, embedded, as a record pointing at it), and
// the wait takes what arrives until the response with our transaction id is there. Answers to earlier requests,
// which timed out, are skipped on the way.

#include <cstring>

#include "clp_client/clp_client_internal.h"
#include "corlane_protocol/clp_codec.h"

namespace {

constexpr uint64_t wait_slice_us = 50000;

struct receive_context {
    clp_client_t* client;
    clp_accumulator* accumulator; // the client's, or a nested request's own
    uint32_t transaction_id;
    uint32_t expected_operation;
    uint32_t expected_id;
    uint64_t deadline_us;
    uint32_t status;
    bool done;
    clp_response_handler_fn handler;
    void* handler_context;
};

// Decides on one message that arrived; false once the wait is over.
bool take_message(receive_context* context, const clp_packet* message, const char* scope) {
    clp_client_t* client = context->client;
    if (clp_client_is_earlier(message->transaction_id, context->transaction_id)) return true;
    context->done = true;
    // A successful answer is read by its operation's layout, so it must be the answer to what we asked.
    if (message->transaction_id != context->transaction_id ||
        (message->status == CLP_ERROR_ENUM_NO_ERROR &&
         (message->operation != context->expected_operation || message->response_id != context->expected_id))) {
        context->status = CLP_CLIENT_REPORT_IN(client, CLP_ERROR_ENUM_INTERNAL, scope);
        return false;
    }
    context->status = CLP_ERROR_ENUM_NO_ERROR;
    context->handler(message, context->handler_context);
    return false;
}

bool on_frame(const clp_packet* packet, void* user) {
    return take_message(static_cast<receive_context*>(user), packet, "receive_response::receiver");
}

bool deadline_passed(receive_context* context, const char* scope) {
    if (sif_clock_us(context->client->sif) < context->deadline_us) return false;
    context->done = true;
    context->status = CLP_CLIENT_REPORT_IN(context->client, CLP_ERROR_ENUM_CONNECTION_FAILED, scope);
    return true;
}

bool receiver(const void* data, std::size_t size, void* user) {
    auto* context = static_cast<receive_context*>(user);
    clp_client_t* client = context->client;
    // Bytes that could not be stored leave the channel unreadable until reconnection, as a lost connection would.
    if (!clp_client_store_chunk(context->accumulator, &client->command_broken, data, size)) {
        context->done = true;
        context->status = CLP_CLIENT_REPORT_IN(client, CLP_ERROR_ENUM_CONNECTION_FAILED, "receive_response::receiver");
        return false;
    }
    clp_packet packet;
    (void)clp_packet_init(&packet);
    const clp_error result =
        clp_accumulator_receive(context->accumulator, &client->log, nullptr, 0, &packet, &on_frame, context);
    if (context->done) return false;
    if (result != CLP_ERROR_NEED_MORE_DATA) {
        context->done = true;
        context->status = CLP_CLIENT_REPORT_IN(client, CLP_ERROR_ENUM_INTERNAL, "receive_response::receiver");
        return false;
    }
    return !deadline_passed(context, "receive_response::receiver");
}

bool receiver_embedded(const void* data, std::size_t size, void* user) {
    auto* context = static_cast<receive_context*>(user);
    clp_client_t* client = context->client;
    const auto* bytes = static_cast<const uint8_t*>(data);
    embedded_message_t record{};
    while (clp_client_gather_record(&client->command_partial, &client->command_partial_size, &bytes, &size, &record)) {
        // Every record is given back exactly once, also those that come after the wait is over.
        if (!context->done && record.message != nullptr)
            (void)take_message(context, record.message, "receive_response::receiver_embedded");
        clp_client_release_record(record);
    }
    if (context->done) return false;
    return !deadline_passed(context, "receive_response::receiver_embedded");
}

// A closed or stalled channel is a lost connection; anything else is our own fault.
clp_error_enum sent_result(clp_client_t* client, transport_error sent, const char* scope) {
    if (sent == TRANSPORT_ERROR_NO_ERROR) return CLP_ERROR_ENUM_NO_ERROR;
    const clp_error_enum code =
        sent == TRANSPORT_ERROR_CONNECTION_FAILED ? CLP_ERROR_ENUM_CONNECTION_FAILED : CLP_ERROR_ENUM_INTERNAL;
    return CLP_CLIENT_REPORT_IN(client, code, scope);
}

clp_error_enum send_request(clp_client_t* client, const clp_packet* request, uint64_t timeout_us) {
    uint64_t size = 0;
    clp_error result = clp_serialize(&client->log, request, client->send_capacity, client->send_buffer, &size);
    while (result == CLP_ERROR_BUFFER_TOO_SMALL) {
        const uint64_t capacity = client->send_capacity * 2;
        auto* grown = static_cast<uint8_t*>(client->alloc.malloc_func(client->alloc.ctx, capacity));
        if (grown == nullptr) return CLP_CLIENT_REPORT(client, CLP_ERROR_ENUM_INTERNAL);
        if (client->send_buffer != client->send_inline) client->alloc.free_func(client->alloc.ctx, client->send_buffer);
        client->send_buffer = grown;
        client->send_capacity = capacity;
        result = clp_serialize(&client->log, request, client->send_capacity, client->send_buffer, &size);
    }
    if (result != CLP_ERROR_NO_ERROR) {
        return CLP_CLIENT_REPORT(client, CLP_ERROR_ENUM_INTERNAL);
    }
    const transport_error sent = transport_send(client->command_transport, client->send_buffer,
                                                static_cast<int64_t>(size), static_cast<int64_t>(timeout_us));
    return sent_result(client, sent, __func__);
}

clp_error_enum send_request_embedded(clp_client_t* client, const clp_packet* request, uint64_t timeout_us) {
    const embedded_message_t record{const_cast<clp_packet*>(request), nullptr, nullptr};
    const transport_error sent =
        transport_send(client->command_transport, &record, sizeof record, static_cast<int64_t>(timeout_us));
    return sent_result(client, sent, __func__);
}

clp_error_enum receive_response(clp_client_t* client, const clp_packet* request, clp_accumulator* accumulator,
                                clp_response_handler_fn handler, void* handler_context) {
    if (handler == nullptr) return CLP_CLIENT_REPORT(client, CLP_ERROR_ENUM_INTERNAL);
    const uint64_t timeout_us =
        client->config.response_timeout_us != 0 ? client->config.response_timeout_us : clp_client_response_timeout_us;
    const uint64_t start = sif_clock_us(client->sif);
    receive_context context{
        client,      accumulator,        request->transaction_id, clp_response_operation(request->operation),
        request->id, start + timeout_us, CLP_ERROR_ENUM_NO_ERROR, false,
        handler,     handler_context};
    transport_waitable* waitable = transport_get_waitable(client->command_transport);
    const transport_data_fn fn = client->embedded != 0 ? &receiver_embedded : &receiver;
    for (;;) {
        if (sif_clock_us(client->sif) >= context.deadline_us) {
            return CLP_CLIENT_REPORT(client, CLP_ERROR_ENUM_CONNECTION_FAILED);
        }
        if (client->config.idle_fn != nullptr) client->config.idle_fn(client->config.idle_user);
        const transport_error waited = transport_wait_any(&waitable, 1, wait_slice_us, nullptr);
        if (waited == TRANSPORT_ERROR_TIMED_OUT) continue;
        if (waited != TRANSPORT_ERROR_NO_ERROR) {
            return CLP_CLIENT_REPORT(client, CLP_ERROR_ENUM_CONNECTION_FAILED);
        }
        const transport_error processed = transport_process(client->command_transport, fn, &context);
        if (processed == TRANSPORT_ERROR_OPERATION_ABORTED) {
            return CLP_CLIENT_REPORT(client, context.status);
        }
        if (processed != TRANSPORT_ERROR_NO_ERROR) {
            return CLP_CLIENT_REPORT(client, CLP_ERROR_ENUM_CONNECTION_FAILED);
        }
    }
}

struct drain_context {
    embedded_message_t* partial;
    uint64_t* partial_size;
};

bool release_chunk(const void* data, std::size_t size, void* user) {
    auto* context = static_cast<drain_context*>(user);
    const auto* bytes = static_cast<const uint8_t*>(data);
    embedded_message_t record{};
    while (clp_client_gather_record(context->partial, context->partial_size, &bytes, &size, &record)) {
        clp_client_release_record(record);
    }
    return true;
}

// Serialized bytes go with their channel; only lent packets must be given back.
void drain(const clp_client_t* client, transport_t* transport, embedded_message_t* partial, uint64_t* partial_size) {
    if (client->embedded == 0 || transport == nullptr) return;
    drain_context context{partial, partial_size};
    (void)transport_process(transport, &release_chunk, &context);
}

} // namespace

bool clp_client_store_chunk(clp_accumulator* accumulator, uint8_t* broken, const void* data, std::size_t size) {
    if (*broken != 0) return false;
    if (clp_accumulator_push(accumulator, static_cast<const uint8_t*>(data), size) == CLP_ERROR_NO_ERROR) return true;
    (void)clp_accumulator_clear(accumulator);
    *broken = 1;
    return false;
}

bool clp_client_gather_record(embedded_message_t* partial, uint64_t* partial_size, const uint8_t** data,
                              std::size_t* size, embedded_message_t* out) {
    if (*size == 0) return false;
    const uint64_t wanted = embedded_message_bytes - *partial_size;
    const uint64_t taken = *size < wanted ? *size : wanted;
    std::memcpy(reinterpret_cast<uint8_t*>(partial) + *partial_size, *data, taken);
    *partial_size += taken;
    *data += taken;
    *size -= taken;
    if (*partial_size < embedded_message_bytes) return false;
    *partial_size = 0;
    *out = *partial;
    return true;
}

void clp_client_drain_command(clp_client_t* client) {
    drain(client, client->command_transport, &client->command_partial, &client->command_partial_size);
}

void clp_client_drain_subscription(clp_client_t* client) {
    drain(client, client->subscription_transport, &client->subscription_partial, &client->subscription_partial_size);
}

clp_error_enum clp_client_exchange(clp_client_t* client, clp_packet* request, clp_response_handler_fn handler,
                                   void* handler_context) {
    // Forgotten after a reconnection that failed: nothing is connected to send on.
    if (client->command_transport == nullptr) {
        return CLP_CLIENT_REPORT(client, CLP_ERROR_ENUM_CONNECTION_FAILED);
    }
    request->transaction_id = ++client->command_transaction_id;
    const clp_error_enum sent = client->embedded != 0
                                    ? send_request_embedded(client, request, clp_client_send_timeout_us)
                                    : send_request(client, request, clp_client_send_timeout_us);
    if (sent != CLP_ERROR_ENUM_NO_ERROR) return sent;

    // A request made from a receiver must not touch the bytes that the outer response still points into, so it
    // gathers its own frames apart; there is nothing else in flight that they could belong to.
    ++client->command_depth;
    clp_error_enum result = CLP_ERROR_ENUM_NO_ERROR;
    if (client->command_depth == 1 || client->embedded != 0) {
        result = receive_response(client, request, &client->command_accumulator, handler, handler_context);
    } else {
        clp_accumulator nested;
        if (clp_accumulator_create(&nested, &client->alloc) != CLP_ERROR_NO_ERROR) {
            result = CLP_CLIENT_REPORT(client, CLP_ERROR_ENUM_INTERNAL);
        } else {
            result = receive_response(client, request, &nested, handler, handler_context);
            (void)clp_accumulator_destroy(&nested);
        }
    }
    --client->command_depth;
    return result;
}
