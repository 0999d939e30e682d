// The senders: responses go back to the client that asked, packages to every matching subscriber. A client
// whose link fails is dropped with everything it holds.

#include <cstring>

#include "clp_client/clp_embedded.h"
#include "corlane_ipc_service/client_records.h"
#include "corlane_ipc_service/clis_log.h"
#include "corlane_ipc_service/device_context.h"
#include "corlane_ipc_service/device_traffic.h"

namespace {

constexpr int32_t sender_batch = 128;
constexpr int64_t send_timeout_us = 15000;

// What one sender does with each response it has taken.
struct response_channel {
    uint32_t channel;
    ring_buffer_t clis_device_t::*ring;
    const char* vanished;    // op, transaction id
    const char* send_failed; // client id, op
};

// A refusal of a property that the codec has no record for still reaches the client, under id 0, so that the
// client hears the refusal and stays connected. False for anything else.
bool refusal_without_id(clp_packet* response) {
    const uint32_t operation = response->operation;
    const bool property = operation == CLP_OPERATION_ENUM_PROPERTY_GET_RESPONSE ||
                          operation == CLP_OPERATION_ENUM_PROPERTY_SET_RESPONSE ||
                          operation == CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_RESPONSE;
    if (!property || response->status == CLP_ERROR_ENUM_NO_ERROR || response->response_id == 0) {
        return false;
    }
    response->response_id = 0;
    response->record = {};
    return true;
}

template <typename Record>
void send_responses(clis_device_t* device, const response_channel& channel, bool by_pointer) {
    server_t* server = device->server;
    ring_buffer_entry_t entries[sender_batch];
    const int32_t count = ring_buffer_pop_many(&(device->*channel.ring), entries, sender_batch);
    for (int32_t at = 0; at < count; ++at) {
        const uint64_t handle = entries[at].handle;
        clp_packet* response = entries[at].message;
        bool handed_over = false;
        auto* client = server_acquire<Record>(server, channel.channel, handle);
        if (client == nullptr) {
            CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device), channel.vanished,
                     clp_operation_string(response->operation), static_cast<int>(response->transaction_id));
            device_return_message(device, response);
            continue;
        }
        const int32_t client_id = client->client_id;
        const void* bytes = nullptr;
        uint64_t size = 0;
        embedded_message_t record{response, &release_embedded_message, device};
        if (by_pointer) {
            bytes = &record;
            size = sizeof record;
        } else if (server_serialize(server, channel.channel, response, &client->accumulator_sink, &size) ||
                   (refusal_without_id(response) &&
                    server_serialize(server, channel.channel, response, &client->accumulator_sink, &size))) {
            bytes = server->channels[channel.channel].outgoing;
        }
        bool dropped = bytes == nullptr;
        if (dropped) {
            CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                     "Failed to serialize response to request to client %d with op %s. Dropping request and "
                     "disconnecting client",
                     client_id, clp_operation_string(response->operation));
        } else {
            const transport_error sent =
                transport_server_send(server->channels[channel.channel].transport, bytes, static_cast<int64_t>(size),
                                      static_cast<uint32_t>(client_id), send_timeout_us);
            dropped = sent != TRANSPORT_ERROR_NO_ERROR;
            if (dropped) {
                CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device), channel.send_failed, client_id,
                         clp_operation_string(response->operation));
            }
            handed_over = !dropped && by_pointer;
        }
        server_release(server, channel.channel, handle, client);
        if (dropped) {
            if (channel.channel == SERVER_CHANNEL_COMMAND) {
                device_disconnect_command_client(device, handle);
            } else {
                device_drop_timesync_client(device, handle);
            }
        }
        if (!handed_over) {
            device_return_message(device, response);
        }
    }
}

bool matches(const subscription_entry_t& entry, const clp_packet& package) {
    switch (package.operation) {
    case CLP_OPERATION_ENUM_STREAM_PACKAGE:
        if (package.id == CLP_STREAM_ENUM_CUSTOM) {
            return entry.kind == SUBSCRIPTION_KIND_CUSTOM_STREAM &&
                   entry.id == package.record.stream.custom.custom_stream_id;
        }
        return entry.kind == SUBSCRIPTION_KIND_STREAM && entry.id == package.id;
    case CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION:
        return entry.kind == SUBSCRIPTION_KIND_PROPERTY && entry.id == package.id;
    case CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE:
        return entry.kind == SUBSCRIPTION_KIND_COMPOUND_STREAM && entry.id == package.id;
    default: return false;
    }
}

// A subscriber whose pipe broke leaves with its command client.
void drop_subscriber(clis_device_t* device, uint64_t handle, uint64_t paired_command) {
    set_client_field_of_use(device, paired_command, 0);
    (void)server_destroy_handle(device->server, handle, SERVER_CHANNEL_SUBSCRIPTION);
    device_unsubscribe_all(device, handle);
}

void report_failed_send(clis_device_t* device, int32_t client_id, transport_error sent) {
    CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device), "Connection failed (client %d, reason: %s)",
             client_id, transport_error_string(sent));
}

// Records waiting for one embedded subscriber, in the order of their packages, which the batch owns until they
// are written together: what a wake brings for one client costs one write, not one each.
constexpr uint32_t records_per_write = 16;
struct subscriber_batch {
    uint64_t handle; // the subscriber's, while count is above 0
    uint32_t count;
    clp_packet* packages[records_per_write];
};

// Writes what the batch holds in one call. What was written is the client's to release; the rest goes back to the
// pool, and a subscriber whose write failed is dropped as after a single failed send.
void send_batch(clis_device_t* device, subscriber_batch* batch) {
    const uint32_t count = batch->count;
    if (count == 0) {
        return;
    }
    batch->count = 0;
    server_t* server = device->server;
    uint32_t sent = 0;
    auto* client = server_acquire<subscription_client_t>(server, SERVER_CHANNEL_SUBSCRIPTION, batch->handle);
    if (client != nullptr) {
        embedded_message_t records[records_per_write];
        plat_pipe_message messages[records_per_write];
        for (uint32_t at = 0; at < count; ++at) {
            records[at] = {batch->packages[at], &release_embedded_message, device};
            messages[at] = {&records[at], sizeof records[at]};
        }
        const int32_t client_id = client->client_id;
        const uint64_t paired_command = client->paired_command_handle;
        const transport_error result =
            transport_server_send_many(server->channels[SERVER_CHANNEL_SUBSCRIPTION].transport, messages, count,
                                       static_cast<uint32_t>(client_id), send_timeout_us, &sent);
        server_release(server, SERVER_CHANNEL_SUBSCRIPTION, batch->handle, client);
        if (result != TRANSPORT_ERROR_NO_ERROR) {
            report_failed_send(device, client_id, result);
            drop_subscriber(device, batch->handle, paired_command);
        }
    }
    // Once written a package may already be back in the pool, so only those after the last written are touched.
    for (uint32_t at = sent; at < count; ++at) {
        device_return_message(device, batch->packages[at]);
    }
}

void batch_package(clis_device_t* device, subscriber_batch* batch, uint64_t handle, clp_packet* package) {
    if (batch->count > 0 && batch->handle != handle) {
        send_batch(device, batch);
    }
    batch->handle = handle;
    batch->packages[batch->count++] = package;
    if (batch->count == records_per_write) {
        send_batch(device, batch);
    }
}

int32_t match_count(const clis_device_t* device, const clp_packet& package, int32_t subscriber_count) {
    int32_t found = 0;
    for (int32_t at = 0; at < subscriber_count; ++at) {
        found += matches(device->subscriptions_copy[at], package) ? 1 : 0;
    }
    return found;
}

// Offers one package to its subscribers; true when it left the caller's hands: taken by pointer, or batched.
bool deliver_package(clis_device_t* device, clp_packet* package, int32_t subscriber_count, subscriber_batch* batch) {
    server_t* server = device->server;
    const bool by_pointer = embedded(device);
    const void* bytes = nullptr;
    uint64_t size = 0;
    if (!by_pointer) {
        if (!server_serialize(server, SERVER_CHANNEL_SUBSCRIPTION, package, &device->service->codec_log, &size)) {
            CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                     "Failed to serialize stream package (%s), dropping it", clp_stream_string(package->id));
            return false;
        }
        bytes = server->channels[SERVER_CHANNEL_SUBSCRIPTION].outgoing;
    }
    // With a second matching subscriber, the write to the first must have ended before the second is refused,
    // and the first's failure hands it the later packages: such a package goes alone, after all that waits.
    const bool alone = by_pointer && match_count(device, *package, subscriber_count) > 1;
    if (alone) {
        send_batch(device, batch);
    }
    bool offered = false;
    bool handed_over = false;
    for (int32_t at = 0; at < subscriber_count; ++at) {
        const subscription_entry_t& entry = device->subscriptions_copy[at];
        if (!matches(entry, *package)) {
            continue;
        }
        auto* client = server_acquire<subscription_client_t>(server, SERVER_CHANNEL_SUBSCRIPTION, entry.handle);
        if (client == nullptr) {
            continue;
        }
        if (by_pointer && offered) {
            CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                     "Embedded streams (%s) only supports 1 subscriber, dropping package",
                     clp_stream_string(package->id));
            server_release(server, SERVER_CHANNEL_SUBSCRIPTION, entry.handle, client);
            continue;
        }
        offered = true;
        if (by_pointer) {
            server_release(server, SERVER_CHANNEL_SUBSCRIPTION, entry.handle, client);
            batch_package(device, batch, entry.handle, package);
            if (alone) {
                send_batch(device, batch);
            }
            handed_over = true;
            continue;
        }
        const int32_t client_id = client->client_id;
        const uint64_t paired_command = client->paired_command_handle;
        const transport_error sent =
            transport_server_send(server->channels[SERVER_CHANNEL_SUBSCRIPTION].transport, bytes,
                                  static_cast<int64_t>(size), static_cast<uint32_t>(client_id), send_timeout_us);
        server_release(server, SERVER_CHANNEL_SUBSCRIPTION, entry.handle, client);
        if (sent != TRANSPORT_ERROR_NO_ERROR) {
            report_failed_send(device, client_id, sent);
            drop_subscriber(device, entry.handle, paired_command);
        }
    }
    return handed_over;
}

} // namespace

void device_serialize_and_send_command_responses(clis_device_t* device) {
    if (device == nullptr) {
        return;
    }
    static constexpr response_channel command{
        SERVER_CHANNEL_COMMAND, &clis_device_t::command_response_ring,
        "Failed to acquire command client handle, dropping response package (%s) with transaction id %d",
        "Connection to client %d failed while trying to send response with op %s"};
    send_responses<command_client_t>(device, command, embedded(device));
}

void device_serialize_and_send_timesync_responses(clis_device_t* device) {
    if (device == nullptr) {
        return;
    }
    static constexpr response_channel timesync{
        SERVER_CHANNEL_TIMESYNC, &clis_device_t::timesync_response_ring,
        "Failed to acquire timesync client handle, dropping response package (%s) with transaction id %d",
        "Connection to timesync client %d failed while trying to send timesync response"};
    send_responses<timesync_client_t>(device, timesync, false);
}

void device_serialize_and_send_subscriptions(clis_device_t* device) {
    if (device == nullptr) {
        return;
    }
    sif_lock_guard sender(device->package_sender_lock);
    for (;;) {
        int32_t subscribers = 0;
        {
            sif_lock_guard guard(device->subscription_lock);
            subscribers = device->subscription_count;
            std::memcpy(device->subscriptions_copy, device->subscriptions,
                        sizeof(subscription_entry_t) * static_cast<std::size_t>(subscribers));
        }
        ring_buffer_entry_t entries[sender_batch];
        const int32_t count = ring_buffer_pop_many(&device->subscription_ring, entries, sender_batch);
        if (count == 0) {
            return;
        }
        subscriber_batch batch{};
        for (int32_t at = 0; at < count; ++at) {
            clp_packet* package = entries[at].message;
            const uint32_t operation = package->operation;
            if (operation != CLP_OPERATION_ENUM_STREAM_PACKAGE &&
                operation != CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION &&
                operation != CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE) {
                CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device),
                         "Non-subscription package in subscription buffer (%s), dropping it",
                         clp_stream_string(package->id));
                device_return_message(device, package);
                continue;
            }
            if (subscribers == 0 || !deliver_package(device, package, subscribers, &batch)) {
                device_return_message(device, package);
            }
        }
        send_batch(device, &batch);
    }
}

void release_embedded_message(clp_packet* message, void* context) {
    device_return_message(static_cast<clis_device_t*>(context), message);
}

bool device_queue_package(clis_device_t* device, clp_packet* package) {
    const ring_buffer_entry_t entry{clis_no_client, package};
    if (!ring_buffer_push(&device->subscription_ring, &entry)) {
        return false;
    }
    clis_signal_subscription_send(device->service);
    return true;
}
