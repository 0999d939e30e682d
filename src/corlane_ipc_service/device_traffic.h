#pragma once
// A device's traffic: bytes from the clients become queued requests (device_intake.cpp), the command step
// answers them (device_command_step.cpp), and the senders write responses and packages back
// (device_senders.cpp); the transport's client events (device_client_events.cpp) and the handshake answers
// (device_handshake.cpp) lead into them. Embedded, requests and replies travel as embedded_message_t records
// that point at packets in this process; standalone, as serialized frames. Timesync is serialized in both.

#include <cstdint>

#include "corlane_ipc_service/device.h"
#include "transport/server.h"

void device_deserialize_incoming_data_command(clis_device_t* device, int32_t client_id, const uint8_t* data,
                                              uint64_t size);
void device_deserialize_incoming_data_timesync(clis_device_t* device, int32_t client_id, const uint8_t* data,
                                               uint64_t size);
void device_process_commands(clis_device_t* device);
void device_serialize_and_send_command_responses(clis_device_t* device);
void device_serialize_and_send_timesync_responses(clis_device_t* device);
// Runs until the subscription ring is empty; one package sender at a time per device.
void device_serialize_and_send_subscriptions(clis_device_t* device);
void release_embedded_message(clp_packet* message, void* context);
void device_unsubscribe_all(clis_device_t* device, uint64_t subscription_handle);
void device_disconnect_command_client(clis_device_t* device, uint64_t command_handle);
void device_drop_timesync_client(clis_device_t* device, uint64_t handle);
[[nodiscard]] bool device_client_connected(clis_device_t* device, uint32_t channel, int32_t client_id,
                                           uint32_t process_id);
[[nodiscard]] uint64_t device_client_disconnected(clis_device_t* device, uint32_t channel, int32_t client_id);
// Queues a package for the subscribers and wakes the package sender; a full ring drops its oldest. False when
// the package could not be queued: it is still the caller's, to report and return.
[[nodiscard]] bool device_queue_package(clis_device_t* device, clp_packet* package);

// The transport event handlers of the three channels; `user` is the device.
bool on_command_transport_event(const transport_server_event* event, transport_handshake_reply* reply, void* user);
bool on_subscription_transport_event(const transport_server_event* event, transport_handshake_reply* reply, void* user);
bool on_timesync_transport_event(const transport_server_event* event, transport_handshake_reply* reply, void* user);
// Answers one field of a client's handshake on the channel; false for a field the command channel does not know.
[[nodiscard]] bool device_answer_handshake(clis_device_t* device, uint32_t channel, const transport_server_event* event,
                                           transport_handshake_reply* reply);

// The message handler and the timesync step (device_handler.cpp).
[[nodiscard]] bool device_message_handler(const clp_packet* request, clis_device_t* device, uint64_t handle,
                                          clp_packet* response);
void process_timesyncs(clis_device_t* device);
void set_client_field_of_use(clis_device_t* device, uint64_t command_handle, uint32_t field_of_use);
void field_of_use_callback(clis_device_t* device, uint32_t field_of_use);
[[nodiscard]] uint32_t platmod_to_clp_error(uint32_t result);

// The subscription table (device_subscriptions.cpp).
[[nodiscard]] uint32_t clis_device_subscribe(clis_device_t* device, uint64_t handle, uint32_t kind, uint32_t id);
[[nodiscard]] uint32_t clis_device_unsubscribe(clis_device_t* device, uint64_t handle, uint32_t kind, uint32_t id);
