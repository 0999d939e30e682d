// The request operations: each one is a descriptor (operation, id, record) and the handler that reads its answer,
// handed to the one routine that locks, sends, waits and reports.

#include <cstring>

#include "clp_client/clp_client_internal.h"

namespace {

struct handler_context {
    uint32_t status;
    uint32_t property; // the one asked for, where the answer names it
    clp_client_receiver_fn receiver;
    void* user;
};

void on_status_response(const clp_packet* response, void* context) {
    static_cast<handler_context*>(context)->status = response->status;
}

void on_property_response(const clp_packet* response, void* context) {
    auto* c = static_cast<handler_context*>(context);
    c->status = response->status;
    if (response->status == CLP_ERROR_ENUM_NO_ERROR) c->receiver(&response->record.property, c->user);
}

void on_enumeration_response(const clp_packet* response, void* context) {
    auto* c = static_cast<handler_context*>(context);
    c->status = response->status;
    if (response->status != CLP_ERROR_ENUM_NO_ERROR) return;
    if (response->response_id != c->property) {
        c->status = CLP_ERROR_ENUM_INTERNAL;
        return;
    }
    const clp_enumeration_values& values = response->record.enumeration;
    const int32_t count = values.count < clp_enumeration_values_max ? values.count : clp_enumeration_values_max;
    for (int32_t i = 0; i < count; ++i) c->receiver(&values.values[i], c->user);
}

void on_notification_start_response(const clp_packet* response, void* context) {
    auto* c = static_cast<handler_context*>(context);
    c->status = response->status;
    if (response->status != CLP_ERROR_ENUM_NO_ERROR) return;
    // The value is read by the layout of the property asked for, so the answer must be about that one.
    const clp_notification_start_response& started = response->record.command_response.notification_start;
    if (started.property != c->property) {
        c->status = CLP_ERROR_ENUM_INTERNAL;
        return;
    }
    if (c->receiver != nullptr) c->receiver(&started.value, c->user);
}

void on_command_response(const clp_packet* response, void* context) {
    auto* c = static_cast<handler_context*>(context);
    c->status = response->status;
    if (response->status == CLP_ERROR_ENUM_NO_ERROR && c->receiver != nullptr) {
        c->receiver(&response->record.command_response, c->user);
    }
}

struct request_descriptor {
    uint32_t operation;
    uint32_t id;
    clp_response_handler_fn handler;
};

// Locks the command channel for the whole exchange and reports each failure under the operation's name.
clp_error_enum request(clp_client_t* client, const char* name, const request_descriptor& descriptor, clp_packet* packet,
                       handler_context* context) {
    sif_lock_guard lock(client->command_mutex);
    packet->operation = descriptor.operation;
    packet->id = descriptor.id;
    const clp_error_enum exchanged = clp_client_exchange(client, packet, descriptor.handler, context);
    if (exchanged != CLP_ERROR_ENUM_NO_ERROR) {
        return CLP_CLIENT_REPORT_IN(client, exchanged, name);
    }
    return CLP_CLIENT_REPORT_IN(client, context->status, name);
}

// A command whose record is one id word and whose answer is its status.
clp_error_enum id_command(clp_client_t* client, const char* name, uint32_t command, uint32_t id) {
    clp_packet packet;
    (void)clp_packet_init(&packet);
    packet.record.command_request.stream = id; // every id member shares the first word
    handler_context context{CLP_ERROR_ENUM_NO_ERROR, 0, nullptr, nullptr};
    return request(client, name, {CLP_OPERATION_ENUM_COMMAND_REQUEST, command, &on_status_response}, &packet, &context);
}

} // namespace

clp_error_enum clp_client_stream_start(clp_client_t* client, uint32_t stream) {
    return id_command(client, __func__, CLP_COMMAND_ENUM_STREAM_START, stream);
}

clp_error_enum clp_client_stream_stop(clp_client_t* client, uint32_t stream) {
    return id_command(client, __func__, CLP_COMMAND_ENUM_STREAM_STOP, stream);
}

clp_error_enum clp_client_custom_stream_start(clp_client_t* client, uint32_t custom_stream) {
    return id_command(client, __func__, CLP_COMMAND_ENUM_CUSTOM_STREAM_START, custom_stream);
}

clp_error_enum clp_client_custom_stream_stop(clp_client_t* client, uint32_t custom_stream) {
    return id_command(client, __func__, CLP_COMMAND_ENUM_CUSTOM_STREAM_STOP, custom_stream);
}

clp_error_enum clp_client_compound_stream_start(clp_client_t* client, uint32_t compound_stream) {
    return id_command(client, __func__, CLP_COMMAND_ENUM_COMPOUND_STREAM_START, compound_stream);
}

clp_error_enum clp_client_compound_stream_stop(clp_client_t* client, uint32_t compound_stream) {
    return id_command(client, __func__, CLP_COMMAND_ENUM_COMPOUND_STREAM_STOP, compound_stream);
}

clp_error_enum clp_client_property_notification_stop(clp_client_t* client, uint32_t property) {
    return id_command(client, __func__, CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_STOP, property);
}

clp_error_enum clp_client_property_notification_start(clp_client_t* client, uint32_t property,
                                                      clp_client_receiver_fn receiver, void* user) {
    clp_packet packet;
    (void)clp_packet_init(&packet);
    packet.record.command_request.property = property;
    handler_context context{CLP_ERROR_ENUM_NO_ERROR, property, receiver, user};
    return request(client, __func__,
                   {CLP_OPERATION_ENUM_COMMAND_REQUEST, CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_START,
                    &on_notification_start_response},
                   &packet, &context);
}

clp_error_enum clp_client_property_get(clp_client_t* client, uint32_t property, clp_client_receiver_fn receiver,
                                       void* user) {
    if (receiver == nullptr) return CLP_ERROR_ENUM_INVALID_PARAMETER;
    clp_packet packet;
    (void)clp_packet_init(&packet);
    handler_context context{CLP_ERROR_ENUM_NO_ERROR, property, receiver, user};
    return request(client, __func__, {CLP_OPERATION_ENUM_PROPERTY_GET_REQUEST, property, &on_property_response},
                   &packet, &context);
}

clp_error_enum clp_client_property_set(clp_client_t* client, uint32_t property, const clp_property_value* value) {
    if (value == nullptr) return CLP_ERROR_ENUM_INVALID_PARAMETER;
    clp_packet packet;
    (void)clp_packet_init(&packet);
    std::memcpy(&packet.record.property, value, sizeof packet.record.property);
    handler_context context{CLP_ERROR_ENUM_NO_ERROR, property, nullptr, nullptr};
    return request(client, __func__, {CLP_OPERATION_ENUM_PROPERTY_SET_REQUEST, property, &on_status_response}, &packet,
                   &context);
}

clp_error_enum clp_client_property_enumerate(clp_client_t* client, uint32_t property, clp_client_receiver_fn receiver,
                                             void* user) {
    if (receiver == nullptr) return CLP_ERROR_ENUM_INTERNAL;
    if (property != CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY) return CLP_ERROR_ENUM_NOT_SUPPORTED;
    clp_packet packet;
    (void)clp_packet_init(&packet);
    handler_context context{CLP_ERROR_ENUM_NO_ERROR, property, receiver, user};
    return request(client, __func__,
                   {CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_REQUEST, property, &on_enumeration_response}, &packet,
                   &context);
}

clp_error_enum clp_client_command(clp_client_t* client, uint32_t command, const void* request_record,
                                  clp_client_receiver_fn receiver, void* user) {
    clp_packet packet;
    (void)clp_packet_init(&packet);
    if (request_record != nullptr) {
        std::memcpy(&packet.record.command_request, request_record, sizeof packet.record.command_request);
    }
    handler_context context{CLP_ERROR_ENUM_NO_ERROR, 0, receiver, user};
    return request(client, __func__, {CLP_OPERATION_ENUM_COMMAND_REQUEST, command, &on_command_response}, &packet,
                   &context);
}
