#include <cstring>

#include "service_protocol/legacy_service.h"
#include "service_protocol/onsp_parse.h"

namespace {

struct poller {
    legacy_service_t* s;
    void* user;
    legacy_service_result result; // of the messages; the last one that was not taken wins
    bool failed;                  // the stream could not be parsed: the poll fails as a lost connection would
    bool out_of_memory;
};

void on_notification(const onsp_message* message, void* user) {
    auto& p = *static_cast<poller*>(user);
    switch (message->kind) {
    case ONSP_MESSAGE_HEAD_POSE:
        if (p.s->on_head_pose != nullptr) p.s->on_head_pose(p.user, &message->head_pose);
        return;
    case ONSP_MESSAGE_DEVICE_LIST_CHANGE: {
        if (p.s->on_device_change == nullptr) return;
        legacy_service_device_change change{};
        const onsp_device_change& from = message->device_change;
        change.value = from.value;
        std::memcpy(change.name, from.name, sizeof change.name);
        change.name[sizeof change.name - 1] = '\0';
        change.change = from.change;
        change.state = from.state;
        p.s->on_device_change(p.user, &change);
        return;
    }
    case ONSP_MESSAGE_NOT_SUPPORTED: p.result = LEGACY_SERVICE_NOT_SUPPORTED; return;
    default: p.result = LEGACY_SERVICE_WRONG_KIND; return;
    }
}

bool on_notification_data(const void* data, size_t size, void* user) {
    auto& p = *static_cast<poller*>(user);
    switch (onsp_parse_message(p.s->notifications, data, size, &on_notification, &p)) {
    case ONSP_ERROR_NO_ERROR:
    case ONSP_ERROR_NEED_MORE_DATA: return true; // the rest of a cut frame comes in a later read
    case ONSP_ERROR_ALLOCATION_FAILED: p.out_of_memory = true; return false;
    default: p.failed = true; return false;
    }
}

} // namespace

legacy_service_result legacy_service_poll(legacy_service_t* s, void* user) {
    sif_lock_guard lock(s->notification_mutex, sif_try_lock);
    if (lock.owns == 0) return LEGACY_SERVICE_OK;
    if (s->notification_seen_quiet != 0) {
        s->notification_seen_quiet = 0;
        return LEGACY_SERVICE_OK;
    }
    poller p{s, user, LEGACY_SERVICE_OK, false, false};
    const transport_error processed = transport_process(s->notification_channel, &on_notification_data, &p);
    if (p.out_of_memory) return LEGACY_SERVICE_RESOURCES;
    if (p.failed || processed != TRANSPORT_ERROR_NO_ERROR) return LEGACY_SERVICE_CONNECTION_FAILED;
    return p.result;
}

transport_waitable* legacy_service_acquire_wait_handle(legacy_service_t* s) {
    if (s->notification_mutex == nullptr || sif_mutex_try_lock(s->notification_mutex) == 0) return nullptr;
    transport_waitable* waitable = transport_get_waitable(s->notification_channel);
    // Without a channel there is nothing to wait on, so nothing is held for it; and taken again by the thread
    // that holds it already, one release must still free it.
    if (waitable == nullptr || s->notification_wait_held != 0) sif_mutex_unlock(s->notification_mutex);
    if (waitable != nullptr) s->notification_wait_held = 1;
    return waitable;
}

void legacy_service_release_wait_handle(legacy_service_t* s, bool quiet) {
    // Only the holder may give the mutex back. The mark is set only by the holder under the mutex, so a thread
    // that can take the mutex again and finds the mark is the holder itself; any other thread finds it busy.
    if (s->notification_mutex == nullptr || sif_mutex_try_lock(s->notification_mutex) == 0) return;
    const bool held_here = s->notification_wait_held != 0;
    s->notification_wait_held = 0;
    if (held_here) s->notification_seen_quiet = quiet ? 1 : 0;
    sif_mutex_unlock(s->notification_mutex);
    if (held_here) sif_mutex_unlock(s->notification_mutex);
}
