/*
 * Carries packets between the transports and the device. A client's bytes collect in its
 * accumulator, are decoded into messages from the device's pool and queued on request rings;
 * device_process_commands answers them onto response rings, and the send functions deliver those
 * answers and the stream packages. Whoever holds a message must queue it, hand it to the receiver
 * or return it to the pool. An acquired client is released before its handle is destroyed.
 * Subscriptions of a lost client are not ended where the loss is noticed: its handle is queued and
 * device_process_commands cleans up.
 */
#include "corlane_ipc_service/device_traffic.h"

#include <cstring>

#include "clp_client/clp_embedded.h"
#include "corlane_ipc_service/client_records.h"
#include "corlane_ipc_service/clis_log.h"
#include "corlane_ipc_service/device_context.h"
#include "corlane_protocol/clp_codec.h"
#include "legacy_ztp/platmod/platmod.h"

namespace {

// The most entries a sender takes from a ring at once, held in an array on its stack.
// send_responses takes a single batch per call, so of 200 queued responses 128 are sent and 72
// wait for the next call.
constexpr int32_t sender_batch = 128;
// Fifteen milliseconds, applied to each send on its own. The clients of a batch are served one
// after another, so every slow one can delay those behind it by this much.
constexpr int64_t send_timeout_us = 15000;

// Copies a blob that points into memory the service does not own; false when the copy cannot be made.
bool copy_blob(clis_device_t* device, clp_blob& blob) {
    // An empty blob is cleared completely, so that a size of 0 with a leftover pointer cannot
    // later be mistaken for a buffer to free.
    if (blob.size == 0 || blob.data == nullptr) {
        blob = {};
        return true;
    }
    // The copy has to come from the service's allocator, because free_message_payload is given the
    // same one to free it.
    const custom_alloc& alloc = device->service->alloc;
    auto* copy = static_cast<uint8_t*>(alloc.malloc_func(alloc.ctx, blob.size));
    if (copy == nullptr) {
        // The blob still points into foreign memory here. Clearing it keeps the caller's cleanup
        // from freeing that.
        blob = {};
        return false;
    }
    std::memcpy(copy, blob.data, blob.size);
    // The old pointer is simply overwritten, as its memory belongs to the receive buffer or the
    // client.
    blob.data = copy;
    return true;
}

// Gives a queued request buffers of its own, so that it no longer points into the receive buffer or into the
// client's memory. On failure the copies made are freed and nothing points anywhere.
bool own_request_buffers(clis_device_t* device, clp_packet* request) {
    // Other operations pass through as they are; the blobs copied below belong to command
    // requests.
    if (request->operation != CLP_OPERATION_ENUM_COMMAND_REQUEST) {
        return true;
    }
    clp_command_request& record = request->record.command_request;
    // Unused places stay null and are skipped by the loop. A command that gains a blob needs a
    // case here, or its data would keep pointing into the receive buffer after the bytes are
    // consumed.
    clp_blob* blobs[2] = {};
    switch (request->id) {
    case CLP_COMMAND_ENUM_CUSTOM_COMMAND: blobs[0] = &record.custom_command.data; break;
    case CLP_COMMAND_ENUM_CALIBRATION_APPLY: blobs[0] = &record.calibration; break;
    case CLP_COMMAND_ENUM_CONNECT:
        blobs[0] = &record.connect.executable_directory;
        blobs[1] = &record.connect.executable_name;
        break;
    default: return true;
    }
    // After the first failure the remaining blobs are cleared instead of copied, so that each one
    // is either a copy or empty. If the directory of a connect request is copied and the name
    // fails, the directory is freed below and the name is already empty.
    bool copied = true;
    for (clp_blob* blob : blobs) {
        if (blob != nullptr && copied) {
            copied = copy_blob(device, *blob);
        } else if (blob != nullptr) {
            *blob = {};
        }
    }
    if (!copied) {
        free_message_payload(request, &device->service->alloc);
        return false;
    }
    // Reached once every copy exists, so the message takes over either the full set of buffers or
    // none.
    device_adopt_buffers(device, request);
    return true;
}

// One embedded request: the client's packet, by address, copied whole.
clp_error decode_embedded(const clp_accumulator& accumulator, clp_packet* message, uint64_t* consumed) {
    *consumed = 0;
    // Bytes may arrive in pieces; a partial record stays in the accumulator until the rest
    // follows.
    if (accumulator.size < embedded_message_bytes) {
        return CLP_ERROR_NEED_MORE_DATA;
    }
    embedded_message_t record{};
    // Copied out because the accumulator's bytes need not be aligned for the structure.
    std::memcpy(&record, accumulator.data, sizeof record);
    *consumed = embedded_message_bytes;
    if (record.message == nullptr) {
        return CLP_ERROR_INVALID_DATA;
    }
    // A shallow copy: blobs inside the packet still point into the sender's memory until
    // own_request_buffers replaces them.
    std::memcpy(message, record.message, sizeof *message);
    return CLP_ERROR_NO_ERROR;
}

// Decoding can end without having used any bytes, and then the accumulator is left alone.
void consume(clp_accumulator& accumulator, uint64_t count) {
    if (count != 0) {
        (void)clp_accumulator_consume(&accumulator, count);
    }
}

// Takes ownership of the message either way. After false it is back in the pool and the caller
// must not touch it.
bool push_or_log(clis_device_t* device, ring_buffer_t* ring, uint64_t handle, clp_packet* message,
                 const char* failure) {
    const ring_buffer_entry_t entry{handle, message};
    if (!ring_buffer_push(ring, &entry)) {
        CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device), "%s", failure);
        device_return_message(device, message);
        return false;
    }
    return true;
}

// Decodes and queues the requests stored for one command client, as long as the pool has messages.
void drain_command_client(clis_device_t* device, server_t* server, uint64_t handle, int32_t client_id) {
    // One request per turn. The loop ends when no complete request is left, the pool is empty, the
    // client is gone or the client has been refused.
    for (;;) {
        // Taken before anything is decoded, so an empty pool costs no data: outside embedded mode
        // the bytes stay in the accumulator and are tried again when the client sends more.
        clp_packet* message = device_take_message(device, false);
        if (message == nullptr) {
            CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                     "Failed to allocate message (incoming_request) from message pool");
            if (embedded(device)) {
                // An embedded request names a packet that its sender gives up on; read later, it would be gone.
                auto* client = server_acquire<command_client_t>(server, SERVER_CHANNEL_COMMAND, handle);
                if (client != nullptr) {
                    (void)clp_accumulator_clear(&client->accumulator);
                    server_release(server, SERVER_CHANNEL_COMMAND, handle, client);
                }
            }
            return;
        }
        // Acquired anew on each turn, because the client is released between requests and may
        // disconnect in the meantime.
        auto* client = server_acquire<command_client_t>(server, SERVER_CHANNEL_COMMAND, handle);
        if (client == nullptr) {
            CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device),
                     "Failed to acquire handle to command client %d, possibly due to disconnect. Dropping message",
                     client_id);
            device_return_message(device, message);
            return;
        }
        uint64_t consumed = 0;
        const clp_error result =
            embedded(device)
                ? decode_embedded(client->accumulator, message, &consumed)
                : clp_accumulator_decode(&client->accumulator, &client->accumulator_sink, message, &consumed);
        // The usual way out, once the stored bytes hold no further complete request. The message
        // taken in advance goes back unused.
        if (result == CLP_ERROR_NEED_MORE_DATA) {
            server_release(server, SERVER_CHANNEL_COMMAND, handle, client);
            device_return_message(device, message);
            return;
        }
        // Cleared only when the request was decoded, is allowed on this channel and has buffers of
        // its own.
        bool refused = true;
        if (result != CLP_ERROR_NO_ERROR) {
            CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                     "Error occured while trying to deserialize data received from client %d (%s). Dropping request "
                     "and disconnecting client",
                     client_id, clp_error_string(result));
        } else if (message->operation == CLP_OPERATION_ENUM_COMMAND_REQUEST &&
                   message->id == CLP_COMMAND_ENUM_TIMESYNC) {
            CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                     "Timesync request received from command client %d (%s). Dropping request and disconnecting "
                     "client",
                     client_id, clp_error_string(0));
        } else if (!own_request_buffers(device, message)) {
            CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                     "Failed to copy the data of a request from client %d. Dropping request and disconnecting client",
                     client_id);
        } else {
            refused = false;
        }
        if (refused) {
            // The client is being disconnected: nothing it sent is read any more.
            (void)clp_accumulator_clear(&client->accumulator);
            // The release has to come before the disconnect, which destroys the handle this client
            // was acquired under.
            server_release(server, SERVER_CHANNEL_COMMAND, handle, client);
            device_disconnect_command_client(device, handle);
            device_return_message(device, message);
            return;
        }
        // Consumed only after own_request_buffers has made its copies, since the decoded blobs may
        // point at these very bytes.
        consume(client->accumulator, consumed);
        server_release(server, SERVER_CHANNEL_COMMAND, handle, client);
        const ring_buffer_entry_t entry{handle, message};
        // A full ring costs this one request. The client stays connected and the loop goes on with
        // its next one.
        if (ring_buffer_push(&device->command_request_ring, &entry)) {
            sif_event_signal(device->command_wake);
        } else {
            CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                     "Failed to queue up command with op %s from client %d, dropping request",
                     clp_operation_string(message->operation), client_id);
            // Returned after the log line, which still reads the operation from the message.
            device_return_message(device, message);
        }
    }
}

// The handle returned by the server is ignored: timesync clients have no subscriptions to end.
void drop_timesync_client(clis_device_t* device, uint64_t handle) {
    (void)server_destroy_handle(device->server, handle, SERVER_CHANNEL_TIMESYNC);
}

// Follows the same course as drain_command_client, but always decodes serialized frames and copies
// no buffers, because a timesync request is the one request let through and own_request_buffers
// has nothing to copy for it.
void drain_timesync_client(clis_device_t* device, server_t* server, uint64_t handle, int32_t client_id) {
    for (;;) {
        clp_packet* message = device_take_message(device, false);
        if (message == nullptr) {
            CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                     "Failed to allocate message (incoming_request) from message pool");
            // Stored bytes are kept, so the request can still be decoded when the client's next
            // data arrives.
            return;
        }
        auto* client = server_acquire<timesync_client_t>(server, SERVER_CHANNEL_TIMESYNC, handle);
        if (client == nullptr) {
            CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device),
                     "Failed to acquire handle to timesync client %d, possibly due to disconnect. Dropping message",
                     client_id);
            device_return_message(device, message);
            return;
        }
        uint64_t consumed = 0;
        const clp_error result =
            clp_accumulator_decode(&client->accumulator, &client->accumulator_sink, message, &consumed);
        // Running out of data is not a failure here; it just means that the rest of the frame is
        // still to come.
        if (result != CLP_ERROR_NO_ERROR && result != CLP_ERROR_NEED_MORE_DATA) {
            (void)clp_accumulator_clear(&client->accumulator); // a frame that cannot be read ends the stream
        } else {
            consume(client->accumulator, consumed);
        }
        // Released before the result is judged, because two of the paths below destroy the
        // client's handle.
        server_release(server, SERVER_CHANNEL_TIMESYNC, handle, client);
        if (result == CLP_ERROR_NEED_MORE_DATA) {
            device_return_message(device, message);
            return;
        }
        if (result != CLP_ERROR_NO_ERROR) {
            CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                     "Error occured while trying to deserialize data received from client %d (%s). Dropping request "
                     "and disconnecting client",
                     client_id, clp_error_string(result));
            drop_timesync_client(device, handle);
            device_return_message(device, message);
            return;
        }
        // This channel accepts nothing but timesync requests, just as the command channel refuses
        // them. Any other request costs the client its connection.
        if (message->operation != CLP_OPERATION_ENUM_COMMAND_REQUEST || message->id != CLP_COMMAND_ENUM_TIMESYNC) {
            CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                     "Non-timesync request received from timesync client %d (%s). Dropping request and "
                     "disconnecting client",
                     client_id, clp_error_string(0));
            drop_timesync_client(device, handle);
            device_return_message(device, message);
            return;
        }
        const ring_buffer_entry_t entry{handle, message};
        if (ring_buffer_push(&device->timesync_request_ring, &entry)) {
            // Both request rings share this event, as device_process_commands serves both.
            sif_event_signal(device->command_wake);
        } else {
            CLIS_LOG(&device->log, LOG_LEVEL_ERROR, category(device),
                     "Failed to queue up timesync with from client %d, dropping request", client_id);
            device_return_message(device, message);
        }
    }
}

// Stores a client's bytes; a push that fails is a frame that cannot be read.
template <typename Record>
bool store_bytes(clis_device_t* device, uint32_t channel, uint64_t handle, int32_t client_id, const uint8_t* data,
                 uint64_t size, const char* vanished) {
    // False means there is nothing to drain: either the client had already gone, or its bytes
    // could not be stored and it has been disconnected here.
    auto* client = server_acquire<Record>(device->server, channel, handle);
    if (client == nullptr) {
        // The caller's text is used as the format and must take exactly one integer, the client
        // id.
        CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device), vanished, client_id);
        return false;
    }
    const clp_error pushed = clp_accumulator_push(&client->accumulator, data, size);
    // The result is kept and the client released first, since the failure path destroys its
    // handle.
    server_release(device->server, channel, handle, client);
    if (pushed == CLP_ERROR_NO_ERROR) {
        return true;
    }
    CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
             "Error occured while trying to deserialize data received from client %d (%s). Dropping request and "
             "disconnecting client",
             client_id, clp_error_string(pushed));
    // A command client has a subscription side to clean up as well, which a timesync client has
    // not.
    if (channel == SERVER_CHANNEL_COMMAND) {
        device_disconnect_command_client(device, handle);
    } else {
        drop_timesync_client(device, handle);
    }
    return false;
}

// Refuses unusable input before any client is looked up. The data is dropped with a log line and
// the connection is left as it is.
bool check_intake(clis_device_t* device, int32_t client_id, const uint8_t* data, uint64_t size) {
    if (data == nullptr) {
        CLIS_LOG(&device->log, LOG_LEVEL_ERROR, category(device), "Invalid data parameter");
        return false;
    }
    if (client_id < 0) {
        CLIS_LOG(&device->log, LOG_LEVEL_ERROR, category(device), "Invalid client id (%d) parameter", client_id);
        return false;
    }
    if (size == 0) {
        CLIS_LOG(&device->log, LOG_LEVEL_ERROR, category(device), "Invalid data size %d parameter",
                 static_cast<int>(size));
        return false;
    }
    return true;
}

// Translates the transport's client id into the handle used everywhere else. An id without a
// handle means the transport has a connection that the server does not know, so a disconnect is
// queued for it.
bool find_client(clis_device_t* device, uint32_t channel, int32_t client_id, uint64_t* handle) {
    if (handles_by_ids_lookup(device->server, channel, client_id, handle)) {
        return true;
    }
    CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
             "Client %d could not be found. Dropping message and cleaning up connection", client_id);
    server_queue_disconnect_transport_client(device->server, channel, client_id);
    return false;
}

// What one sender does with each response it has taken.
struct response_channel {
    // Serves both as the argument for acquiring clients and as the index into the server's
    // channels.
    uint32_t channel;
    // A pointer to member, so that one constant description works for every device.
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
    // A response that already has id 0 is not tried again, since nothing about it would change.
    if (!property || response->status == CLP_ERROR_ENUM_NO_ERROR || response->response_id == 0) {
        return false;
    }
    response->response_id = 0;
    // The record belonged to the property named by the old id and has no meaning under id 0.
    response->record = {};
    return true;
}

// Pops one batch and sends each response to the client that asked. Record is the client type of
// the channel. Each response ends either with the receiver, when passed by pointer, or back in the
// pool, and a failure with one client does not stop the rest of the batch.
template <typename Record>
void send_responses(clis_device_t* device, const response_channel& channel, bool by_pointer) {
    server_t* server = device->server;
    ring_buffer_entry_t entries[sender_batch];
    const int32_t count = ring_buffer_pop_many(&(device->*channel.ring), entries, sender_batch);
    for (int32_t at = 0; at < count; ++at) {
        const uint64_t handle = entries[at].handle;
        clp_packet* response = entries[at].message;
        // Turns true only when a packet was sent by address and the send succeeded.
        bool handed_over = false;
        auto* client = server_acquire<Record>(server, channel.channel, handle);
        // The client left while its response was queued, so there is nobody to send to or to
        // disconnect.
        if (client == nullptr) {
            CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device), channel.vanished,
                     clp_operation_string(response->operation), static_cast<int>(response->transaction_id));
            device_return_message(device, response);
            continue;
        }
        const int32_t client_id = client->client_id;
        const void* bytes = nullptr;
        uint64_t size = 0;
        // Besides the packet's address, the receiver gets the function and context with which it
        // returns the packet to this device's pool.
        embedded_message_t record{response, &release_embedded_message, device};
        if (by_pointer) {
            bytes = &record;
            size = sizeof record;
        } else if (server_serialize(server, channel.channel, response, &client->accumulator_sink, &size) ||
                   (refusal_without_id(response) &&
                    server_serialize(server, channel.channel, response, &client->accumulator_sink, &size))) {
            // This buffer belongs to the channel and is overwritten by the next response, so it
            // has to be sent before the loop moves on.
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
            // From here the receiver owns the packet, and returning it to the pool as well would
            // release it twice.
            handed_over = !dropped && by_pointer;
        }
        server_release(server, channel.channel, handle, client);
        // A client whose answer is lost would wait for it in vain, so it is disconnected, whether
        // serializing or sending failed.
        if (dropped) {
            if (channel.channel == SERVER_CHANNEL_COMMAND) {
                device_disconnect_command_client(device, handle);
            } else {
                drop_timesync_client(device, handle);
            }
        }
        // Left until last because the log lines above still read the response.
        if (!handed_over) {
            device_return_message(device, response);
        }
    }
}

// Decides whether a subscription entry asked for this package. The kind has to agree as well as
// the id, because the kinds number their ids separately.
bool matches(const subscription_entry_t& entry, const clp_packet& package) {
    switch (package.operation) {
    case CLP_OPERATION_ENUM_STREAM_PACKAGE:
        // All custom streams travel under one package id, so the real number is taken from the
        // record. A package of custom stream 7 matches an entry of the custom kind with id 7.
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
    // Withdraws the client's own field of use, as device_client_disconnected does, before its
    // handle is destroyed.
    set_client_field_of_use(device, paired_command, 0);
    (void)server_destroy_handle(device->server, handle, SERVER_CHANNEL_SUBSCRIPTION);
    // Only queues the cleanup, so the table may still list this client for a while. The senders
    // skip it because its handle can no longer be acquired.
    device_unsubscribe_all(device, handle);
}

// Offers one package to its subscribers; true when a client took it by pointer.
bool deliver_package(clis_device_t* device, clp_packet* package, int32_t subscriber_count) {
    server_t* server = device->server;
    const bool by_pointer = embedded(device);
    const void* bytes = nullptr;
    uint64_t size = 0;
    // The same record is offered whichever client takes it; its release function brings the packet
    // back to this device.
    embedded_message_t record{package, &release_embedded_message, device};
    if (by_pointer) {
        bytes = &record;
        size = sizeof record;
    } else if (server_serialize(server, SERVER_CHANNEL_SUBSCRIPTION, package, &device->service->codec_log, &size)) {
        bytes = server->channels[SERVER_CHANNEL_SUBSCRIPTION].outgoing;
    } else {
        CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                 "Failed to serialize stream package (%s), dropping it", clp_stream_string(package->id));
        // The package still belongs to the caller, which returns it to the pool.
        return false;
    }
    bool offered = false;
    bool handed_over = false;
    for (int32_t at = 0; at < subscriber_count; ++at) {
        // Reads the snapshot made by the caller and not the live table, so subscription_lock is
        // not held during sends that may take up to the timeout.
        const subscription_entry_t& entry = device->subscriptions_copy[at];
        if (!matches(entry, *package)) {
            continue;
        }
        auto* client = server_acquire<subscription_client_t>(server, SERVER_CHANNEL_SUBSCRIPTION, entry.handle);
        // The snapshot can name a client that has left since it was taken.
        if (client == nullptr) {
            continue;
        }
        // A packet passed by address can have one owner. With two subscribers to an embedded
        // stream, the first that can be acquired gets the packet and the second gets a warning in
        // the log.
        if (by_pointer && offered) {
            CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                     "Embedded streams (%s) only supports 1 subscriber, dropping package",
                     clp_stream_string(package->id));
            server_release(server, SERVER_CHANNEL_SUBSCRIPTION, entry.handle, client);
            continue;
        }
        // Set before the send, so that the address goes out once at most, even when that send
        // fails.
        offered = true;
        // Both values are copied now because they are needed after the release, when the client
        // may no longer be read.
        const int32_t client_id = client->client_id;
        const uint64_t paired_command = client->paired_command_handle;
        const transport_error sent =
            transport_server_send(server->channels[SERVER_CHANNEL_SUBSCRIPTION].transport, bytes,
                                  static_cast<int64_t>(size), static_cast<uint32_t>(client_id), send_timeout_us);
        server_release(server, SERVER_CHANNEL_SUBSCRIPTION, entry.handle, client);
        if (sent == TRANSPORT_ERROR_NO_ERROR) {
            handed_over = by_pointer;
            continue;
        }
        CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device), "Connection failed (client %d, reason: %s)",
                 client_id, transport_error_string(sent));
        // Comes after the release, as it destroys the handle the client was acquired under.
        drop_subscriber(device, entry.handle, paired_command);
    }
    return handed_over;
}

} // namespace

// Runs the whole intake for one piece of data: check, find the client, store the bytes, decode and
// queue. Each step is reached only if the one before it succeeded. A piece may hold part of a
// request or several, which is why storing and decoding are separate.
void device_deserialize_incoming_data_command(clis_device_t* device, int32_t client_id, const uint8_t* data,
                                              uint64_t size) {
    if (device == nullptr || !check_intake(device, client_id, data, size)) {
        return;
    }
    uint64_t handle = clis_no_client;
    if (!find_client(device, SERVER_CHANNEL_COMMAND, client_id, &handle) ||
        !store_bytes<command_client_t>(
            device, SERVER_CHANNEL_COMMAND, handle, client_id, data, size,
            "Failed to acquire handle to command client %d, possibly due to disconnect. Dropping message")) {
        return;
    }
    drain_command_client(device, device->server, handle, client_id);
}

// The same intake for the timesync channel, ending in its own ring so that process_timesyncs can
// serve these requests ahead of waiting commands.
void device_deserialize_incoming_data_timesync(clis_device_t* device, int32_t client_id, const uint8_t* data,
                                               uint64_t size) {
    if (device == nullptr || !check_intake(device, client_id, data, size)) {
        return;
    }
    uint64_t handle = clis_no_client;
    if (!find_client(device, SERVER_CHANNEL_TIMESYNC, client_id, &handle) ||
        !store_bytes<timesync_client_t>(
            device, SERVER_CHANNEL_TIMESYNC, handle, client_id, data, size,
            "Failed to acquire handle to timesync client %d, possibly due to disconnect. Dropping message")) {
        return;
    }
    drain_timesync_client(device, device->server, handle, client_id);
}

// One step of the device's work: timesyncs, then queued commands, then the cleanup of clients that
// have gone. Signals raised on command_wake announce work for it.
void device_process_commands(clis_device_t* device) {
    if (device == nullptr) {
        return;
    }
    // Repeated after each answered command and each cleaned-up client, so that a long queue delays
    // a timesync by about one item and not by the whole queue.
    process_timesyncs(device);
    for (;;) {
        // The response's message first: a request that finds none stays queued for the next step.
        if (ring_buffer_count(&device->command_request_ring) == 0) {
            break;
        }
        clp_packet* response = device_take_message(device, false);
        if (response == nullptr) {
            CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                     "Failed to allocate message (command_response) from message pool");
            // Ends the step, cleanup included. The requests and the handles of lost clients stay
            // in their rings for the next one.
            return;
        }
        ring_buffer_entry_t entry{};
        // The ring can turn out empty despite the count above, and then the response taken in
        // advance is given back.
        if (!ring_buffer_pop(&device->command_request_ring, &entry)) {
            device_return_message(device, response);
            break;
        }
        // The handler reports whether the response is worth sending. A refusal that the client
        // should hear is a filled response and true; false costs the client its connection.
        if (device_message_handler(entry.message, device, entry.handle, response)) {
            device_return_message(device, entry.message);
            // On a full ring the response has already been returned to the pool, so there is
            // nothing to send and nobody is signalled.
            if (push_or_log(device, &device->command_response_ring, entry.handle, response,
                            "Failed to write package (command_response) to buffer")) {
                clis_signal_command_send(device->service);
            }
            process_timesyncs(device);
            continue;
        }
        CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                 "Error occured while executing command request with op %s. Dropping request and disconnecting "
                 "client",
                 clp_operation_string(entry.message->operation));
        // The server hands back the handle of the client's subscription side, which is queued for
        // cleanup. The loop below normally picks it up within this same step.
        device_unsubscribe_all(device, server_destroy_handle(device->server, entry.handle, SERVER_CHANNEL_COMMAND));
        device_return_message(device, response);
        device_return_message(device, entry.message);
    }
    ring_buffer_entry_t gone{};
    while (ring_buffer_pop(&device->invalid_handle_ring, &gone)) {
        // Copied first, because clis_device_unsubscribe takes subscription_lock itself and moves
        // entries as it removes them. The array has the table's capacity, so it can hold the
        // entries even if one client owns them all.
        subscription_entry_t held[device_subscriptions_max];
        int32_t count = 0;
        {
            sif_lock_guard guard(device->subscription_lock);
            for (int32_t at = 0; at < device->subscription_count; ++at) {
                if (device->subscriptions[at].handle == gone.handle) {
                    held[count++] = device->subscriptions[at];
                }
            }
        }
        for (int32_t at = 0; at < count; ++at) {
            (void)clis_device_unsubscribe(device, gone.handle, held[at].kind, held[at].id);
        }
        // A calibration left running by a client that has gone would have nobody to stop it, so it
        // is ended here for its owner.
        bool owned_calibration = false;
        {
            sif_lock_guard guard(device->calibration_lock);
            owned_calibration = device->calibration_owner == gone.handle && device->calibration_started != 0;
        }
        if (owned_calibration) {
            (void)platmod_command_calibration_stop(module_of(device), handle_of(device));
            // The lock was let go for the module call and is taken again to clear the owner and
            // the flag together.
            sif_lock_guard guard(device->calibration_lock);
            device->calibration_owner = clis_no_client;
            device->calibration_started = 0;
        }
        process_timesyncs(device);
    }
}

// Sends one batch of command answers. In embedded mode they go by address, otherwise serialized.
void device_serialize_and_send_command_responses(clis_device_t* device) {
    if (device == nullptr) {
        return;
    }
    // The two texts are format strings, so their placeholders must keep the order in which
    // send_responses passes the values: operation then transaction id, and client id then
    // operation.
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
    // Timesync answers are serialized even in embedded mode, matching how their requests are read.
    send_responses<timesync_client_t>(device, timesync, false);
}

void device_serialize_and_send_subscriptions(clis_device_t* device) {
    if (device == nullptr) {
        return;
    }
    // Held for the whole call, because subscriptions_copy and the channel's outgoing buffer are
    // shared by everyone who sends packages.
    sif_lock_guard sender(device->package_sender_lock);
    for (;;) {
        int32_t subscribers = 0;
        {
            // A fresh snapshot for each batch, so a change in the table takes effect after 128
            // packages at the latest. subscription_lock is held just for the copy.
            sif_lock_guard guard(device->subscription_lock);
            subscribers = device->subscription_count;
            std::memcpy(device->subscriptions_copy, device->subscriptions,
                        sizeof(subscription_entry_t) * static_cast<std::size_t>(subscribers));
        }
        ring_buffer_entry_t entries[sender_batch];
        const int32_t count = ring_buffer_pop_many(&device->subscription_ring, entries, sender_batch);
        // The way out of the loop: the call goes on until it finds the ring empty.
        if (count == 0) {
            return;
        }
        for (int32_t at = 0; at < count; ++at) {
            clp_packet* package = entries[at].message;
            const uint32_t operation = package->operation;
            // Anything else has no subscription kind to match and would reach nobody.
            if (operation != CLP_OPERATION_ENUM_STREAM_PACKAGE &&
                operation != CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION &&
                operation != CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE) {
                CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device),
                         "Non-subscription package in subscription buffer (%s), dropping it",
                         clp_stream_string(package->id));
                device_return_message(device, package);
                continue;
            }
            // Without subscribers the package is not even serialized. It is returned here unless a
            // client took it by address, in which case that client returns it through
            // release_embedded_message.
            if (subscribers == 0 || !deliver_package(device, package, subscribers)) {
                device_return_message(device, package);
            }
        }
    }
}

// Called by the receiver of an embedded packet when it has finished with it. The context is the
// device that was put into the record next to this function.
void release_embedded_message(clp_packet* message, void* context) {
    device_return_message(static_cast<clis_device_t*>(context), message);
}

// Puts the handle on a ring instead of ending the subscriptions directly, because it is called
// from transport events and from senders, while ending them involves module calls that
// device_process_commands makes.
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

// Destroying the command handle yields the handle of the paired subscription client, and that is
// the one subscriptions are recorded under.
void device_disconnect_command_client(clis_device_t* device, uint64_t command_handle) {
    if (device != nullptr) {
        device_unsubscribe_all(device, server_destroy_handle(device->server, command_handle, SERVER_CHANNEL_COMMAND));
    }
}

bool device_client_connected(clis_device_t* device, uint32_t channel, int32_t client_id, uint32_t process_id) {
    return device != nullptr && server_on_client_connected(device->server, channel, client_id, process_id);
}

uint64_t device_client_disconnected(clis_device_t* device, uint32_t channel, int32_t client_id) {
    if (device == nullptr) {
        return clis_no_client;
    }
    uint64_t handle = clis_no_client;
    // The lookup has to precede server_on_client_disconnected, since the handle is needed to
    // withdraw the client's field of use. An id that is not found simply skips this step.
    if (channel == SERVER_CHANNEL_COMMAND && handles_by_ids_lookup(device->server, channel, client_id, &handle)) {
        set_client_field_of_use(device, handle, 0);
    }
    return server_on_client_disconnected(device->server, channel, client_id);
}

// Package entries carry no client, as the receivers are worked out from the subscription table
// when it is sent. On false the package still belongs to the caller.
bool device_queue_package(clis_device_t* device, clp_packet* package) {
    const ring_buffer_entry_t entry{clis_no_client, package};
    if (!ring_buffer_push(&device->subscription_ring, &entry)) {
        return false;
    }
    clis_signal_subscription_send(device->service);
    return true;
}

namespace {

// Fills in what a connecting client asks for, one field per request. True lets the handshake go
// on, even when the reply has been left untouched because the field means nothing on this channel.
bool answer_handshake(clis_device_t* device, uint32_t channel, const transport_server_event* event,
                      transport_handshake_reply* reply) {
    const transport_server_handshake_request& request = event->request;
    if (reply == nullptr) {
        return false;
    }
    switch (request.field) {
    case TRANSPORT_HANDSHAKE_FIELD_NUMBER:
        // Command and subscription clients are told their own transport number; a timesync client
        // gets the reply unchanged.
        if (channel != SERVER_CHANNEL_TIMESYNC) {
            reply->number = request.client;
        }
        return true;
    case TRANSPORT_HANDSHAKE_FIELD_FIRST_TEXT:
        // A client connects to the command channel first and learns there where the other two
        // channels are, so these texts are given out on that channel alone.
        if (channel == SERVER_CHANNEL_COMMAND) {
            reply->text = device->subscription_url;
        }
        return true;
    case TRANSPORT_HANDSHAKE_FIELD_SECOND_TEXT:
        if (channel == SERVER_CHANNEL_COMMAND) {
            reply->text = device->timesync_url;
        }
        return true;
    default:
        if (channel != SERVER_CHANNEL_COMMAND) {
            return true;
        }
        CLIS_LOG(&device->log, LOG_LEVEL_ERROR, "GENERAL", "Unrecognizable handshake from client %d\n",
                 static_cast<int>(request.client));
        return false;
    }
}

// The common handler behind the three entry points below. The user pointer is the device, and the
// result tells the transport whether the event was accepted.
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
        // The subscription channel carries packages to clients and takes nothing from them, so
        // data arriving on it is not accepted.
        return channel != SERVER_CHANNEL_SUBSCRIPTION;
    }
    case TRANSPORT_SERVER_CONNECTED:
        return device_client_connected(device, channel, static_cast<int32_t>(event->connected.client),
                                       event->connected.process_id);
    case TRANSPORT_SERVER_DISCONNECTED: {
        const uint64_t gone =
            device_client_disconnected(device, channel, static_cast<int32_t>(event->disconnected.client));
        // Losing either the command or the subscription connection ends the client's
        // subscriptions. If there was no subscription side, the handle is clis_no_client and
        // device_unsubscribe_all ignores it.
        if (channel != SERVER_CHANNEL_TIMESYNC) {
            device_unsubscribe_all(device, gone);
        }
        return true;
    }
    case TRANSPORT_SERVER_HANDSHAKE_REQUEST: return answer_handshake(device, channel, event, reply);
    default: return false;
    }
}

} // namespace

// The transport's callback does not say which channel it speaks for, so each channel registers a
// function of its own that adds it.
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
