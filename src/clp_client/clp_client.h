#pragma once
// The device core's way to a corlane service: three channels to one service, opened through the transport.
// The command channel carries requests and their responses, one in flight at a time; the subscription channel
// the packages the service pushes, read only when the device core asks; the timesync channel the clock
// exchanges, opened on first use. In embedded mode (a URL beginning "clp-embedded://") requests, responses and
// packages travel as embedded_message_t records between client and in-process service; the timesync channel
// carries serialized frames in every mode.
//
// Every result is a clp_error_enum code. Each failure is logged once where it is found, through the caller's
// sink with the source tag "clp-client", and again by every client function that passes it on.

#include <zorva/zorva.h>

#include <cstdint>

#include "clp_client/clp_embedded.h"
#include "context/log_sink.h"
#include "corlane_protocol/clp_accumulator.h"
#include "corlane_protocol/clp_enums.h"
#include "corlane_protocol/clp_packet.h"
#include "sif/sif.h"
#include "transport/client.h"

// Receivers of what the subscription channel brings; each record is valid only during the call.
using clp_client_stream_fn = void (*)(uint32_t stream, const void* record, void* user);
using clp_client_compound_stream_fn = void (*)(uint32_t compound_stream, const void* record, void* user);
// `notification` addresses a clp_packet's `id`: the property id, a word notifications leave unused, then the
// clp_property_value.
using clp_client_notification_fn = void (*)(const void* notification, void* user);
// The caller's receiver of a get, enumerate, command or notification-start result, valid during the call. It
// may make further requests on the same client from the same thread; what it was handed stays intact.
using clp_client_receiver_fn = void (*)(const void* record, void* user);

struct clp_client_t;
// Called once for every CONNECT exchange that succeeds, before the creating or reconnecting call returns.
using clp_client_connected_fn = void (*)(clp_client_t* client, const clp_connect_response* response, void* user);

inline constexpr uint32_t clp_client_url_bytes = 256;
inline constexpr uint32_t clp_client_handshake_url_bytes = 128;
inline constexpr uint64_t clp_client_response_timeout_us = 30000000;

struct clp_client_config_t {
    char url[clp_client_url_bytes]; // NUL-terminated
    uint32_t client_version[4];     // sent in CONNECT
    // Run between the slices of every wait: connecting, awaiting a response or a timesync reply. In embedded mode
    // it is the in-process service's pump, which is what lets the service answer while the client waits.
    transport_idle_fn idle_fn;
    void* idle_user;
    clp_client_stream_fn stream_fn;
    void* stream_user;
    clp_client_compound_stream_fn compound_stream_fn;
    void* compound_stream_user;
    clp_client_notification_fn notification_fn;
    void* notification_user;
    uint32_t field_of_use; // 0, 1 or 2; sent in CONNECT
    // How long a request waits for its response; 0 means clp_client_response_timeout_us.
    uint64_t response_timeout_us;
};

inline constexpr uint64_t clp_client_send_inline_bytes = 4096;
inline constexpr uint64_t clp_client_sif_storage_bytes = 800;
static_assert(sif_context_size(3, 0, 0) <= clp_client_sif_storage_bytes);

// Lives in caller memory; create it in place and never copy it.
struct clp_client_t {
    clp_client_config_t config;
    clp_accumulator command_accumulator;
    clp_accumulator subscription_accumulator;
    clp_accumulator timesync_accumulator;
    char timesync_url[clp_client_handshake_url_bytes];
    uint8_t embedded;
    // Requests in progress on the thread that holds command_mutex: above 1 while a receiver makes a request of
    // its own, whose frames must not disturb the bytes the outer response still points into. Each level holds
    // two packets on the stack, so the count stays far below its limit.
    uint8_t command_depth;
    // Set when received bytes could not be stored: what follows on that channel continues a frame that is gone,
    // so nothing more is read from it until reconnection.
    uint8_t command_broken;
    uint8_t subscription_broken;
    // An embedded record being gathered from a channel, and how many of its 24 bytes have come.
    embedded_message_t subscription_partial;
    uint64_t subscription_partial_size;
    embedded_message_t command_partial;
    uint64_t command_partial_size;
    log_sink log; // the caller's, with the source tag "clp-client"
    custom_alloc alloc;
    // Requests are serialized here; the buffer starts inline and doubles when a request does not fit. A grown
    // buffer is kept until the client connects again or is destroyed.
    uint8_t send_inline[clp_client_send_inline_bytes];
    uint8_t* send_buffer;
    uint64_t send_capacity;
    alignas(8) uint8_t sif_storage[clp_client_sif_storage_bytes];
    sif_context* sif;
    // Requests hold command_mutex for their whole exchange; subscription processing and a borrowed waitable hold
    // subscription_mutex, taken only by trying; a timesync exchange holds timesync_mutex. Only reconnection holds
    // more than one, taken in this order.
    sif_mutex* command_mutex;
    sif_mutex* subscription_mutex;
    sif_mutex* timesync_mutex;
    uint32_t timesync_transaction_id; // guarded by timesync_mutex; only ever increases
    transport_t* timesync_transport;  // NULL while the channel is not connected
    alignas(8) uint8_t timesync_storage[transport_memory_given];
    uint32_t command_transaction_id; // guarded by command_mutex; back to 0 whenever connecting fails
    transport_t* command_transport;
    alignas(8) uint8_t command_storage[transport_memory_given];
    transport_t* subscription_transport;
    alignas(8) uint8_t subscription_storage[transport_memory_given];
};

// The customary figure, which the client fits on both platforms; the device core gives 32768.
inline constexpr uint64_t clp_client_memory_min = 32112;
inline constexpr uint64_t clp_client_memory_given = 32768;
inline constexpr uint64_t clp_client_memory_bytes =
    sizeof(clp_client_t) <= clp_client_memory_min ? clp_client_memory_min : sizeof(clp_client_t);
static_assert(clp_client_memory_bytes <= clp_client_memory_given, "a client fits the memory the device core gives");

// Builds the client in `memory` (8-aligned, at least clp_client_memory_bytes) and connects its command and
// subscription channels, waiting up to 1 s for each and up to the response timeout for the CONNECT answer.
// Blocks. NO_ERROR with the client (the start of `memory`) stored through `out`; INVALID_PARAMETER, silently and
// with the memory untouched, for NULL arguments or too little or misaligned memory; INTERNAL when a lock or
// buffer cannot be made; CONNECTION_FAILED when connecting fails for any reason. On failure nothing stays open
// and `out` is not written.
[[nodiscard]] clp_error_enum clp_client_create(clp_client_t** out, void* memory, uint64_t memory_size,
                                               const clp_client_config_t* config, const log_sink* log,
                                               const custom_alloc* alloc, clp_client_connected_fn on_connected,
                                               void* user);

// Closes every channel, gives back every embedded record still waiting in them, and frees what the client holds.
// The memory stays the caller's. Nothing else may use the client meanwhile. Always NO_ERROR.
clp_error_enum clp_client_destroy(clp_client_t* client);

// Lends the subscription channel's waitable for a wait on several devices, holding subscription_mutex until
// clp_client_release_waitable. NULL, holding nothing, when another thread holds the mutex or the channel is
// missing after a failed reconnection.
[[nodiscard]] transport_waitable* clp_client_acquire_waitable(clp_client_t* client);
void clp_client_release_waitable(clp_client_t* client);

// Requests. Each blocks until its response arrives (the response timeout; the idle function runs every 50 ms),
// holding command_mutex, and returns the service's status; CONNECTION_FAILED when the channel is closed, the
// wait fails or the response does not come in time; INTERNAL for an undecodable response, a response to another
// request, or a successful response of another operation or id. Answers to earlier requests that timed out are
// skipped (in embedded mode given back).
[[nodiscard]] clp_error_enum clp_client_stream_start(clp_client_t* client, uint32_t stream);
[[nodiscard]] clp_error_enum clp_client_stream_stop(clp_client_t* client, uint32_t stream);
[[nodiscard]] clp_error_enum clp_client_custom_stream_start(clp_client_t* client, uint32_t custom_stream);
[[nodiscard]] clp_error_enum clp_client_custom_stream_stop(clp_client_t* client, uint32_t custom_stream);
[[nodiscard]] clp_error_enum clp_client_compound_stream_start(clp_client_t* client, uint32_t compound_stream);
[[nodiscard]] clp_error_enum clp_client_compound_stream_stop(clp_client_t* client, uint32_t compound_stream);
// `receiver`, which may be NULL, gets the property's current value (a clp_property_value).
[[nodiscard]] clp_error_enum clp_client_property_notification_start(clp_client_t* client, uint32_t property,
                                                                    clp_client_receiver_fn receiver, void* user);
[[nodiscard]] clp_error_enum clp_client_property_notification_stop(clp_client_t* client, uint32_t property);
// `receiver` gets the clp_property_value. INVALID_PARAMETER, silently, for a NULL receiver.
[[nodiscard]] clp_error_enum clp_client_property_get(clp_client_t* client, uint32_t property,
                                                     clp_client_receiver_fn receiver, void* user);
// INVALID_PARAMETER, silently, for a NULL value.
[[nodiscard]] clp_error_enum clp_client_property_set(clp_client_t* client, uint32_t property,
                                                     const clp_property_value* value);
// `receiver` gets each enumerated value (4 bytes) in order. Only ADVANCED_GAZE_OUTPUT_FREQUENCY is enumerable:
// NOT_SUPPORTED for others and INTERNAL for a NULL receiver, both silently and before anything is sent.
[[nodiscard]] clp_error_enum clp_client_property_enumerate(clp_client_t* client, uint32_t property,
                                                           clp_client_receiver_fn receiver, void* user);
// Sends `request` (a clp_command_request; NULL sends an all-zero record). `receiver`, which may be NULL, gets the
// clp_command_response of a successful answer.
[[nodiscard]] clp_error_enum clp_client_command(clp_client_t* client, uint32_t command, const void* request,
                                                clp_client_receiver_fn receiver, void* user);

// Hands everything the subscription channel holds now to the configured callbacks, in order, on this thread;
// never waits. NO_ERROR, reading nothing, when another thread processes or has borrowed the waitable;
// CONNECTION_FAILED when the channel is closed or broken, or holds bytes that cannot be decoded (until
// reconnection). The callbacks must not process subscriptions or borrow the waitable of the same client.
[[nodiscard]] clp_error_enum clp_client_process_subscriptions(clp_client_t* client);

// One clock exchange: both times on the client's clock (sif_clock_us), the tracker's from its reply.
struct clp_timesync_result {
    int64_t request_time_us;
    int64_t response_time_us;
    int64_t tracker_time_us;
};

// Opens the timesync channel when it is not (100 ms), sends one TIMESYNC request and waits up to 1 s for its
// reply. Blocks, holding only timesync_mutex. NO_ERROR with `out` filled; OPERATION_FAILED for everything that
// concerns the channel or the reply; INTERNAL when the request cannot be serialized.
[[nodiscard]] clp_error_enum clp_client_timesync(clp_client_t* client, clp_timesync_result* out);

// Replaces every channel after the service was lost: waits for running requests, processing and exchanges,
// gives back what lies unread, and connects again, calling `on_connected` on success. NO_ERROR or
// CONNECTION_FAILED; after a failure requests and processing fail with CONNECTION_FAILED until a reconnection
// succeeds. The device core restarts its subscriptions itself.
[[nodiscard]] clp_error_enum clp_client_reconnect(clp_client_t* client, clp_client_connected_fn on_connected,
                                                  void* user);

// What the command channel's handshake tells: where the other two channels are served. A text that does not fit
// its field is not copied and marks the block overlong, which connecting refuses.
struct clp_handshake_urls {
    char subscription[clp_client_handshake_url_bytes];
    char timesync[clp_client_handshake_url_bytes];
    uint8_t overlong;
};

// The command channel's handshake function; `urls` is a zeroed clp_handshake_urls. Texts only; NULL or a count
// below 1 does nothing.
void handshake_store_urls(const transport_handshake_entry* entries, int count, void* urls);
