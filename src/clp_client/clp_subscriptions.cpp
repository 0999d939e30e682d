// The subscription channel, drained on the device core's call: each package goes to the callback of its kind.

#include "clp_client/clp_client_internal.h"

namespace {

struct subscription_context {
    uint32_t status;
    clp_client_t* client;
};

void dispatch(const clp_client_t* client, const clp_packet* package) {
    const clp_client_config_t& config = client->config;
    switch (package->operation) {
    case CLP_OPERATION_ENUM_STREAM_PACKAGE:
        if (config.stream_fn != nullptr) config.stream_fn(package->id, &package->record.stream, config.stream_user);
        break;
    case CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE:
        if (config.compound_stream_fn != nullptr) {
            config.compound_stream_fn(package->id, &package->record.compound_stream, config.compound_stream_user);
        }
        break;
    case CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION:
        if (config.notification_fn != nullptr) config.notification_fn(&package->id, config.notification_user);
        break;
    default: break; // not ours to read; taken off the channel all the same
    }
}

bool on_package(const clp_packet* package, void* user) {
    dispatch(static_cast<subscription_context*>(user)->client, package);
    return true;
}

bool receiver(const void* data, std::size_t size, void* user) {
    auto* context = static_cast<subscription_context*>(user);
    clp_client_t* client = context->client;
    clp_packet package;
    (void)clp_packet_init(&package);
    const clp_error result =
        clp_client_store_chunk(&client->subscription_accumulator, &client->subscription_broken, data, size)
            ? clp_accumulator_receive(&client->subscription_accumulator, &client->log, nullptr, 0, &package,
                                      &on_package, context)
            : CLP_ERROR_INTERNAL;
    if (result == CLP_ERROR_NEED_MORE_DATA) return true;
    // Undecodable bytes stay where they are, and bytes that could not be stored broke the channel: nothing after
    // them can be read until reconnection starts the channel afresh.
    context->status =
        CLP_CLIENT_REPORT_IN(client, CLP_ERROR_ENUM_INTERNAL, "clp_client_process_subscriptions::receiver");
    return false;
}

bool receiver_embedded(const void* data, std::size_t size, void* user) {
    clp_client_t* client = static_cast<subscription_context*>(user)->client;
    const auto* bytes = static_cast<const uint8_t*>(data);
    embedded_message_t record{};
    while (clp_client_gather_record(&client->subscription_partial, &client->subscription_partial_size, &bytes, &size,
                                    &record)) {
        if (record.message != nullptr) dispatch(client, record.message);
        clp_client_release_record(record);
    }
    return true;
}

} // namespace

clp_error_enum clp_client_process_subscriptions(clp_client_t* client) {
    sif_lock_guard lock(client->subscription_mutex, sif_try_lock);
    if (lock.owns == 0) return CLP_ERROR_ENUM_NO_ERROR;
    if (client->subscription_transport == nullptr) {
        return CLP_CLIENT_REPORT(client, CLP_ERROR_ENUM_CONNECTION_FAILED);
    }
    subscription_context context{CLP_ERROR_ENUM_NO_ERROR, client};
    const transport_error processed = transport_process(
        client->subscription_transport, client->embedded != 0 ? &receiver_embedded : &receiver, &context);
    if (processed != TRANSPORT_ERROR_NO_ERROR) {
        return CLP_CLIENT_REPORT(client, CLP_ERROR_ENUM_CONNECTION_FAILED);
    }
    return CLP_CLIENT_REPORT(client, context.status);
}
