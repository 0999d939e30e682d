// The clock exchange on its own connection: one small datagram out, the tracker's clock back, bracketed by two
// readings of the PC clock.
#include <cstring>

#include "legacy_ztp/tracker/tracker_engine.h"
#include "legacy_ztp/tracker/tracker_log.h"

namespace {

// The limits are in microseconds. If the transport keeps to them, the longest exchange is 0.1 s to
// connect plus three attempts of at most 0.1 s to send and 1 s to wait, about 3.4 s in all.
constexpr uint64_t timesync_connect_timeout_us = 100000;
constexpr int64_t timesync_send_timeout_us = 100000;
constexpr uint64_t timesync_reply_wait_us = 1000000;
constexpr int timesync_attempts = 3;

// Log lines name the data function by its place inside the exchange.
constexpr const char* on_timesync_data_scope = "tracker_timesync::timesync_context_t::on_timesync_data";

struct timesync_context {
    tracker_t* tracker;
    tracker_error error; // 1 a bad reply, 7 a datagram of the wrong size
    ztp_timesync_reply reply;
    bool done; // a reply has been judged
};

bool on_timesync_data(const void* data, std::size_t size, void* user) {
    auto& context = *static_cast<timesync_context*>(user);
    tracker_t* tracker = context.tracker;
    if (context.done) return true; // whatever follows the judged reply is consumed unread
    // A datagram of the wrong size leaves done false, but the error stays set, so a good reply
    // after it does not rescue the exchange.
    if (size != ztp_timesync_bytes) {
        context.error =
            static_cast<tracker_error>(TRACKER_FAIL(tracker, TRACKER_ERROR_OPERATION_FAILED, on_timesync_data_scope));
        return false;
    }
    // Set before the parse, so a bad reply ends the exchange too and is not followed by another
    // attempt.
    context.done = true;
    const ztp_timesync_result parsed =
        ztp_parse_timesync_reply({static_cast<const uint8_t*>(data), size}, &context.reply);
    // The parse result is tested first, so the reply's fields count only once it is OK. A reply
    // carrying the number of an earlier exchange is judged bad.
    if (parsed != ZTP_TIMESYNC_OK || context.reply.sequence != tracker->timesync_sequence ||
        context.reply.kind != ZTP_TIMESYNC_SUCCESS) {
        context.error =
            static_cast<tracker_error>(TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, on_timesync_data_scope));
    }
    return true;
}

bool count_received_bytes(const void* /*data*/, std::size_t size, void* user) {
    *static_cast<uint64_t*>(user) += size;
    return true;
}

tracker_error ensure_timesync_connected(tracker_t* tracker) {
    if (tracker->timesync_connection != nullptr) {
        // Processing an open connection does two things: it shows whether the connection still
        // works, and it discards late replies, which the next exchange would otherwise judge as
        // its own and fail on the sequence number. The total itself is not used.
        uint64_t drained = 0;
        if (transport_process(tracker->timesync_connection, count_received_bytes, &drained) ==
            TRANSPORT_ERROR_NO_ERROR) {
            return TRACKER_ERROR_NO_ERROR;
        }
        (void)transport_disconnect(tracker->timesync_connection);
        tracker->timesync_connection = nullptr;
    }
    // The connection is given memory owned by the tracker, so the old one has to be closed before
    // this call hands over the same memory again.
    if (transport_connect(&tracker->timesync_connection, tracker->params.url, TRANSPORT_CHANNEL_TRACKER_TIMESYNC,
                          timesync_connect_timeout_us, nullptr, nullptr, nullptr, nullptr,
                          tracker->timesync_connection_memory, sizeof tracker->timesync_connection_memory,
                          &tracker->log) == TRANSPORT_ERROR_NO_ERROR) {
        return TRACKER_ERROR_NO_ERROR;
    }
    const tracker_error closed = disconnect_timesync(tracker);
    if (closed != TRACKER_ERROR_NO_ERROR) TRACKER_FAIL(tracker, closed, "ensure_timesync_connected");
    return static_cast<tracker_error>(
        TRACKER_FAIL(tracker, TRACKER_ERROR_CONNECTION_FAILED, "ensure_timesync_connected"));
}

// Closing the connection makes the next tracker_timesync call start on a new one. `line` is the
// caller's, so the log tells which step failed.
tracker_error exchange_failed(tracker_t* tracker, tracker_error code, int line) {
    (void)disconnect_timesync(tracker);
    return static_cast<tracker_error>(tracker_log_error(&tracker->log, code, __FILE__, "tracker_timesync", line));
}

} // namespace

tracker_error disconnect_timesync(tracker_t* tracker) {
    if (tracker->timesync_connection == nullptr) return TRACKER_ERROR_NO_ERROR;
    const transport_error closed = transport_disconnect(tracker->timesync_connection);
    // Cleared even if the close failed, so the handle is not closed twice and the next exchange
    // connects anew.
    tracker->timesync_connection = nullptr;
    if (closed == TRANSPORT_ERROR_NO_ERROR) return TRACKER_ERROR_NO_ERROR;
    return static_cast<tracker_error>(TRACKER_FAIL(tracker, TRACKER_ERROR_CONNECTION_FAILED, "disconnect_timesync"));
}

tracker_error tracker_timesync(tracker_t* tracker, tracker_timesync_result* result) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    if (result == nullptr) {
        return static_cast<tracker_error>(TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, "tracker_timesync"));
    }
    if (ensure_timesync_connected(tracker) != TRACKER_ERROR_NO_ERROR) {
        return static_cast<tracker_error>(TRACKER_FAIL(tracker, TRACKER_ERROR_OPERATION_FAILED, "tracker_timesync"));
    }
    uint8_t datagram[ztp_timesync_bytes];
    // The number is raised once per exchange and not per attempt, so a reply to the first datagram
    // still matches while the second attempt is waiting.
    ztp_build_timesync_request(++tracker->timesync_sequence, datagram);
    timesync_context context{tracker, TRACKER_ERROR_NO_ERROR, {}, false};
    // Read once, before the first send: if the reply comes only in the second attempt, the bracket
    // also covers the first attempt's wait of about a second.
    const uint64_t request_time_us = sif_clock_us(tracker->sif);
    for (int attempt = 0; attempt < timesync_attempts && !context.done; ++attempt) {
        if (transport_send(tracker->timesync_connection, datagram, sizeof datagram, timesync_send_timeout_us) !=
            TRANSPORT_ERROR_NO_ERROR) {
            return exchange_failed(tracker, TRACKER_ERROR_OPERATION_FAILED, __LINE__);
        }
        // A connection may look ready with nothing to read: the attempt waits out its second before it sends
        // again, so that a reply on its way is not answered by another datagram.
        const uint64_t deadline = sif_clock_us(tracker->sif) + timesync_reply_wait_us;
        // The loop test keeps now below deadline, so the unsigned `deadline - now` cannot wrap.
        // After a wake-up without a reply 0.3 s in, the next wait lasts the remaining 0.7 s.
        for (uint64_t now = sif_clock_us(tracker->sif); !context.done && now < deadline;
             now = sif_clock_us(tracker->sif)) {
            transport_waitable* waitable = transport_get_waitable(tracker->timesync_connection);
            const transport_error waited = transport_wait_any(&waitable, 1, deadline - now, nullptr);
            // Running out of time ends only this attempt; another failure of the wait or of the
            // processing ends the exchange.
            if (waited == TRANSPORT_ERROR_TIMED_OUT) break;
            if (waited != TRANSPORT_ERROR_NO_ERROR || transport_process(tracker->timesync_connection, on_timesync_data,
                                                                        &context) != TRANSPORT_ERROR_NO_ERROR) {
                return exchange_failed(tracker, TRACKER_ERROR_OPERATION_FAILED, __LINE__);
            }
        }
    }
    if (!context.done) return exchange_failed(tracker, TRACKER_ERROR_CONNECTION_FAILED, __LINE__);
    if (context.error != TRACKER_ERROR_NO_ERROR) {
        return exchange_failed(tracker, TRACKER_ERROR_OPERATION_FAILED, __LINE__);
    }
    // `result` is written only from here on, so a failed call leaves it as it was. On success the
    // connection stays open for the next call.
    result->request_time_us = request_time_us;
    result->response_time_us = sif_clock_us(tracker->sif);
    result->tracker_time_us = ztp_timesync_tracker_time_us(context.reply);
    return TRACKER_ERROR_NO_ERROR;
}
