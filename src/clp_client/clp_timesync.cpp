// The timesync channel, opened on first use and always serialized.

#include "clp_client/clp_client_internal.h"
#include "corlane_protocol/clp_codec.h"

namespace {

constexpr uint64_t timesync_connect_timeout_us = 100000;
constexpr int64_t timesync_send_timeout_us = 100000;
constexpr uint64_t timesync_reply_timeout_us = 1000000;
constexpr uint64_t timesync_frame_bytes = 256;

struct timesync_context {
    clp_client_t* client;
    uint32_t status;
    uint8_t received;
    int64_t request_time_us;
    clp_timesync_result* out;
};

// Whatever the channel still holds belongs to exchanges that gave up; so do the bytes of a partial frame.
bool drain(clp_client_t* client) {
    const auto discard = [](const void*, std::size_t, void*) { return true; };
    const transport_error drained = transport_process(client->timesync_transport, discard, nullptr);
    (void)clp_accumulator_clear(&client->timesync_accumulator);
    return drained == TRANSPORT_ERROR_NO_ERROR;
}

clp_error_enum ensure_timesync_connected(clp_client_t* client) {
    transport_t* transport = nullptr;
    const transport_error connected =
        transport_connect(&transport, client->timesync_url, TRANSPORT_CHANNEL_CLP_TIMESYNC, timesync_connect_timeout_us,
                          nullptr, nullptr, client->config.idle_fn, client->config.idle_user, client->timesync_storage,
                          sizeof client->timesync_storage, &client->log);
    if (connected == TRANSPORT_ERROR_NO_ERROR) {
        client->timesync_transport = transport;
        return CLP_ERROR_ENUM_NO_ERROR;
    }
    if (transport != nullptr) (void)transport_disconnect(transport);
    clp_client_disconnect_timesync(client);
    return CLP_CLIENT_REPORT(client, CLP_ERROR_ENUM_CONNECTION_FAILED);
}

bool on_reply(const clp_packet* reply, void* user) {
    auto* context = static_cast<timesync_context*>(user);
    clp_client_t* client = context->client;
    // A late reply that came after the drain.
    if (clp_client_is_earlier(reply->transaction_id, client->timesync_transaction_id)) return true;
    if (reply->transaction_id != client->timesync_transaction_id ||
        (reply->status == CLP_ERROR_ENUM_NO_ERROR && (reply->operation != CLP_OPERATION_ENUM_COMMAND_RESPONSE ||
                                                      reply->response_id != CLP_COMMAND_ENUM_TIMESYNC))) {
        context->status = CLP_CLIENT_REPORT_IN(client, CLP_ERROR_ENUM_INTERNAL, "clp_client_timesync::receiver");
        return false;
    }
    if (reply->status != CLP_ERROR_ENUM_NO_ERROR) {
        context->status = CLP_CLIENT_REPORT_IN(client, reply->status, "clp_client_timesync::receiver");
        return false;
    }
    context->out->request_time_us = context->request_time_us;
    context->out->response_time_us = static_cast<int64_t>(sif_clock_us(client->sif));
    context->out->tracker_time_us = reply->record.command_response.tracker_time_us;
    context->status = CLP_ERROR_ENUM_NO_ERROR;
    context->received = 1;
    return false;
}

bool receiver(const void* data, std::size_t size, void* user) {
    auto* context = static_cast<timesync_context*>(user);
    if (context->received != 0 || context->status != CLP_ERROR_ENUM_NO_ERROR) return true;
    clp_client_t* client = context->client;
    clp_packet reply;
    (void)clp_packet_init(&reply);
    const clp_error result =
        clp_accumulator_receive(&client->timesync_accumulator, &client->log, static_cast<const uint8_t*>(data), size,
                                &reply, &on_reply, context);
    if (context->received != 0 || context->status != CLP_ERROR_ENUM_NO_ERROR) return false;
    if (result == CLP_ERROR_NEED_MORE_DATA) return true;
    context->status = CLP_CLIENT_REPORT_IN(client, CLP_ERROR_ENUM_INTERNAL, "clp_client_timesync::receiver");
    return false;
}

clp_error_enum failed(clp_client_t* client, bool disconnect, const clp_log_site& site) {
    if (disconnect) clp_client_disconnect_timesync(client);
    return clp_client_report(client->log, CLP_ERROR_ENUM_OPERATION_FAILED, site);
}

} // namespace

void clp_client_disconnect_timesync(clp_client_t* client) {
    if (client->timesync_transport != nullptr) (void)transport_disconnect(client->timesync_transport);
    client->timesync_transport = nullptr;
    if (client->timesync_accumulator.capacity != 0) (void)clp_accumulator_clear(&client->timesync_accumulator);
}

clp_error_enum clp_client_timesync(clp_client_t* client, clp_timesync_result* out) {
    constexpr const char* scope = "clp_client_timesync";
    if (client == nullptr || out == nullptr) return CLP_ERROR_ENUM_INVALID_PARAMETER;
    sif_lock_guard lock(client->timesync_mutex);
    if (client->timesync_transport != nullptr && !drain(client)) clp_client_disconnect_timesync(client);
    if (client->timesync_transport == nullptr && ensure_timesync_connected(client) != CLP_ERROR_ENUM_NO_ERROR) {
        return failed(client, false, CLP_LOG_SITE(scope));
    }

    clp_packet request;
    (void)clp_packet_init(&request);
    request.operation = CLP_OPERATION_ENUM_COMMAND_REQUEST;
    request.id = CLP_COMMAND_ENUM_TIMESYNC;
    request.transaction_id = ++client->timesync_transaction_id;
    uint8_t frame[timesync_frame_bytes];
    uint64_t size = 0;
    if (clp_serialize(&client->log, &request, sizeof frame, frame, &size) != CLP_ERROR_NO_ERROR) {
        return CLP_CLIENT_REPORT(client, CLP_ERROR_ENUM_INTERNAL);
    }

    const auto request_time_us = static_cast<int64_t>(sif_clock_us(client->sif));
    if (transport_send(client->timesync_transport, frame, static_cast<int64_t>(size), timesync_send_timeout_us) !=
        TRANSPORT_ERROR_NO_ERROR) {
        return failed(client, true, CLP_LOG_SITE(scope));
    }
    if (client->config.idle_fn != nullptr) client->config.idle_fn(client->config.idle_user);
    // A wake-up is not yet a reply: the channel may signal before its data is readable, or bring half a frame.
    // The reply has one second in all.
    transport_waitable* waitable = transport_get_waitable(client->timesync_transport);
    const uint64_t deadline_us = sif_clock_us(client->sif) + timesync_reply_timeout_us;
    timesync_context context{client, CLP_ERROR_ENUM_NO_ERROR, 0, request_time_us, out};
    for (;;) {
        const uint64_t now_us = sif_clock_us(client->sif);
        const uint64_t left_us = deadline_us > now_us ? deadline_us - now_us : 0;
        const transport_error waited = transport_wait_any(&waitable, 1, left_us, nullptr);
        if (waited == TRANSPORT_ERROR_TIMED_OUT) return failed(client, false, CLP_LOG_SITE(scope));
        if (waited != TRANSPORT_ERROR_NO_ERROR) return failed(client, true, CLP_LOG_SITE(scope));
        const transport_error processed = transport_process(client->timesync_transport, &receiver, &context);
        if (processed != TRANSPORT_ERROR_NO_ERROR && processed != TRANSPORT_ERROR_OPERATION_ABORTED) {
            return failed(client, true, CLP_LOG_SITE(scope));
        }
        if (context.received != 0) return CLP_ERROR_ENUM_NO_ERROR;
        // The channel stays; what is left of a bad reply goes with the drain of the next exchange.
        if (context.status != CLP_ERROR_ENUM_NO_ERROR || left_us == 0)
            return failed(client, false, CLP_LOG_SITE(scope));
    }
}
