// Everything the tracker sends on the main connection passes through one parse pass, on whichever thread reads
// it: a waiting request or a poll.
#include "context/tls_slot.h"
#include "legacy_ztp/tracker/tracker_engine.h"
#include "legacy_ztp/tracker/tracker_log.h"
#include "platform/thread.h"

namespace {

// Log lines name the data function by its place inside the poll.
constexpr const char* on_subscription_data_scope = "tracker_process_data::local::on_subscription_data";

bool on_subscription_data(const void* data, std::size_t size, void* user) {
    auto* tracker = static_cast<tracker_t*>(user);
    ztp_message_reader* reader = tracker->reader;
    if (reader == nullptr || data == nullptr || size == 0 ||
        ztp_message_reader_feed(*reader, {static_cast<const uint8_t*>(data), size}) != ZTP_PARSE_OK) {
        TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, on_subscription_data_scope);
        return false;
    }
    const tracker_error handled = parse_all_added_data(tracker, nullptr);
    if (handled == TRACKER_ERROR_NO_ERROR) return true;
    TRACKER_FAIL(tracker, handled, on_subscription_data_scope);
    return false;
}

} // namespace

tracker_error dispatch_message(tracker_t* tracker, const ztp_message& message) {
    switch (message.kind) {
    case ZTP_KIND_RESPONSE: return TRACKER_ERROR_NO_ERROR; // only the capture looks at responses
    case ZTP_KIND_STREAM: return tracker_convert_stream(tracker, message);
    case ZTP_KIND_NOTIFICATION: return process_notification(tracker, message);
    default: return TRACKER_ERROR_NO_ERROR;
    }
}

tracker_error parse_all_added_data(tracker_t* tracker, tracker_capture* capture) {
    tracker_error first = TRACKER_ERROR_NO_ERROR;
    // The data event is told once per pass: a waiter wakes for the lot, and a sample costs no system call.
    bool handled_data = false;
    for (;;) {
        ztp_message_reader* reader = tracker->reader;
        if (reader == nullptr) {
            if (handled_data) (void)transport_event_set(tracker->data_event);
            return static_cast<tracker_error>(TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, "parse_all_added_data"));
        }
        ztp_message message{};
        const ztp_parse_result parsed = ztp_message_reader_next(*reader, &message);
        if (parsed == ZTP_PARSE_INCOMPLETE) {
            if (handled_data) (void)transport_event_set(tracker->data_event);
            return first;
        }

        tracker_error s =
            parsed == ZTP_PARSE_OK ? dispatch_message(tracker, message) : ztp_result_to_tracker_error(parsed);
        handled_data = handled_data || (parsed == ZTP_PARSE_OK && message.kind != ZTP_KIND_RESPONSE);
        if (message.kind == ZTP_KIND_NOTIFICATION && parsed != ZTP_PARSE_OK) {
            // One unreadable announcement is no reason to drop the connection or fail a waiting request.
            TRACKER_FAIL(tracker, s, "parse_all_added_data");
            s = TRACKER_ERROR_NO_ERROR;
        }
        if (message.kind == ZTP_KIND_RESPONSE) {
            const bool awaited =
                capture != nullptr && !capture->captured && message.transaction_id == capture->awaited_id;
            if (awaited) {
                capture->captured = true;
                capture->status = s;
                *capture->response = message;
                if (parsed == ZTP_PARSE_OK) capture->status = copy_response(tracker, capture->response);
            } else if (s != TRACKER_ERROR_NO_ERROR) {
                // A late answer to a request that has given up, or a second one: it fails nobody now.
                TRACKER_FAIL(tracker, s, "parse_all_added_data");
                s = TRACKER_ERROR_NO_ERROR;
            }
        }
        if (s != TRACKER_ERROR_NO_ERROR) {
            TRACKER_FAIL(tracker, s, "parse_all_added_data");
            if (first == TRACKER_ERROR_NO_ERROR) first = s;
        }
    }
}

tracker_error tracker_process_data(tracker_t* tracker) {
    if (tracker == nullptr) return TRACKER_ERROR_INTERNAL;
    sif_mutex* lock = lock_to_take(tracker);
    if (lock == nullptr) return TRACKER_ERROR_NO_ERROR;
    const sif_lock_guard guard(lock, sif_try_lock);
    if (guard.owns == 0) return TRACKER_ERROR_NO_ERROR;
    if (tracker->connection == nullptr || tracker->reader == nullptr) return TRACKER_ERROR_CONNECTION_FAILED;
    // Called from a callback of this thread's running pass: that pass reads the connection already.
    if (tracker->reader->input_attached) return TRACKER_ERROR_NO_ERROR;
    if (transport_process(tracker->connection, on_subscription_data, tracker) != TRANSPORT_ERROR_NO_ERROR) {
        return static_cast<tracker_error>(
            TRACKER_FAIL(tracker, TRACKER_ERROR_CONNECTION_FAILED, "tracker_process_data"));
    }
    return TRACKER_ERROR_NO_ERROR;
}

tracker_error tracker_acquire_wait_handles(tracker_t* tracker, transport_waitable* handles[tracker_wait_handle_count]) {
    if (tracker == nullptr || handles == nullptr) return TRACKER_ERROR_INTERNAL;
    for (int32_t i = 0; i < tracker_wait_handle_count; ++i) handles[i] = nullptr;
    if (!tracker_on_connected_thread(tracker)) {
        // A request reads the connection meanwhile, and a reconnect may be closing it: only the event that the
        // request's pass sets is safe to watch. A request that is waiting for the lock gets it first: the
        // waiter would otherwise take its wake and hold the lock for a whole wait, again and again.
        const auto lend_data_event = [&] {
            handles[2] = transport_event_get_waitable(tracker->data_event);
            return TRACKER_ERROR_NO_ERROR;
        };
        if (tracker->wake_requests.load() != 0 || sif_mutex_try_lock(tracker->mutex) == 0) return lend_data_event();
        if (tracker->wake_requests.load() != 0) {
            sif_mutex_unlock(tracker->mutex);
            return lend_data_event();
        }
        const uint64_t self = plat_current_thread_id();
        if (tracker->held_wait_lock != nullptr && tracker->held_wait_thread == self) {
            sif_mutex_unlock(tracker->mutex); // this thread's earlier acquire holds it already
        } else if (tracker->connection == nullptr || tracker->reader == nullptr) {
            sif_mutex_unlock(tracker->mutex);
            return TRACKER_ERROR_CONNECTION_FAILED;
        } else {
            tracker->held_wait_lock = tracker->mutex;
            tracker->held_wait_thread = self;
        }
    }
    if (tracker->connection == nullptr || tracker->reader == nullptr) return TRACKER_ERROR_CONNECTION_FAILED;
    handles[0] = transport_get_waitable(tracker->connection);
    handles[1] = transport_event_get_waitable(tracker->wake_event);
    handles[2] = transport_event_get_waitable(tracker->data_event);
    return TRACKER_ERROR_NO_ERROR;
}

tracker_error tracker_release_wait_handles(tracker_t* tracker) {
    if (tracker == nullptr || tracker->mutex == nullptr) return TRACKER_ERROR_NO_ERROR;
    // Only the thread that took the lock may give it back; the record is read under the lock it guards.
    if (sif_mutex_try_lock(tracker->mutex) == 0) return TRACKER_ERROR_NO_ERROR;
    const bool mine = tracker->held_wait_lock != nullptr && tracker->held_wait_thread == plat_current_thread_id();
    if (mine) {
        tracker->held_wait_lock = nullptr;
        tracker->held_wait_thread = 0;
    }
    sif_mutex_unlock(tracker->mutex);
    if (mine) sif_mutex_unlock(tracker->mutex);
    return TRACKER_ERROR_NO_ERROR;
}
