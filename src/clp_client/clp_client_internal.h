#pragma once
// What the client's files share: the report rule, the connection routine, the command channel's exchange and the
// giving back of embedded records.

#include <cstddef>
#include <cstdint>

#include "clp_client/clp_client.h"
#include "corlane_protocol/clp_log.h"

// Logs a non-zero code as "NAME (%08x)" with the tag "CLP" and returns it unchanged; 0 passes silently. A status
// word from the wire is taken as it came.
clp_error_enum clp_client_report(const log_sink& sink, uint32_t code, const clp_log_site& site);
#define CLP_CLIENT_REPORT(client, code) clp_client_report((client)->log, (code), CLP_LOG_SITE(__func__))
#define CLP_CLIENT_REPORT_IN(client, code, scope) clp_client_report((client)->log, (code), CLP_LOG_SITE(scope))

inline constexpr uint64_t clp_client_channel_connect_timeout_us = 1000000;
inline constexpr uint64_t clp_client_send_timeout_us = 1000000;

// Opens the command and subscription channels and runs the CONNECT exchange. Takes no lock: the caller holds the
// client alone (creation) or holds every channel mutex (reconnection).
[[nodiscard]] clp_error_enum clp_client_connect(clp_client_t* client, clp_client_connected_fn on_connected, void* user);

// The executable's directory without drive and its name without extension, in UTF-16LE without terminators,
// with their lengths in bytes. False when the path cannot be had or a part does not fit 256 units.
inline constexpr std::size_t clp_client_executable_units = 256;
[[nodiscard]] bool clp_client_executable_name(uint16_t (&directory)[clp_client_executable_units],
                                              uint32_t* directory_bytes, uint16_t (&name)[clp_client_executable_units],
                                              uint32_t* name_bytes);
// The same for a given UTF-8 path; the split alone, for the tests.
[[nodiscard]] bool clp_client_split_path(const char* path, std::size_t length,
                                         uint16_t (&directory)[clp_client_executable_units], uint32_t* directory_bytes,
                                         uint16_t (&name)[clp_client_executable_units], uint32_t* name_bytes);

// Transaction ids wrap; an id a little behind the awaited one belongs to a request that gave up waiting, whose
// answer is skipped rather than taken for the awaited one's.
[[nodiscard]] inline bool clp_client_is_earlier(uint32_t id, uint32_t awaited) {
    return static_cast<int32_t>(awaited - id) > 0;
}

// Reads the response to `request`, whose transaction id is the client's current one, and hands it to `handler`.
using clp_response_handler_fn = void (*)(const clp_packet* response, void* handler_context);

// One whole exchange on the command channel: numbers the request, sends it and awaits its response. The caller
// holds command_mutex.
[[nodiscard]] clp_error_enum clp_client_exchange(clp_client_t* client, clp_packet* request,
                                                 clp_response_handler_fn handler, void* handler_context);

// In embedded mode, takes every record that lies complete in a channel now and gives it back unread. Used before
// a channel is closed, so that the service's pool gets back all it lent.
void clp_client_drain_command(clp_client_t* client);
void clp_client_drain_subscription(clp_client_t* client);

// Stores a chunk of a serialized channel. When it cannot be stored, the frame being gathered is lost, so the
// stored bytes go and the channel is marked broken: nothing more is stored until reconnection clears the mark,
// and later bytes are never read as if they followed the lost ones. False while the channel is broken.
[[nodiscard]] bool clp_client_store_chunk(clp_accumulator* accumulator, uint8_t* broken, const void* data,
                                          std::size_t size);

// Gathers bytes into a channel's partial record; true with `out` once 24 bytes are there. Advances `data`.
[[nodiscard]] bool clp_client_gather_record(embedded_message_t* partial, uint64_t* partial_size, const uint8_t** data,
                                            std::size_t* size, embedded_message_t* out);

// Gives a received embedded record back, when it has a release.
inline void clp_client_release_record(const embedded_message_t& record) {
    if (record.release != nullptr) record.release(record.message, record.context);
}

// Closes both channels that connecting opens; `forget_command` also forgets the command transport.
void clp_client_close_channels(clp_client_t* client, bool forget_command);

// Closes and forgets the timesync channel when it is open, and clears its bytes.
void clp_client_disconnect_timesync(clp_client_t* client);
