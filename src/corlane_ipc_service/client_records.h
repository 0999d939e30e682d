#pragma once
// What the service knows of each connected client, one record per channel. Records are reached only through
// their handles (handle_manager.h), so only one thread works on a record at a time.

#include <zorva/zorva.h>

#include <cstdint>

#include "context/log_sink.h"
#include "corlane_protocol/clp_accumulator.h"

struct server_t;

inline constexpr uint64_t client_image_name_bytes = 512;

struct command_client_t {
    int32_t client_id;
    uint8_t handshake_finalized; // set by the connect command once the pair is made
    uint32_t process_id;         // the pipe's peer; the connect command replaces it with the announced one
    char process_image_name[client_image_name_bytes];
    uint64_t process_image_name_length;
    clp_accumulator accumulator; // standalone mode: the channel's bytes until a whole frame is present
    log_sink accumulator_sink;
    int32_t field_of_use;                // 0 none, 1 interactive, 2 analytical
    uint64_t paired_subscription_handle; // clis_no_client until paired
};

struct subscription_client_t {
    int32_t client_id;
    uint64_t paired_command_handle; // clis_no_client until paired
};

struct timesync_client_t {
    int32_t client_id;
    clp_accumulator accumulator;
    log_sink accumulator_sink;
};

// CLIS_ERROR_* results; a failure leaves *out NULL (from the allocation on) and nothing allocated.
[[nodiscard]] uint32_t command_client_create(server_t* server, int32_t client_id, uint32_t process_id,
                                             command_client_t** out);
void command_client_destroy(server_t* server, command_client_t* client);
[[nodiscard]] uint32_t subscription_client_create(server_t* server, int32_t client_id, subscription_client_t** out);
void subscription_client_destroy(server_t* server, subscription_client_t* client);
[[nodiscard]] uint32_t timesync_client_create(server_t* server, int32_t client_id, timesync_client_t** out);
void timesync_client_destroy(server_t* server, timesync_client_t* client);

// The executable's file name without directory and extension; empty (0) when the process cannot be read or
// the buffer holds fewer than 260 bytes.
[[nodiscard]] uint64_t client_process_image_name(uint32_t process_id, char* buffer, uint64_t size);
