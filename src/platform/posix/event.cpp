#include "platform/event.h"

#include <errno.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <bit>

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
    if (state->fd >= 0) close_descriptor(state->fd);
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
    if (group->native >= 0) close_descriptor(static_cast<int>(group->native));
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

namespace {

// Of the handles whose bits `seen` holds, reports the first in list order. Another waiter may have taken an
// auto-reset event between the look and its read; then it was not ours and the next ready one is tried. Only the
// reported event is consumed.
bool report_first(const plat_wait_handle* handles, uint64_t seen, uint32_t* index, uint64_t* maybe_ready) {
    for (uint64_t rest = seen; rest != 0; rest &= rest - 1) {
        const auto i = static_cast<uint32_t>(std::countr_zero(rest));
        if ((handles[i].flags & WAIT_CONSUMES) != 0 && !drain(static_cast<int>(handles[i].native))) continue;
        if (index != nullptr) *index = i;
        if (maybe_ready != nullptr) *maybe_ready = seen;
        return true;
    }
    return false;
}

// The waiting that both waits share: `look(timeout_ms, &seen)` asks the system once and answers how many handles
// it found ready, with their bits in `seen`, or one of these.
constexpr int wait_look_failed = -1;
constexpr int wait_look_interrupted = -2; // looks again, whatever the time

template <typename Look>
plat_wait_result wait_until_ready(const plat_wait_handle* handles, uint32_t timeout_ms, uint32_t* index,
                                  uint64_t* maybe_ready, Look look) {
    const bool forever = timeout_ms == plat_wait_forever;
    const uint64_t deadline = monotonic_ms() + timeout_ms;
    for (;;) {
        uint64_t seen = 0;
        const int ready = look(poll_timeout_ms(deadline, forever), &seen);
        if (ready == wait_look_failed) return PLAT_WAIT_FAILED;
        if (ready == wait_look_interrupted) continue;
        if (ready > 0 && report_first(handles, seen, index, maybe_ready)) return PLAT_WAIT_SIGNALLED;
        if (poll_timeout_ms(deadline, forever) == 0) {
            if (maybe_ready != nullptr) *maybe_ready = 0;
            return PLAT_WAIT_TIMED_OUT;
        }
    }
}

// The registration that a wait set keeps of one handle of its last list.
struct kept_handle {
    int32_t fd;
    uint32_t flags;
    uint32_t closes; // descriptor_closes of the number when it was registered
};

struct wait_set_state {
    int32_t epoll_fd; // -1 without one
    uint32_t count;   // handles registered, in list order; 0 when what the set holds must not be trusted
    std::atomic<uint32_t> busy;
    kept_handle kept[plat_wait_set_max_handles];
};

uint32_t epoll_events_of(uint32_t flags) {
    uint32_t events = 0;
    if ((flags & WAIT_READABLE) != 0) events |= EPOLLIN;
    if ((flags & WAIT_WRITABLE) != 0) events |= EPOLLOUT;
    return events;
}

bool holds_list(const wait_set_state* state, const plat_wait_handle* handles, uint32_t count) {
    if (state->count != count) return false;
    for (uint32_t i = 0; i < count; ++i) {
        const kept_handle& kept = state->kept[i];
        if (kept.fd != handles[i].native || kept.flags != handles[i].flags ||
            kept.closes != descriptor_closes(kept.fd)) {
            return false;
        }
    }
    return true;
}

// Registers the list in a fresh epoll set. The old one cannot simply be amended: a registration whose descriptor
// was closed cannot be taken back under its number, and lingers while a copy of that descriptor lives elsewhere
// (in a child process that has not yet started its program); only closing the set drops it.
bool register_list(wait_set_state* state, const plat_wait_handle* handles, uint32_t count) {
    state->count = 0;
    const int fresh = epoll_create1(EPOLL_CLOEXEC);
    if (fresh < 0) return false;
    if (state->epoll_fd >= 0) close_descriptor(state->epoll_fd);
    state->epoll_fd = fresh;
    for (uint32_t i = 0; i < count; ++i) {
        const int fd = static_cast<int>(handles[i].native);
        if (fd < 0) return false;
        epoll_event interest{};
        interest.events = epoll_events_of(handles[i].flags);
        interest.data.u32 = i;
        // A closed descriptor fails here, a repeated one too; the plain wait then gives their answers.
        if (epoll_ctl(fresh, EPOLL_CTL_ADD, fd, &interest) != 0) return false;
        state->kept[i] = {fd, handles[i].flags, descriptor_closes(fd)};
    }
    state->count = count;
    return true;
}

} // namespace

bool plat_wait_set_create(plat_wait_set* set) {
    wait_set_state* state = state_reset<wait_set_state>(set);
    state->epoll_fd = epoll_create1(EPOLL_CLOEXEC);
    return state->epoll_fd >= 0;
}

void plat_wait_set_clear(plat_wait_set* set) {
    state_reset<wait_set_state>(set)->epoll_fd = -1;
}

void plat_wait_set_close(plat_wait_set* set) {
    wait_set_state* state = state_of<wait_set_state>(set);
    if (state->epoll_fd >= 0) close_descriptor(state->epoll_fd);
    state->epoll_fd = -1;
    state->count = 0;
}

plat_wait_result plat_wait_set_any(plat_wait_set* set, const plat_wait_handle* handles, uint32_t count,
                                   uint32_t timeout_ms, uint32_t* index, uint64_t* maybe_ready) {
    wait_set_state* state = state_of<wait_set_state>(set);
    if (count == 0 || count > plat_wait_set_max_handles || state->busy.exchange(1, std::memory_order_acquire) != 0) {
        return plat_wait_any(handles, count, timeout_ms, index, maybe_ready);
    }
    plat_wait_result result = PLAT_WAIT_FAILED;
    if (holds_list(state, handles, count) || register_list(state, handles, count)) {
        const int epoll_fd = state->epoll_fd;
        result = wait_until_ready(handles, timeout_ms, index, maybe_ready, [&](int look_ms, uint64_t* seen) {
            epoll_event events[plat_wait_set_max_handles];
            const int ready = epoll_wait(epoll_fd, events, static_cast<int>(count), look_ms);
            if (ready < 0) return errno == EINTR ? wait_look_interrupted : wait_look_failed;
            for (int i = 0; i < ready; ++i) *seen |= uint64_t{1} << events[i].data.u32;
            return ready;
        });
    } else {
        result = plat_wait_any(handles, count, timeout_ms, index, maybe_ready);
    }
    state->busy.store(0, std::memory_order_release);
    return result;
}

plat_wait_result plat_wait_any(const plat_wait_handle* handles, uint32_t count, uint32_t timeout_ms, uint32_t* index,
                               uint64_t* maybe_ready) {
    if (count == 0 || count > plat_wait_max_handles) return PLAT_WAIT_FAILED;
    pollfd entries[plat_wait_max_handles];
    for (uint32_t i = 0; i < count; ++i) {
        if (handles[i].native < 0) return PLAT_WAIT_FAILED;
        entries[i] = {static_cast<int>(handles[i].native), poll_events(handles[i].flags), 0};
    }
    return wait_until_ready(handles, timeout_ms, index, maybe_ready, [&](int look_ms, uint64_t* seen) {
        const int ready = poll(entries, count, look_ms);
        if (ready < 0) return errno == EINTR ? wait_look_interrupted : wait_look_failed;
        for (uint32_t i = 0; ready > 0 && i < count; ++i) {
            if (entries[i].revents == 0) continue;
            if ((entries[i].revents & POLLNVAL) != 0) return wait_look_failed;
            *seen |= uint64_t{1} << i;
        }
        return ready;
    });
}
