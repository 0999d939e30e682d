// The message handler: client checks, the response header, the support checks, and dispatch to the property
// handlers, the subscription table and the device commands.

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "context/codes.h"

#include "context/text.h"
#include "corlane_ipc_service/client_records.h"
#include "corlane_ipc_service/clis_log.h"
#include "corlane_ipc_service/device_commands.h"
#include "corlane_ipc_service/device_context.h"
#include "corlane_ipc_service/device_properties.h"
#include "corlane_ipc_service/device_traffic.h"
#include "legacy_ztp/platmod/platmod.h"

namespace {

constexpr code_map<uint32_t, uint32_t> platmod_to_clp[] = {
    {PLATMOD_ERROR_NO_ERROR, CLP_ERROR_ENUM_NO_ERROR},
    {PLATMOD_ERROR_INTERNAL, CLP_ERROR_ENUM_INTERNAL},
    {PLATMOD_ERROR_INVALID_PARAMETER, CLP_ERROR_ENUM_INVALID_PARAMETER},
    {PLATMOD_ERROR_NOT_SUPPORTED, CLP_ERROR_ENUM_NOT_SUPPORTED},
    {PLATMOD_ERROR_NOT_AVAILABLE, CLP_ERROR_ENUM_NOT_AVAILABLE},
    // A shared subscription is the client's success either way.
    {PLATMOD_ERROR_ALREADY_SUBSCRIBED, CLP_ERROR_ENUM_NO_ERROR},
    {PLATMOD_ERROR_NOT_SUBSCRIBED, CLP_ERROR_ENUM_NO_ERROR},
    {PLATMOD_ERROR_CONNECTION_FAILED, CLP_ERROR_ENUM_CONNECTION_FAILED_DRIVER},
    {PLATMOD_ERROR_CALIBRATION_IN_PROGRESS, CLP_ERROR_ENUM_CALIBRATION_INPROGRESS},
    {PLATMOD_ERROR_CALIBRATION_NOT_STARTED, CLP_ERROR_ENUM_CALIBRATION_NOT_STARTED},
    {PLATMOD_ERROR_OPERATION_FAILED, CLP_ERROR_ENUM_OPERATION_FAILED},
};

struct response_form {
    uint32_t request;
    uint32_t response;
};

constexpr response_form response_forms[] = {
    {CLP_OPERATION_ENUM_PROPERTY_SET_REQUEST, CLP_OPERATION_ENUM_PROPERTY_SET_RESPONSE},
    {CLP_OPERATION_ENUM_PROPERTY_GET_REQUEST, CLP_OPERATION_ENUM_PROPERTY_GET_RESPONSE},
    {CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_REQUEST, CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_RESPONSE},
    {CLP_OPERATION_ENUM_COMMAND_REQUEST, CLP_OPERATION_ENUM_COMMAND_RESPONSE},
};

// Commands whose response echoes the first word of their request.
constexpr uint32_t echoing_commands[] = {
    CLP_COMMAND_ENUM_CUSTOM_COMMAND,
    CLP_COMMAND_ENUM_STREAM_START,
    CLP_COMMAND_ENUM_STREAM_STOP,
    CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_START,
    CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_STOP,
    CLP_COMMAND_ENUM_CUSTOM_STREAM_START,
    CLP_COMMAND_ENUM_CUSTOM_STREAM_STOP,
    CLP_COMMAND_ENUM_COMPOUND_STREAM_START,
    CLP_COMMAND_ENUM_COMPOUND_STREAM_STOP,
};

// A subscription command: its kind, whether it starts, the texts on success and failure, and how the id is named.
struct subscription_command {
    uint32_t command;
    uint32_t kind;
    bool start;
    const char* success;
    const char* failure;
};

constexpr subscription_command subscription_commands[] = {
    {CLP_COMMAND_ENUM_STREAM_START, SUBSCRIPTION_KIND_STREAM, true, "Client %d successfully subscribed to stream %s",
     "Client %d failed to subscribe to stream %s"},
    {CLP_COMMAND_ENUM_STREAM_STOP, SUBSCRIPTION_KIND_STREAM, false, "Client %d successfully unsubscribed to stream %s",
     "Client %d failed to unsubscribe to stream %s"},
    {CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_STOP, SUBSCRIPTION_KIND_PROPERTY, false,
     "Client %d successfully unsubscribed to notification %s", "Client %d failed to unsubscribe to notification %s"},
    {CLP_COMMAND_ENUM_CUSTOM_STREAM_START, SUBSCRIPTION_KIND_CUSTOM_STREAM, true,
     "Client %d successfully subscribed to custom stream %s", "Client %d failed to subscribe to custom stream %s"},
    {CLP_COMMAND_ENUM_CUSTOM_STREAM_STOP, SUBSCRIPTION_KIND_CUSTOM_STREAM, false,
     "Client %d successfully unsubscribed to custom stream %s", "Client %d failed to unsubscribe to custom stream %s"},
    {CLP_COMMAND_ENUM_COMPOUND_STREAM_START, SUBSCRIPTION_KIND_COMPOUND_STREAM, true,
     "Client %d successfully subscribed to stream %s", "Client %d failed to subscribe to stream %s"},
    {CLP_COMMAND_ENUM_COMPOUND_STREAM_STOP, SUBSCRIPTION_KIND_COMPOUND_STREAM, false,
     "Client %d successfully unsubscribed to stream %s", "Client %d failed to unsubscribe to stream %s"},
};

const char* subscription_item_name(uint32_t kind, uint32_t id, char* buffer, std::size_t size) {
    switch (kind) {
    case SUBSCRIPTION_KIND_STREAM: return clp_stream_string(id);
    case SUBSCRIPTION_KIND_PROPERTY: return clp_property_string(id);
    case SUBSCRIPTION_KIND_COMPOUND_STREAM: return clp_compound_stream_string(id);
    default: std::snprintf(buffer, size, "%u", id); return buffer;
    }
}

// What a command hands to its copy-out callback: where the copies come from, the response they fill and how it
// went (ALLOCATION_FAILED once a copy could not be made).
struct copy_out_context {
    custom_alloc alloc;
    clp_packet* response;
    uint32_t status;
};

// A copy that the response owns; a size of 0 copies nothing and is no failure.
bool keep_bytes(copy_out_context& context, clp_blob& blob, const void* data, uint64_t size) {
    blob = {};
    if (size == 0 || data == nullptr) {
        return true;
    }
    auto* copy = static_cast<uint8_t*>(context.alloc.malloc_func(context.alloc.ctx, size));
    if (copy == nullptr) {
        context.status = CLP_ERROR_ENUM_ALLOCATION_FAILED;
        return false;
    }
    std::memcpy(copy, data, size);
    blob = {copy, size};
    return true;
}

void keep_custom_reply(const void* data, uint64_t size, void* user) {
    auto& context = *static_cast<copy_out_context*>(user);
    clp_blob& reply = context.response->record.command_response.custom_command.data;
    reply = {};
    context.status = CLP_ERROR_ENUM_INTERNAL;
    if (size != 0 && data == nullptr) {
        return;
    }
    context.status = CLP_ERROR_ENUM_NO_ERROR;
    (void)keep_bytes(context, reply, data, size);
}

// Copies up to `capacity` items of a module list. An item whose bytes cannot be copied ends the list there, so
// that no element of the answer claims contents it does not hold.
template <typename Item, typename Element, typename Fill>
int32_t keep_list(const Item* items, int32_t count, Element* out, int32_t capacity, Fill fill) {
    const int32_t wanted = items == nullptr ? 0 : std::clamp(count, 0, capacity);
    for (int32_t at = 0; at < wanted; ++at) {
        out[at] = {};
        if (!fill(out[at], items[at])) {
            return at;
        }
    }
    return wanted;
}

void keep_diagnostic_images(const platmod_diagnostic_image_list_t* list, void* user) {
    auto& context = *static_cast<copy_out_context*>(user);
    clp_diagnostic_images& images = context.response->record.command_response.diagnostic_images;
    if (list == nullptr) {
        return;
    }
    images.count = keep_list(list->items, list->count, images.images, clp_diagnostic_images_max,
                             [&](clp_diagnostic_image& out, const platmod_diagnostic_image_t& in) {
                                 text_copy(out.name, in.type);
                                 return keep_bytes(context, out.image, in.data, in.size);
                             });
}

void keep_log_files(const platmod_log_file_list_t* list, void* user) {
    auto& context = *static_cast<copy_out_context*>(user);
    clp_log_files& logs = context.response->record.command_response.logs;
    if (list == nullptr) {
        return;
    }
    logs.count = keep_list(list->items, list->count, logs.files, clp_log_files_max,
                           [&](clp_log_file& out, const platmod_log_file_t& in) {
                               text_copy(out.name, in.name);
                               return keep_bytes(context, out.contents, in.data, in.size);
                           });
}

// Runs a retrieval whose answer is a list of copies. The response owns whatever was copied, also after a failure.
template <auto Retrieve, typename Callback>
uint32_t retrieve_list(clis_device_t* device, clp_packet* response, Callback callback) {
    copy_out_context context{device->service->alloc, response, CLP_ERROR_ENUM_NO_ERROR};
    const uint32_t result =
        Retrieve(module_of(device), handle_of(device), reinterpret_cast<platmod_any_fn>(callback), &context);
    device_adopt_buffers(device, response);
    return result != PLATMOD_ERROR_NO_ERROR ? platmod_to_clp_error(result) : context.status;
}

struct client_view {
    int32_t client_id;
    uint64_t paired_subscription;
};

// Returns false when the reply is not to be counted as a successful command.
bool run_subscription_command(clis_device_t* device, const subscription_command& entry, const client_view& client,
                              uint32_t id, clp_packet* response) {
    const uint32_t status = entry.start ? clis_device_subscribe(device, client.paired_subscription, entry.kind, id)
                                        : clis_device_unsubscribe(device, client.paired_subscription, entry.kind, id);
    response->status = status;
    char number[16];
    const char* name = subscription_item_name(entry.kind, id, number, sizeof number);
    if (status == CLP_ERROR_ENUM_NO_ERROR) {
        CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device), entry.success, client.client_id, name);
    } else {
        CLIS_LOG(&device->log, LOG_LEVEL_ERROR, category(device), entry.failure, client.client_id, name);
    }
    return true;
}

bool start_notification(clis_device_t* device, const client_view& client, uint32_t property, clp_packet* response) {
    if (property == CLP_PROPERTY_ENUM_INVALID) {
        response->status = CLP_ERROR_ENUM_NO_ERROR;
        return true;
    }
    const uint32_t status =
        clis_device_subscribe(device, client.paired_subscription, SUBSCRIPTION_KIND_PROPERTY, property);
    response->status = status;
    if (status != CLP_ERROR_ENUM_NO_ERROR) {
        CLIS_LOG(&device->log, LOG_LEVEL_ERROR, category(device), "Client %d failed to subscribe to notification %s",
                 client.client_id, clp_property_string(property));
        return true;
    }
    CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device),
             "Client %d successfully subscribed to notification %s", client.client_id, clp_property_string(property));
    clp_notification_start_response& started = response->record.command_response.notification_start;
    started.property = property;
    if (!property_cache_get(&device->property_cache, property, &started.value)) {
        CLIS_LOG(&device->log, LOG_LEVEL_ERROR, category(device),
                 "Client %d failed to retrieve initial notification value %s", client.client_id,
                 clp_property_string(property));
        (void)clis_device_unsubscribe(device, client.paired_subscription, SUBSCRIPTION_KIND_PROPERTY, property);
        response->status = CLP_ERROR_ENUM_INTERNAL;
        return false;
    }
    return true;
}

// Runs one command; false means the request is dropped and the client disconnected. *counted says whether a
// NO_ERROR status is reported to the usage statistics.
bool run_command(clis_device_t* device, const clp_packet* request, clp_packet* response, uint64_t handle,
                 const client_view& client, bool* counted) {
    const uint32_t command = request->id;
    const clp_command_request& record = request->record.command_request;
    clp_command_response& answer = response->record.command_response;
    *counted = true;
    for (const subscription_command& entry : subscription_commands) {
        if (entry.command == command) {
            return run_subscription_command(device, entry, client, record.stream, response);
        }
    }
    switch (command) {
    case CLP_COMMAND_ENUM_CONNECT: {
        uint32_t status = CLP_ERROR_ENUM_NO_ERROR;
        if (!commands_device_connect(device, client.client_id, handle, client.paired_subscription, &record.connect,
                                     &answer.connect, &status)) {
            return false;
        }
        response->status = status;
        if (status == CLP_ERROR_ENUM_NO_ERROR) {
            set_client_field_of_use(device, handle, record.connect.field_of_use);
        }
        return true;
    }
    case CLP_COMMAND_ENUM_CUSTOM_COMMAND: {
        copy_out_context context{device->service->alloc, response, CLP_ERROR_ENUM_INTERNAL};
        const uint32_t result = platmod_command_custom_command(
            module_of(device), handle_of(device), record.custom_command.id, record.custom_command.data.data,
            record.custom_command.data.size, &keep_custom_reply, &context);
        if (answer.custom_command.data.size != 0) {
            device_adopt_buffers(device, response);
        }
        if (result != PLATMOD_ERROR_NO_ERROR) {
            response->status = platmod_to_clp_error(result);
        } else {
            response->status = context.status;
            if (context.status == CLP_ERROR_ENUM_INTERNAL) {
                CLIS_LOG(&device->log, LOG_LEVEL_ERROR, category(device),
                         "Plaform module failed to call response receive callback for custom command %u",
                         record.custom_command.id);
            }
        }
        return true;
    }
    case CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_START:
        *counted = record.property != CLP_PROPERTY_ENUM_INVALID;
        if (!start_notification(device, client, record.property, response)) {
            *counted = false;
        }
        return true;
    case CLP_COMMAND_ENUM_CALIBRATION_START:
        response->status = commands_calibration_start(device, client.paired_subscription);
        return true;
    case CLP_COMMAND_ENUM_CALIBRATION_STOP: response->status = commands_calibration_stop(device); return true;
    case CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_2D:
    case CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_3D:
    case CLP_COMMAND_ENUM_CALIBRATION_DISCARD_DATA_2D:
    case CLP_COMMAND_ENUM_CALIBRATION_DISCARD_DATA_3D:
    case CLP_COMMAND_ENUM_CALIBRATION_CLEAR:
    case CLP_COMMAND_ENUM_CALIBRATION_COMPUTE_AND_APPLY:
        response->status = commands_calibration_step(device, command, &record);
        return true;
    case CLP_COMMAND_ENUM_CALIBRATION_RETRIEVE:
        response->status = commands_calibration_retrieve(device, response);
        return true;
    case CLP_COMMAND_ENUM_CALIBRATION_APPLY:
        response->status = commands_calibration_apply(device, &record.calibration);
        return true;
    case CLP_COMMAND_ENUM_DIAGNOSTIC_IMAGES_RETRIEVE:
        answer.diagnostic_images.count = 0;
        response->status =
            retrieve_list<&platmod_command_diagnostic_images_retrieve>(device, response, &keep_diagnostic_images);
        return true;
    case CLP_COMMAND_ENUM_LOGS_RETRIEVE:
        answer.logs.count = 0;
        response->status = retrieve_list<&platmod_command_log_files_retrieve>(device, response, &keep_log_files);
        return true;
    case CLP_COMMAND_ENUM_FACE_ID_ENROLL_CLEAR:
        response->status = commands_face_id_enroll_clear(device, record.face_id);
        return true;
    case CLP_COMMAND_ENUM_FACE_ID_ENROLL:
        response->status = commands_face_id_enroll(device, record.face_id, &answer.enrolment_result);
        return true;
    case CLP_COMMAND_ENUM_TIMESYNC:
        response->status = CLP_ERROR_ENUM_INTERNAL; // timesync belongs to its own channel
        *counted = false;
        return true;
    default:
        response->status = CLP_ERROR_ENUM_NOT_SUPPORTED;
        *counted = false;
        return true;
    }
}

bool command_handler_device(const clp_packet* request, clp_packet* response, clis_device_t* device, uint64_t handle) {
    response->status = CLP_ERROR_ENUM_NO_ERROR;
    auto* client = server_acquire<command_client_t>(device->server, SERVER_CHANNEL_COMMAND, handle);
    if (client == nullptr) {
        CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device),
                 "Command from client failed, client has disconnected");
        return false;
    }
    const client_view view{client->client_id, client->paired_subscription_handle};
    server_release(device->server, SERVER_CHANNEL_COMMAND, handle, client);
    bool counted = false;
    if (!run_command(device, request, response, handle, view, &counted)) {
        return false;
    }
    if (counted && response->status == CLP_ERROR_ENUM_NO_ERROR) {
        usage_report_command(device->server->usage, handle, request->id);
    }
    return true;
}

} // namespace

uint32_t platmod_to_clp_error(uint32_t result) {
    return map_code(platmod_to_clp, result, static_cast<uint32_t>(CLP_ERROR_ENUM_INTERNAL));
}

bool device_message_handler(const clp_packet* request, clis_device_t* device, uint64_t handle, clp_packet* response) {
    if (device == nullptr) {
        return false;
    }
    if (request == nullptr) {
        CLIS_LOG(&device->log, LOG_LEVEL_ERROR, category(device), "Invalid message message");
        return false;
    }
    if (response == nullptr) {
        CLIS_LOG(&device->log, LOG_LEVEL_ERROR, category(device), "Invalid response parameter");
        return false;
    }
    auto* client = server_acquire<command_client_t>(device->server, SERVER_CHANNEL_COMMAND, handle);
    if (client == nullptr) {
        CLIS_LOG(&device->log, LOG_LEVEL_INFORMATION, category(device),
                 "Failed to acquire handle to client, possibly due to disconnect. Dropping message and cleaning up "
                 "connection.");
        device_unsubscribe_all(device, server_destroy_handle(device->server, handle, SERVER_CHANNEL_COMMAND));
        return false;
    }
    const int32_t client_id = client->client_id;
    const bool connect =
        request->operation == CLP_OPERATION_ENUM_COMMAND_REQUEST && request->id == CLP_COMMAND_ENUM_CONNECT;
    if (client->handshake_finalized == 0 && !connect) {
        server_release(device->server, SERVER_CHANNEL_COMMAND, handle, client);
        response->transaction_id = request->transaction_id;
        response->operation = CLP_OPERATION_ENUM_INVALID_OPERATION;
        response->status = CLP_ERROR_ENUM_OPERATION_FAILED;
        CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                 "Received message with op %s from client %d before finalizing handshake",
                 clp_operation_string(request->operation), client_id);
        return true;
    }
    server_release(device->server, SERVER_CHANNEL_COMMAND, handle, client);

    response->transaction_id = request->transaction_id;
    response->operation = CLP_OPERATION_ENUM_INVALID_OPERATION;
    for (const response_form& form : response_forms) {
        if (form.request == request->operation) {
            response->operation = form.response;
            response->response_id = request->id;
        }
    }
    if (request->operation == CLP_OPERATION_ENUM_COMMAND_REQUEST) {
        for (uint32_t command : echoing_commands) {
            if (command == request->id) {
                response->record.command_response.echoed_id = request->record.command_request.stream;
            }
        }
    }
    clis_device_state_t* state = &device->state;
    switch (request->operation) {
    case CLP_OPERATION_ENUM_PROPERTY_SET_REQUEST:
        if (!device_state_property_settable(state, request->id)) {
            response->status = CLP_ERROR_ENUM_NOT_SUPPORTED;
        } else {
            property_set_handler(device, request, response);
        }
        return true;
    case CLP_OPERATION_ENUM_PROPERTY_GET_REQUEST:
        if (!device_state_property_gettable(state, request->id)) {
            response->status = CLP_ERROR_ENUM_NOT_SUPPORTED;
        } else {
            property_get_handler(device, request->id, response);
        }
        return true;
    case CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_REQUEST:
        if (!device_state_property_enumerable(state, request->id)) {
            response->status = CLP_ERROR_ENUM_NOT_SUPPORTED;
        } else {
            property_enumerate_handler(device, request->id, response);
        }
        return true;
    case CLP_OPERATION_ENUM_COMMAND_REQUEST:
        if (!device_state_command_supported(state, request->id)) {
            response->status = CLP_ERROR_ENUM_NOT_SUPPORTED;
            return true;
        }
        return command_handler_device(request, response, device, handle);
    default:
        response->operation = CLP_OPERATION_ENUM_INVALID_OPERATION;
        response->status = CLP_ERROR_ENUM_UNKNOWN_OPERATION;
        CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                 "Unexpected incoming packet from client_id %d with op %s", client_id,
                 clp_operation_string(request->operation));
        return true;
    }
}

void process_timesyncs(clis_device_t* device) {
    ring_buffer_entry_t entry{};
    while (ring_buffer_pop(&device->timesync_request_ring, &entry)) {
        clp_packet* message = entry.message; // answered in place
        uint64_t tracker_time_us = 0;
        const uint32_t result = platmod_command_timestamp_get(module_of(device), handle_of(device), &tracker_time_us);
        message->operation = CLP_OPERATION_ENUM_COMMAND_RESPONSE;
        message->status = platmod_to_clp_error(result);
        message->response_id = CLP_COMMAND_ENUM_TIMESYNC;
        message->record = {};
        message->record.command_response.tracker_time_us = static_cast<int64_t>(tracker_time_us);
        const ring_buffer_entry_t answer{entry.handle, message};
        if (ring_buffer_push(&device->timesync_response_ring, &answer)) {
            clis_signal_timesync_send(device->service);
        } else {
            CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                     "Failed to write package (timesync_response) to buffer");
            device_return_message(device, message);
        }
    }
}

void set_client_field_of_use(clis_device_t* device, uint64_t command_handle, uint32_t field_of_use) {
    if (device == nullptr) {
        return;
    }
    const int32_t before = server_max_field_of_use(device->server);
    auto* client = server_acquire<command_client_t>(device->server, SERVER_CHANNEL_COMMAND, command_handle);
    if (client != nullptr) {
        client->field_of_use = static_cast<int32_t>(field_of_use);
        server_release(device->server, SERVER_CHANNEL_COMMAND, command_handle, client);
    }
    const int32_t after = server_max_field_of_use(device->server);
    if (after != before) {
        field_of_use_callback(device, static_cast<uint32_t>(after));
    }
}

void field_of_use_callback(clis_device_t* device, uint32_t field_of_use) {
    clp_packet* package = device_take_message(device, false);
    if (package == nullptr) {
        CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device),
                 "Failed to allocate message (field_of_use) from message pool");
        return;
    }
    package->operation = CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION;
    package->id = CLP_PROPERTY_ENUM_FIELD_OF_USE;
    package->record.property.field_of_use = field_of_use;
    if (property_cache_set(&device->property_cache, package->id, &package->record.property)) {
        device_return_message(device, package); // the subscriber gets it in its response
        return;
    }
    if (!device_queue_package(device, package)) {
        CLIS_LOG(&device->log, LOG_LEVEL_WARNING, category(device), "Failed to write package (field_of_use) to buffer");
        device_return_message(device, package);
    }
}
