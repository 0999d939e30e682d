// Connecting: the message reader, the main connection, the hello, the realm the tracker may announce, and the
// caller's on-connected callback, all under the client's lock.
#include <cstring>

#include "context/tls_slot.h"
#include "legacy_ztp/tracker/tracker_engine.h"
#include "legacy_ztp/tracker/tracker_log.h"
#include "legacy_ztp/wire/md5.h"

namespace {

constexpr uint64_t connect_timeout_us = 100000;

constexpr tracker_request_spec hello{
    .name = "connect", .request = &ztp_request_hello, .param_count = 1, .types = {ZTP_VALUE_U32}};
constexpr tracker_request_spec realm_state{.name = "connect",
                                           .request = &ztp_request_get_realm_state,
                                           .param_count = 3,
                                           .types = {ZTP_VALUE_U32, ZTP_VALUE_U32, ZTP_VALUE_U32}};
constexpr tracker_request_spec open_realm{.name = "tracker_open_realm",
                                          .request = &ztp_request_open_realm,
                                          .param_count = 3,
                                          .types = {ZTP_VALUE_U32, ZTP_VALUE_U32, ZTP_VALUE_BLOB}};
// Its answer must carry no parameters.
constexpr tracker_request_spec realm_response{
    .name = "tracker_open_realm", .request = &ztp_request_realm_response, .param_count = 0};

// Every failure of connect closes what it opened, reporting a failing close too.
tracker_error connect_failed(tracker_t* tracker, tracker_error code, int line) {
    const tracker_error closed = tracker_disconnect(tracker);
    if (closed != TRACKER_ERROR_NO_ERROR) TRACKER_FAIL(tracker, closed, "connect");
    return static_cast<tracker_error>(tracker_log_error(&tracker->log, code, __FILE__, "connect", line));
}

void open_announced_realm(tracker_t* tracker, uint32_t realm_id) {
    // The build refuses a malformed key, so only its absence is left to tell.
    const char* key = tracker->params.realm_key;
    if (key[0] == '\0') {
        log_tags tags{};
        log_tags_create(&tags, 0, "tracker", nullptr);
        tracker_log(&tracker->log, LOG_LEVEL_WARNING, &tags, nullptr, nullptr, "connect", __LINE__,
                    "The tracker announces realm %u, but no realm key is configured; it stays closed", realm_id);
        return;
    }
    // A failed opening has disconnected the client; the on-connected callback then meets that.
    (void)tracker_open_realm(tracker, realm_id, key, static_cast<int32_t>(tracker_realm_key_bytes));
}

tracker_error realm_failed(tracker_t* tracker, tracker_error code, int line) {
    const tracker_error closed = tracker_disconnect(tracker);
    if (closed != TRACKER_ERROR_NO_ERROR) TRACKER_FAIL(tracker, closed, "tracker_open_realm");
    return static_cast<tracker_error>(tracker_log_error(&tracker->log, code, __FILE__, "tracker_open_realm", line));
}

} // namespace

tracker_error tracker_connect(tracker_t* tracker, tracker_on_connected_fn on_connected, void* user) {
    const custom_alloc hooks{tracker, &ztp_reader_alloc_hook, &ztp_reader_free_hook};
    if (ztp_message_reader_init(tracker->message_reader, &hooks, {&tracker_ztp_log_hook, tracker}) != ZTP_PARSE_OK) {
        return connect_failed(tracker, TRACKER_ERROR_INTERNAL, __LINE__);
    }
    tracker->reader = &tracker->message_reader;
    if (transport_connect(&tracker->connection, tracker->params.url, TRANSPORT_CHANNEL_TRACKER_MAIN, connect_timeout_us,
                          nullptr, nullptr, nullptr, nullptr, tracker->connection_memory,
                          sizeof tracker->connection_memory, &tracker->log) != TRANSPORT_ERROR_NO_ERROR) {
        return connect_failed(tracker, TRACKER_ERROR_CONNECTION_FAILED, __LINE__);
    }

    ztp_message response{};
    tracker_error step = tracker_exchange_locked(tracker, hello, {}, &response);
    if (step != TRACKER_ERROR_NO_ERROR) return connect_failed(tracker, step, __LINE__);
    // Kept as answered, also a version that was not offered.
    tracker->protocol_version.store(response.params[0].value.u32);

    step = tracker_exchange_locked(tracker, realm_state, {}, &response);
    if (step != TRACKER_ERROR_NO_ERROR) return connect_failed(tracker, step, __LINE__);
    const bool announced = response.params[0].value.u32 != 0;
    const uint32_t realm_id = response.params[1].value.u32;
    const bool open = response.params[2].value.u32 != 0;
    if (announced && !open) open_announced_realm(tracker, realm_id);

    if (on_connected == nullptr) return TRACKER_ERROR_NO_ERROR;
    if (!tls_slot_set(tracker->tls_index, tracker)) return connect_failed(tracker, TRACKER_ERROR_INTERNAL, __LINE__);
    const int accepted = on_connected(tracker, user);
    const bool cleared = tls_slot_set(tracker->tls_index, nullptr);
    if (accepted != 0) {
        if (!cleared) TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, "connect");
        return connect_failed(tracker, static_cast<tracker_error>(accepted), __LINE__);
    }
    if (!cleared) return connect_failed(tracker, TRACKER_ERROR_INTERNAL, __LINE__);
    return TRACKER_ERROR_NO_ERROR;
}

tracker_error tracker_disconnect(tracker_t* tracker) {
    tracker_error result = TRACKER_ERROR_NO_ERROR;
    if (disconnect_timesync(tracker) != TRACKER_ERROR_NO_ERROR) {
        result = static_cast<tracker_error>(TRACKER_FAIL(tracker, TRACKER_ERROR_CONNECTION_FAILED, "disconnect"));
    }
    if (tracker->connection != nullptr) {
        if (transport_disconnect(tracker->connection) != TRANSPORT_ERROR_NO_ERROR && result == TRACKER_ERROR_NO_ERROR) {
            result = static_cast<tracker_error>(TRACKER_FAIL(tracker, TRACKER_ERROR_CONNECTION_FAILED, "disconnect"));
        }
        tracker->connection = nullptr;
    }
    // Whatever the reader holds goes, a frame half collected included, so its buffers come back.
    if (tracker->reader != nullptr) ztp_message_reader_release(*tracker->reader);
    tracker->reader = nullptr;
    if (result != TRACKER_ERROR_NO_ERROR) TRACKER_FAIL(tracker, result, "disconnect");
    return result;
}

tracker_error tracker_reconnect(tracker_t* tracker, void* user) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    // It lets an outside wait finish, but once that wait has given the lock up it is next.
    const tracker_request_lock lock(tracker, tracker_lock_turn::behind_waiter);
    const tracker_error closed = tracker_disconnect(tracker);
    if (closed != TRACKER_ERROR_NO_ERROR) TRACKER_FAIL(tracker, closed, "tracker_reconnect");
    const tracker_error connected = tracker_connect(tracker, tracker->params.on_reconnected, user);
    if (connected != TRACKER_ERROR_NO_ERROR) TRACKER_FAIL(tracker, connected, "tracker_reconnect");
    return connected;
}

tracker_error tracker_open_realm(tracker_t* tracker, uint32_t realm_id, const void* key, int32_t key_length) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (key == nullptr || key_length <= 0) {
        return static_cast<tracker_error>(TRACKER_FAIL(tracker, TRACKER_ERROR_INVALID_PARAMETER, "tracker_open_realm"));
    }
    const tracker_request_lock lock(tracker, tracker_lock_turn::wake_waiter);

    ztp_message challenge{};
    const ztp_arg realm[] = {ztp_arg_u32(realm_id)};
    tracker_error step = tracker_exchange_locked(tracker, open_realm, realm, &challenge);
    if (step != TRACKER_ERROR_NO_ERROR) return realm_failed(tracker, step, __LINE__);

    uint8_t digest[md5_digest_bytes];
    const ztp_blob& blob = challenge.params[2].value.blob;
    hmac_md5({blob.data, static_cast<std::size_t>(blob.size)},
             {static_cast<const uint8_t*>(key), static_cast<std::size_t>(key_length)}, digest);
    const ztp_arg answer[] = {ztp_arg_u32(challenge.params[0].value.u32), ztp_arg_u32(challenge.params[1].value.u32),
                              ztp_arg_blob(digest, sizeof digest)};
    ztp_message accepted{};
    step = tracker_exchange_locked(tracker, realm_response, answer, &accepted);
    if (step != TRACKER_ERROR_NO_ERROR) return realm_failed(tracker, step, __LINE__);
    return TRACKER_ERROR_NO_ERROR;
}
