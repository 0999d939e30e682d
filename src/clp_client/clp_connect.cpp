// Connecting: the command channel, whose handshake names the other channels, the subscription channel, whose
// handshake numbers us, and the CONNECT exchange that introduces us to the service.

#include <cstring>

#include "clp_client/clp_client_internal.h"
#include "platform/process.h"

namespace {

struct connect_context {
    clp_client_t* client;
    clp_client_connected_fn on_connected;
    void* user;
    uint32_t status;
};

void on_connect_response(const clp_packet* response, void* handler_context) {
    auto* context = static_cast<connect_context*>(handler_context);
    context->status = response->status;
    if (response->status != CLP_ERROR_ENUM_NO_ERROR) return;
    if (context->on_connected != nullptr) {
        context->on_connected(context->client, &response->record.command_response.connect, context->user);
    }
}

// In embedded mode the service hands us function pointers, which we call: only a service in our own process may
// do that, and anyone can write to a pipe.
bool written_by_this_process(transport_t* transport) {
    uint32_t writer = 0;
    return transport_peer_process_id(transport, &writer) == TRANSPORT_ERROR_NO_ERROR && writer == plat_process_id();
}

// After its handshake such a service sends nothing but records, so that a read may take all that waits at once.
void expect_records(const clp_client_t* client, transport_t* transport) {
    if (client->embedded != 0) transport_expect_short_replies(transport, embedded_message_bytes);
}

void copy_text(char (&field)[clp_client_handshake_url_bytes], const char* text, uint8_t* overlong) {
    const std::size_t length = std::strlen(text);
    if (length >= sizeof field) {
        *overlong = 1;
        return;
    }
    std::memcpy(field, text, length + 1);
}

} // namespace

void handshake_store_urls(const transport_handshake_entry* entries, int count, void* urls) {
    if (urls == nullptr || entries == nullptr || count < 1) return;
    auto* block = static_cast<clp_handshake_urls*>(urls);
    for (int i = 0; i < count; ++i) {
        // The value carries the address of a text inside the received message.
        const char* text = nullptr;
        static_assert(sizeof text <= sizeof entries[i].value);
        std::memcpy(&text, &entries[i].value, sizeof text);
        if (text == nullptr) continue;
        if (entries[i].kind == TRANSPORT_HANDSHAKE_FIRST_TEXT) copy_text(block->subscription, text, &block->overlong);
        if (entries[i].kind == TRANSPORT_HANDSHAKE_SECOND_TEXT) copy_text(block->timesync, text, &block->overlong);
    }
}

void clp_client_close_channels(clp_client_t* client, bool forget_command) {
    clp_client_drain_command(client);
    clp_client_drain_subscription(client);
    if (client->command_transport != nullptr) (void)transport_disconnect(client->command_transport);
    if (client->subscription_transport != nullptr) (void)transport_disconnect(client->subscription_transport);
    if (forget_command) client->command_transport = nullptr;
    client->command_partial_size = 0;
    client->subscription_partial_size = 0;
}

clp_error_enum clp_client_connect(clp_client_t* client, clp_client_connected_fn on_connected, void* user) {
    if (client->send_buffer != nullptr && client->send_buffer != client->send_inline) {
        client->alloc.free_func(client->alloc.ctx, client->send_buffer);
    }
    client->send_buffer = client->send_inline;
    client->send_capacity = sizeof client->send_inline;
    const auto fail = [client](bool forget_command) {
        clp_client_close_channels(client, forget_command);
        client->command_transaction_id = 0;
        return CLP_ERROR_ENUM_CONNECTION_FAILED;
    };

    clp_handshake_urls urls{};
    transport_t* command = nullptr;
    const transport_error command_result = transport_connect(
        &command, client->config.url, TRANSPORT_CHANNEL_CLP_COMMAND, clp_client_channel_connect_timeout_us,
        &handshake_store_urls, &urls, client->config.idle_fn, client->config.idle_user, client->command_storage,
        sizeof client->command_storage, &client->log);
    if (command != nullptr) client->command_transport = command;
    if (command_result != TRANSPORT_ERROR_NO_ERROR || urls.overlong != 0 ||
        (client->embedded != 0 && !written_by_this_process(client->command_transport))) {
        // A failed handshake leaves its transport open; ours must not stay so.
        if (command != nullptr) (void)transport_disconnect(command);
        client->command_transaction_id = 0;
        return CLP_CLIENT_REPORT(client, CLP_ERROR_ENUM_CONNECTION_FAILED);
    }
    expect_records(client, client->command_transport);

    uint32_t client_id = 0xFFFFFFFF;
    transport_t* subscription = nullptr;
    const transport_error subscription_result = transport_connect(
        &subscription, urls.subscription, TRANSPORT_CHANNEL_CLP_SUBSCRIPTION, clp_client_channel_connect_timeout_us,
        &handshake_store_number, &client_id, client->config.idle_fn, client->config.idle_user,
        client->subscription_storage, sizeof client->subscription_storage, &client->log);
    if (subscription != nullptr) client->subscription_transport = subscription;
    if (subscription_result != TRANSPORT_ERROR_NO_ERROR ||
        (client->embedded != 0 && !written_by_this_process(client->subscription_transport))) {
        if (subscription != nullptr) (void)transport_disconnect(subscription);
        return CLP_CLIENT_REPORT(client, fail(false));
    }
    if (client_id == 0xFFFFFFFF) return CLP_CLIENT_REPORT(client, fail(false));
    expect_records(client, client->subscription_transport);

    std::memcpy(client->timesync_url, urls.timesync, sizeof client->timesync_url);

    uint16_t directory[clp_client_executable_units] = {};
    uint16_t name[clp_client_executable_units] = {};
    uint32_t directory_bytes = 0;
    uint32_t name_bytes = 0;
    if (!clp_client_executable_name(directory, &directory_bytes, name, &name_bytes)) {
        return CLP_CLIENT_REPORT(client, fail(true));
    }

    clp_packet request;
    (void)clp_packet_init(&request);
    request.operation = CLP_OPERATION_ENUM_COMMAND_REQUEST;
    request.id = CLP_COMMAND_ENUM_CONNECT;
    clp_connect_request& hello = request.record.command_request.connect;
    hello.subscription_client_id = client_id;
    std::memcpy(hello.client_version, client->config.client_version, sizeof hello.client_version);
    hello.process_id = plat_process_id();
    hello.executable_directory = {reinterpret_cast<const uint8_t*>(directory), directory_bytes};
    hello.executable_name = {reinterpret_cast<const uint8_t*>(name), name_bytes};
    hello.field_of_use = client->config.field_of_use;

    connect_context context{client, on_connected, user, CLP_ERROR_ENUM_NO_ERROR};
    const clp_error_enum result = clp_client_exchange(client, &request, &on_connect_response, &context);
    if (result == CLP_ERROR_ENUM_NO_ERROR && context.status == CLP_ERROR_ENUM_NO_ERROR) return CLP_ERROR_ENUM_NO_ERROR;
    const uint32_t refusal =
        context.status != CLP_ERROR_ENUM_NO_ERROR ? context.status : CLP_ERROR_ENUM_CONNECTION_FAILED;
    (void)fail(true);
    return CLP_CLIENT_REPORT(client, refusal);
}
