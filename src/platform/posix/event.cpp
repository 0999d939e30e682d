#include "platform/event.h"

#include <errno.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include "platform/posix/wait.h"
#include "platform/state_storage.h"

namespace {

// An eventfd counts the sets since the last reset; reading it empties it, which is how one wait consumes an
// auto-reset event however often it was set.
struct event_state {
    int32_t fd;
    uint32_t mode;
};

bool drain(int fd) {
    eventfd_t value = 0;
    return eventfd_read(fd, &value) == 0;
}

bool is_readable_now(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return poll(&entry, 1, 0) == 1 && (entry.revents & POLLIN) != 0;
}

} // namespace

bool plat_event_create(plat_event* event, plat_event_mode mode, bool initially_set) {
    event_state* state = state_reset<event_state>(event);
    state->fd = eventfd(initially_set ? 1 : 0, EFD_NONBLOCK | EFD_CLOEXEC);
    state->mode = mode;
    return state->fd >= 0;
}

void plat_event_clear(plat_event* event) {
    state_reset<event_state>(event)->fd = -1;
}

void plat_event_close(plat_event* event) {
    event_state* state = state_of<event_state>(event);
    if (state->fd >= 0) close(state->fd);
    state->fd = -1;
}

bool plat_event_set(plat_event* event) {
    const event_state* state = state_of<event_state>(event);
    return state->fd >= 0 && eventfd_write(state->fd, 1) == 0;
}

bool plat_event_reset(plat_event* event) {
    const event_state* state = state_of<event_state>(event);
    if (state->fd < 0) return false;
    // Empty already is reset too.
    return drain(state->fd) || errno == EAGAIN;
}

bool plat_event_poll(plat_event* event) {
    const event_state* state = state_of<event_state>(event);
    if (state->fd < 0) return false;
    return state->mode == PLAT_EVENT_AUTO_RESET ? drain(state->fd) : is_readable_now(state->fd);
}

plat_wait_handle plat_event_wait_handle(const plat_event* event) {
    const event_state* state = state_of<event_state>(event);
    const uint32_t consumes = state->mode == PLAT_EVENT_AUTO_RESET ? uint32_t{WAIT_CONSUMES} : 0;
    return wait_handle(state->fd, WAIT_READABLE | consumes);
}

bool plat_wait_group_create(plat_wait_group* group) {
    group->native = epoll_create1(EPOLL_CLOEXEC);
    return group->native >= 0;
}

void plat_wait_group_clear(plat_wait_group* group) {
    group->native = -1;
}

void plat_wait_group_close(plat_wait_group* group) {
    if (group->native >= 0) close(static_cast<int>(group->native));
    group->native = -1;
}

bool plat_wait_group_take(plat_wait_group* group) {
    if (group->native < 0) return false;
    epoll_event ready{};
    return epoll_wait(static_cast<int>(group->native), &ready, 1, 0) > 0;
}

void plat_wait_group_wake(plat_wait_group* /*group*/) {}

plat_wait_handle plat_wait_group_wait_handle(const plat_wait_group* group) {
    return wait_handle(static_cast<int>(group->native), WAIT_READABLE);
}

plat_wait_result plat_wait_any(const plat_wait_handle* handles, uint32_t count, uint32_t timeout_ms, uint32_t* index,
                               uint64_t* maybe_ready) {
    if (count == 0 || count > plat_wait_max_handles) return PLAT_WAIT_FAILED;
    pollfd entries[plat_wait_max_handles];
    for (uint32_t i = 0; i < count; ++i) {
        if (handles[i].native < 0) return PLAT_WAIT_FAILED;
        entries[i] = {static_cast<int>(handles[i].native), poll_events(handles[i].flags), 0};
    }
    const bool forever = timeout_ms == plat_wait_forever;
    const uint64_t deadline = monotonic_ms() + timeout_ms;
    for (;;) {
        const int ready = poll(entries, count, poll_timeout_ms(deadline, forever));
        if (ready < 0 && errno != EINTR) return PLAT_WAIT_FAILED;
        bool found = false;
        uint64_t seen = 0;
        for (uint32_t i = 0; ready > 0 && i < count; ++i) {
            if (entries[i].revents == 0) continue;
            if ((entries[i].revents & POLLNVAL) != 0) return PLAT_WAIT_FAILED;
            seen |= uint64_t{1} << i;
            if (found) continue;
            // Another waiter may have taken an auto-reset event between the poll and this read; then it was
            // not ours and the wait goes on. Only the reported event is consumed.
            if ((handles[i].flags & WAIT_CONSUMES) != 0 && !drain(entries[i].fd)) continue;
            if (index != nullptr) *index = i;
            found = true;
        }
        if (found) {
            if (maybe_ready != nullptr) *maybe_ready = seen;
            return PLAT_WAIT_SIGNALLED;
        }
        if (ready >= 0 && poll_timeout_ms(deadline, forever) == 0) {
            if (maybe_ready != nullptr) *maybe_ready = 0;
            return PLAT_WAIT_TIMED_OUT;
        }
    }
}
