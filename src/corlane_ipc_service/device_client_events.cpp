// The transport's client events: connections, disconnections and data on the three channels, and what a
// client's leaving ends.

#include "corlane_ipc_service/clis_log.h"
#include "corlane_ipc_service/device_context.h"
#include "corlane_ipc_service/device_traffic.h"

// The returned handle is of no use here, since a timesync client's leaving ends no subscriptions.
void device_drop_timesync_client(clis_device_t* device, uint64_t handle) {
    (void)server_destroy_handle(device->server, handle, SERVER_CHANNEL_TIMESYNC);
}

// Only queues the handle; device_process_commands later ends the subscriptions and a calibration
// the client owns. That keeps this work out of the transport's callback. clis_no_client is
// ignored, so callers can pass on a lookup's result unchecked.
void device_unsubscribe_all(clis_device_t* device, uint64_t subscription_handle) {
    if (device == nullptr || subscription_handle == clis_no_client) {
        return;
    }
    const ring_buffer_entry_t entry{subscription_handle, nullptr};
    if (ring_buffer_push(&device->invalid_handle_ring, &entry)) {
        sif_event_signal(device->command_wake);
    } else {
        CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                 "Failed to write package (unsubscribe_all) to buffer");
    }
}

// Destroying the command handle yields the client's subscription handle, the one under which its
// subscriptions and calibration are recorded.
void device_disconnect_command_client(clis_device_t* device, uint64_t command_handle) {
    if (device != nullptr) {
        device_unsubscribe_all(device, server_destroy_handle(device->server, command_handle, SERVER_CHANNEL_COMMAND));
    }
}

bool device_client_connected(clis_device_t* device, uint32_t channel, int32_t client_id, uint32_t process_id) {
    return device != nullptr && server_on_client_connected(device->server, channel, client_id, process_id);
}

// Returns the handle whose subscriptions the caller has to end, or clis_no_client.
uint64_t device_client_disconnected(clis_device_t* device, uint32_t channel, int32_t client_id) {
    if (device == nullptr) {
        return clis_no_client;
    }
    uint64_t handle = clis_no_client;
    // The lookup goes first, while the server still knows the client id; after the disconnect
    // below it could no longer be turned into a handle. Only command clients have a field of use
    // to withdraw.
    if (channel == SERVER_CHANNEL_COMMAND && handles_by_ids_lookup(device->server, channel, client_id, &handle)) {
        set_client_field_of_use(device, handle, 0);
    }
    return server_on_client_disconnected(device->server, channel, client_id);
}

namespace {

bool on_transport_event(uint32_t channel, const transport_server_event* event, transport_handshake_reply* reply,
                        void* user) {
    auto* device = static_cast<clis_device_t*>(user);
    if (device == nullptr || event == nullptr) {
        return false;
    }
    switch (event->type) {
    case TRANSPORT_SERVER_DATA: {
        const auto client_id = static_cast<int32_t>(event->data.client);
        const auto* bytes = static_cast<const uint8_t*>(event->data.data);
        if (channel == SERVER_CHANNEL_COMMAND) {
            device_deserialize_incoming_data_command(device, client_id, bytes, event->data.size);
        } else if (channel == SERVER_CHANNEL_TIMESYNC) {
            device_deserialize_incoming_data_timesync(device, client_id, bytes, event->data.size);
        }
        // Clients only receive on the subscription channel, so data arriving there is not handled
        // and the event is answered with false.
        return channel != SERVER_CHANNEL_SUBSCRIPTION;
    }
    case TRANSPORT_SERVER_CONNECTED:
        return device_client_connected(device, channel, static_cast<int32_t>(event->connected.client),
                                       event->connected.process_id);
    case TRANSPORT_SERVER_DISCONNECTED: {
        const uint64_t gone =
            device_client_disconnected(device, channel, static_cast<int32_t>(event->disconnected.client));
        // As in device_drop_timesync_client, there is nothing to unsubscribe for a timesync
        // client. For the other two channels the handle is queued, so losing either connection
        // ends the client's subscriptions.
        if (channel != SERVER_CHANNEL_TIMESYNC) {
            device_unsubscribe_all(device, gone);
        }
        return true;
    }
    case TRANSPORT_SERVER_HANDSHAKE_REQUEST: return device_answer_handshake(device, channel, event, reply);
    default: return false;
    }
}

} // namespace

// A transport event does not say which channel it belongs to, and `user` is already taken by the
// device. So each channel has its own entry function, and the one registered decides the channel.
bool on_command_transport_event(const transport_server_event* event, transport_handshake_reply* reply, void* user) {
    return on_transport_event(SERVER_CHANNEL_COMMAND, event, reply, user);
}

bool on_subscription_transport_event(const transport_server_event* event, transport_handshake_reply* reply,
                                     void* user) {
    return on_transport_event(SERVER_CHANNEL_SUBSCRIPTION, event, reply, user);
}

bool on_timesync_transport_event(const transport_server_event* event, transport_handshake_reply* reply, void* user) {
    return on_transport_event(SERVER_CHANNEL_TIMESYNC, event, reply, user);
}
