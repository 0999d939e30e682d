// The command step: each queued request is answered into a pool message and queued for the command sender;
// then the subscriptions and calibration of clients that left are ended.

#include "corlane_ipc_service/clis_log.h"
#include "corlane_ipc_service/device_context.h"
#include "corlane_ipc_service/device_traffic.h"
#include "legacy_ztp/platmod/platmod.h"

namespace {

// Takes over the message in either case: it is in the ring afterwards or back in the pool, so the
// caller must not use it again.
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

} // namespace

// Timesync requests are served first, after each answered command and after each departed client,
// so that they wait for one piece of work at most and not for the whole queue.
void device_process_commands(clis_device_t* device) {
    if (device == nullptr) {
        return;
    }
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
            // Returning, not breaking, also puts off the departed clients below until a later
            // step.
            return;
        }
        ring_buffer_entry_t entry{};
        // The ring may have been emptied since the count was read, for instance by device_reset,
        // so the unused response goes back.
        if (!ring_buffer_pop(&device->command_request_ring, &entry)) {
            device_return_message(device, response);
            break;
        }
        if (device_message_handler(entry.message, device, entry.handle, response)) {
            device_return_message(device, entry.message);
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
        // This queues the client's subscription handle in invalid_handle_ring, which the loop
        // below empties in this same step. Both messages go back only after the log line, because
        // returning the request zeroes the operation it prints.
        device_unsubscribe_all(device, server_destroy_handle(device->server, entry.handle, SERVER_CHANNEL_COMMAND));
        device_return_message(device, response);
        device_return_message(device, entry.message);
    }
    ring_buffer_entry_t gone{};
    while (ring_buffer_pop(&device->invalid_handle_ring, &gone)) {
        // The client's entries are copied out so that the lock is not held during the unsubscribe
        // calls. For handle 7 in a table of 7, 9, 7 the count becomes 2. The copy is as large as
        // the table, so it cannot overflow.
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
        bool owned_calibration = false;
        {
            sif_lock_guard guard(device->calibration_lock);
            // Only the client that started the calibration ends it by leaving; another client's
            // calibration goes on. The lock is released for the module call and taken again to
            // record the stop.
            owned_calibration = device->calibration_owner == gone.handle && device->calibration_started != 0;
        }
        if (owned_calibration) {
            (void)platmod_command_calibration_stop(module_of(device), handle_of(device));
            sif_lock_guard guard(device->calibration_lock);
            device->calibration_owner = clis_no_client;
            device->calibration_started = 0;
        }
        process_timesyncs(device);
    }
}
