// The handshake answers: the number a client is known by and, on the command channel, the URLs of the other two.

#include "corlane_ipc_service/clis_log.h"
#include "corlane_ipc_service/device_traffic.h"

bool device_answer_handshake(clis_device_t* device, uint32_t channel, const transport_server_event* event,
                             transport_handshake_reply* reply) {
    const transport_server_handshake_request& request = event->request;
    if (reply == nullptr) {
        return false;
    }
    switch (request.field) {
    case TRANSPORT_HANDSHAKE_FIELD_NUMBER:
        if (channel != SERVER_CHANNEL_TIMESYNC) {
            reply->number = request.client;
        }
        return true;
    case TRANSPORT_HANDSHAKE_FIELD_FIRST_TEXT:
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
