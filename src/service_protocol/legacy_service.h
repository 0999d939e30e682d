#pragma once
// The client of the local services endpoint, which offers head pose, display information and device-list changes
// and takes stream-status reports and usage statistics. It speaks the service protocol over two channels of one
// URL: requests, each answered by a reply with the same request id, and notifications that the endpoint pushes.
//
// The client owns no thread; every operation runs on its caller's thread. It allocates through its owner's
// allocator and logs through the owner's structured sink under the source tag "legacy service"; the lines are
// the codec's and nothing more, since each caller logs the result it gets.

#include <atomic>
#include <cstdint>

#include "context/api.h"
#include "context/log_sink.h"
#include "service_protocol/onsp_context.h"
#include "service_protocol/onsp_message.h"
#include "sif/sif.h"
#include "transport/client.h"

// The endpoint every installation serves; a test gives a name of its own.
inline constexpr const char* legacy_service_default_url = "zorva-onsp://zirevidudovede";

enum legacy_service_result : uint32_t {
    LEGACY_SERVICE_OK = 0,
    // Connecting failed, or the display was not found.
    LEGACY_SERVICE_FAILURE = 1,
    // The request channel failed while sending or waiting, a reconnect failed, or the reply said so (status 3).
    LEGACY_SERVICE_CONNECTION_FAILED = 2,
    // The reply carried a request id that was never asked for.
    LEGACY_SERVICE_WRONG_REQUEST_ID = 3,
    // A message of a kind that the waiter or the notification handler does not take.
    LEGACY_SERVICE_WRONG_KIND = 4,
    // The capability is off, the endpoint sent its not-supported message, or the reply's status was 2 or 6.
    LEGACY_SERVICE_NOT_SUPPORTED = 5,
    // The reply bytes could not be decoded.
    LEGACY_SERVICE_INVALID_DATA = 6,
    // The request was not sent: it could not be built, or the channel refused it for another reason than a
    // broken connection; also a reply status of 1 or above 7.
    LEGACY_SERVICE_NOT_SENT = 7,
    LEGACY_SERVICE_ALREADY_STARTED = 8,   // reply status 4
    LEGACY_SERVICE_NOT_STARTED = 9,       // reply status 5
    LEGACY_SERVICE_OPERATION_FAILED = 10, // reply status 7
    // No reply within legacy_service_reply_timeout_us.
    LEGACY_SERVICE_TIMED_OUT = 11,
    // The system-interface context, a mutex, or memory from the owner's allocator was not obtained.
    LEGACY_SERVICE_RESOURCES = 12,
};

// The code's name, or "Undefined legacy service error (0x...)." in the calling thread's buffer for a code not
// listed.
[[nodiscard]] const char* legacy_service_result_name(uint32_t code);

// What the endpoint said it offers at initialize, by the index the client's callers use.
enum legacy_service_capability : uint32_t {
    LEGACY_SERVICE_CAPABILITY_HEAD_POSE = 0,
    LEGACY_SERVICE_CAPABILITY_DISPLAY_INFO = 1,
    LEGACY_SERVICE_CAPABILITY_STREAM_STATUS = 2,
    LEGACY_SERVICE_CAPABILITY_STATISTICS = 6,
};
// Indexes 3, 4, 5 and 7 are kept as the endpoint sent them; nothing here gives them a meaning.
inline constexpr uint32_t legacy_service_capability_count = 8;

inline constexpr uint64_t legacy_service_reply_timeout_us = 3000000;
inline constexpr uint64_t legacy_service_wait_slice_us = 50000;
inline constexpr uint64_t legacy_service_connect_timeout_us = 1000000;
inline constexpr int64_t legacy_service_send_timeout_us = 20000;

// The display adapter that drives the endpoint's monitor, and the reply's two values as they came.
inline constexpr uint32_t legacy_service_adapter_name_bytes = 64;
struct legacy_service_display_info {
    char adapter_name[legacy_service_adapter_name_bytes];
    uint32_t value_2;
    uint32_t value_3;
};

struct legacy_service_device_change {
    uint64_t value;
    char name[256];
    uint32_t change; // 0, 1 or 2
    uint32_t state;  // an onsp device state, 0 to 7
};

// Both run on the polling thread with the notification mutex held, so they must not wait for a thread that polls.
// The records are valid during the call only.
using legacy_service_headpose_fn = void (*)(void* user, const onsp_head_pose* head_pose);
using legacy_service_device_change_fn = void (*)(void* user, const legacy_service_device_change* change);

inline constexpr uint64_t legacy_service_protocol_memory_bytes = 512;
static_assert(onsp_context_size <= legacy_service_protocol_memory_bytes);
inline constexpr uint64_t legacy_service_sif_memory_bytes =
    sif_context_size(2, 0, 0) <= 664 ? 664 : sif_context_size(2, 0, 0);

struct legacy_service_t {
    zorva_api_t* owner;      // its allocator and log callback serve the client; it is the sink's user
    const char* client_name; // sent at initialize; the caller keeps it for the client's life
    const char* url;         // the endpoint; the caller keeps it for the client's life

    // The request side: touched only under request_mutex, or in create and destroy.
    onsp_context* requests;
    alignas(8) unsigned char request_protocol_memory[legacy_service_protocol_memory_bytes];
    // The notification side: touched only under notification_mutex, or in create and destroy.
    onsp_context* notifications;
    alignas(8) unsigned char notification_protocol_memory[legacy_service_protocol_memory_bytes];

    log_sink sink;
    custom_alloc alloc; // trampolines into the owner's allocator

    sif_context* sif;
    alignas(8) unsigned char sif_memory[legacy_service_sif_memory_bytes];
    sif_mutex* request_mutex;      // guards requests, request_channel, request_counter, the marks
    sif_mutex* notification_mutex; // guards notifications, notification_channel, the two notification marks
    uint32_t request_counter;      // the last request id used

    transport_t* request_channel;
    alignas(8) unsigned char request_channel_memory[transport_memory_given];
    transport_t* notification_channel;
    alignas(8) unsigned char notification_channel_memory[transport_memory_given];

    // Replaced by every connect, under request_mutex once the client is shared, and read without it by
    // legacy_service_has_capability: each flag is written and read whole (legacy_service_capability_flag).
    uint8_t capabilities[legacy_service_capability_count];
    uint8_t headpose_started;
    uint8_t device_list_watch_started;
    uint8_t notification_wait_held;
    // A wait released the channel having found nothing on it: the next poll need not look.
    uint8_t notification_seen_quiet;

    legacy_service_headpose_fn on_head_pose;
    legacy_service_device_change_fn on_device_change;
};

struct legacy_service_params {
    zorva_api_t* owner;
    const char* client_name;
    const char* url;                                  // NULL for legacy_service_default_url
    legacy_service_headpose_fn on_head_pose;          // may be NULL
    legacy_service_device_change_fn on_device_change; // may be NULL
};

// Fills the client (in memory of the caller's that need not be zeroed), takes its locks and connects. 0; 1 for
// a NULL client, parameters, owner or client name; 2 when connecting failed; 12 when its locks or memory were
// not obtained. On failure everything taken is released again. Blocks for as long as connecting takes.
[[nodiscard]] legacy_service_result legacy_service_create(legacy_service_t* s, const legacy_service_params* params);

// Starts both channels afresh (closing what is open, with new protocol contexts, so that no partial frame
// survives), introduces the client and takes the capabilities from the reply. 0, or 1 for any failure; channels
// opened before a failing step stay open until the next connect or destroy. Only while no other thread uses the
// client, or with both mutexes held.
[[nodiscard]] legacy_service_result legacy_service_connect(legacy_service_t* s);

// With both mutexes held: closes both channels, connects again and restarts head pose and the device-list watch
// where they had been started. 0, or 2 for any failure.
[[nodiscard]] legacy_service_result legacy_service_reconnect(legacy_service_t* s);

// Releases everything the client holds, a wait handle this thread still holds included; safe on a client that
// failed to be created and on a destroyed one. While no other thread uses the client.
void legacy_service_destroy(legacy_service_t* s);

// Requests. Each takes the request mutex, answers 5 without sending when its capability is off, sends, and
// waits up to 3 s for the reply, skipping late replies to earlier requests.
[[nodiscard]] legacy_service_result legacy_service_headpose_start(legacy_service_t* s);
[[nodiscard]] legacy_service_result legacy_service_headpose_stop(legacy_service_t* s);
// `out` is written only on success.
[[nodiscard]] legacy_service_result legacy_service_get_display_info(legacy_service_t* s,
                                                                    legacy_service_display_info* out);
// Streams (onsp_stream_id values) that began and that ended being used.
[[nodiscard]] legacy_service_result legacy_service_notify_stream_status(legacy_service_t* s, const uint32_t* added,
                                                                        int32_t added_count, const uint32_t* removed,
                                                                        int32_t removed_count);
[[nodiscard]] legacy_service_result legacy_service_send_statistics(legacy_service_t* s, const char* key,
                                                                   const char* value);

// Without the mutex and without a capability check, for reconnects and for callers that hold the request mutex.
[[nodiscard]] legacy_service_result legacy_service_request_headpose_start(legacy_service_t* s);
[[nodiscard]] legacy_service_result legacy_service_request_device_list_changes_start(legacy_service_t* s);

// Hands what the notification channel holds to the callbacks, with `user`; never waits. 0 also when another
// thread holds the notification mutex (nothing is read then); 2 when the channel failed or a frame was invalid;
// 4 or 5 when a message of another kind, or the not-supported message, arrived (the others are still handled);
// 12 when memory for a message was not obtained. A frame cut between reads completes at a later poll.
[[nodiscard]] legacy_service_result legacy_service_poll(legacy_service_t* s, void* user);

// Holds the notification mutex, if no other thread does, and gives the channel's waitable; NULL, with nothing
// held, when another thread holds it or there is no channel. While held, polls on other threads read nothing. Released,
// on the same thread, by legacy_service_release_wait_handle; a release on a thread that holds nothing does nothing.
// A holder whose wait found nothing on the channel says `quiet`, and the next poll reads nothing: what arrives later
// keeps the channel ready for the next wait.
[[nodiscard]] transport_waitable* legacy_service_acquire_wait_handle(legacy_service_t* s);
void legacy_service_release_wait_handle(legacy_service_t* s, bool quiet = false);

// The capability flag at `index`, 0 outside 0 to 7. Needs no lock: a reconnect on another thread may be
// replacing the flags meanwhile.
[[nodiscard]] uint8_t legacy_service_has_capability(const legacy_service_t* s, int32_t index);

// One capability flag as a whole, for reading and writing it beside a reader that takes no lock.
[[nodiscard]] inline std::atomic_ref<uint8_t> legacy_service_capability_flag(uint8_t& flag) {
    return std::atomic_ref<uint8_t>(flag);
}
