// Request intake: a client's bytes are stored with the client, decoded into pool messages and queued for the
// command step. A client that sends what cannot be read is disconnected.

#include <cstring>

#include "clp_client/clp_embedded.h"
#include "corlane_ipc_service/client_records.h"
#include "corlane_ipc_service/clis_log.h"
#include "corlane_ipc_service/device_context.h"
#include "corlane_ipc_service/device_traffic.h"

namespace {

// Copies a blob that points into memory the service does not own; false when the copy cannot be made.
bool copy_blob(clis_device_t* device, clp_blob& blob) {
    if (blob.size == 0 || blob.data == nullptr) {
        blob = {};
        return true;
    }
    const custom_alloc& alloc = device->service->alloc;
    auto* copy = static_cast<uint8_t*>(alloc.malloc_func(alloc.ctx, blob.size));
    if (copy == nullptr) {
        blob = {};
        return false;
    }
    std::memcpy(copy, blob.data, blob.size);
    blob.data = copy;
    return true;
}

// Gives a queued request buffers of its own, so that it no longer points into the receive buffer or into the
// client's memory. On failure the copies made are freed and nothing points anywhere.
bool own_request_buffers(clis_device_t* device, clp_packet* request) {
    if (request->operation != CLP_OPERATION_ENUM_COMMAND_REQUEST) {
        return true;
    }
    clp_command_request& record = request->record.command_request;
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
    device_adopt_buffers(device, request);
    return true;
}

// One embedded request: the client's packet, by address, copied whole.
clp_error decode_embedded(const clp_accumulator& accumulator, clp_packet* message, uint64_t* consumed) {
    *consumed = 0;
    if (accumulator.size < embedded_message_bytes) {
        return CLP_ERROR_NEED_MORE_DATA;
    }
    embedded_message_t record{};
    std::memcpy(&record, accumulator.data, sizeof record);
    *consumed = embedded_message_bytes;
    if (record.message == nullptr) {
        return CLP_ERROR_INVALID_DATA;
    }
    std::memcpy(message, record.message, sizeof *message);
    return CLP_ERROR_NO_ERROR;
}

void consume(clp_accumulator& accumulator, uint64_t count) {
    if (count != 0) {
        (void)clp_accumulator_consume(&accumulator, count);
    }
}

// Decodes and queues the requests stored for one command client, as long as the pool has messages.
void drain_command_client(clis_device_t* device, server_t* server, uint64_t handle, int32_t client_id) {
    for (;;) {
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
        if (result == CLP_ERROR_NEED_MORE_DATA) {
            server_release(server, SERVER_CHANNEL_COMMAND, handle, client);
            device_return_message(device, message);
            return;
        }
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
            server_release(server, SERVER_CHANNEL_COMMAND, handle, client);
            device_disconnect_command_client(device, handle);
            device_return_message(device, message);
            return;
        }
        consume(client->accumulator, consumed);
        server_release(server, SERVER_CHANNEL_COMMAND, handle, client);
        const ring_buffer_entry_t entry{handle, message};
        if (ring_buffer_push(&device->command_request_ring, &entry)) {
            sif_event_signal(device->command_wake);
        } else {
            CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                     "Failed to queue up command with op %s from client %d, dropping request",
                     clp_operation_string(message->operation), client_id);
            device_return_message(device, message);
        }
    }
}

void drain_timesync_client(clis_device_t* device, server_t* server, uint64_t handle, int32_t client_id) {
    for (;;) {
        clp_packet* message = device_take_message(device, false);
        if (message == nullptr) {
            CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                     "Failed to allocate message (incoming_request) from message pool");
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
        if (result != CLP_ERROR_NO_ERROR && result != CLP_ERROR_NEED_MORE_DATA) {
            (void)clp_accumulator_clear(&client->accumulator); // a frame that cannot be read ends the stream
        } else {
            consume(client->accumulator, consumed);
        }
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
            device_drop_timesync_client(device, handle);
            device_return_message(device, message);
            return;
        }
        if (message->operation != CLP_OPERATION_ENUM_COMMAND_REQUEST || message->id != CLP_COMMAND_ENUM_TIMESYNC) {
            CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                     "Non-timesync request received from timesync client %d (%s). Dropping request and "
                     "disconnecting client",
                     client_id, clp_error_string(0));
            device_drop_timesync_client(device, handle);
            device_return_message(device, message);
            return;
        }
        const ring_buffer_entry_t entry{handle, message};
        if (ring_buffer_push(&device->timesync_request_ring, &entry)) {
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
    auto* client = server_acquire<Record>(device->server, channel, handle);
    if (client == nullptr) {
        CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device), vanished, client_id);
        return false;
    }
    const clp_error pushed = clp_accumulator_push(&client->accumulator, data, size);
    server_release(device->server, channel, handle, client);
    if (pushed == CLP_ERROR_NO_ERROR) {
        return true;
    }
    CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
             "Error occured while trying to deserialize data received from client %d (%s). Dropping request and "
             "disconnecting client",
             client_id, clp_error_string(pushed));
    if (channel == SERVER_CHANNEL_COMMAND) {
        device_disconnect_command_client(device, handle);
    } else {
        device_drop_timesync_client(device, handle);
    }
    return false;
}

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

bool find_client(clis_device_t* device, uint32_t channel, int32_t client_id, uint64_t* handle) {
    if (handles_by_ids_lookup(device->server, channel, client_id, handle)) {
        return true;
    }
    CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
             "Client %d could not be found. Dropping message and cleaning up connection", client_id);
    server_queue_disconnect_transport_client(device->server, channel, client_id);
    return false;
}

// Stores a client's bytes and drains what they complete.
template <typename Record, void (*Drain)(clis_device_t*, server_t*, uint64_t, int32_t)>
void take_bytes(clis_device_t* device, uint32_t channel, int32_t client_id, const uint8_t* data, uint64_t size,
                const char* vanished) {
    if (device == nullptr || !check_intake(device, client_id, data, size)) {
        return;
    }
    uint64_t handle = clis_no_client;
    if (find_client(device, channel, client_id, &handle) &&
        store_bytes<Record>(device, channel, handle, client_id, data, size, vanished)) {
        Drain(device, device->server, handle, client_id);
    }
}

} // namespace

void device_deserialize_incoming_data_command(clis_device_t* device, int32_t client_id, const uint8_t* data,
                                              uint64_t size) {
    take_bytes<command_client_t, &drain_command_client>(
        device, SERVER_CHANNEL_COMMAND, client_id, data, size,
        "Failed to acquire handle to command client %d, possibly due to disconnect. Dropping message");
}

void device_deserialize_incoming_data_timesync(clis_device_t* device, int32_t client_id, const uint8_t* data,
                                               uint64_t size) {
    take_bytes<timesync_client_t, &drain_timesync_client>(
        device, SERVER_CHANNEL_TIMESYNC, client_id, data, size,
        "Failed to acquire handle to timesync client %d, possibly due to disconnect. Dropping message");
}
