// Reconnection, which replaces every channel after the service was lost. It holds all three channel locks, so
// nothing else runs on the client meanwhile.

#include "clp_client/clp_client_internal.h"
#include "corlane_protocol/clp_accumulator.h"

clp_error_enum clp_client_reconnect(clp_client_t* client, clp_client_connected_fn on_connected, void* user) {
    sif_lock_guard command(client->command_mutex);
    sif_lock_guard subscription(client->subscription_mutex);
    sif_lock_guard timesync(client->timesync_mutex);
    (void)clp_accumulator_clear(&client->command_accumulator);
    (void)clp_accumulator_clear(&client->subscription_accumulator);
    client->command_broken = 0;
    client->subscription_broken = 0;
    clp_client_close_channels(client, true);
    client->subscription_transport = nullptr;
    clp_client_disconnect_timesync(client);
    if (clp_client_connect(client, on_connected, user) != CLP_ERROR_ENUM_NO_ERROR) {
        // Neither channel works now; processing and waits must see that rather than a closed transport.
        clp_client_close_channels(client, true);
        client->subscription_transport = nullptr;
        return CLP_CLIENT_REPORT(client, CLP_ERROR_ENUM_CONNECTION_FAILED);
    }
    return CLP_ERROR_ENUM_NO_ERROR;
}
