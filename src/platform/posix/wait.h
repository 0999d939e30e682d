#pragma once
// How the Linux back end describes readiness in a plat_wait_handle, and the waiting that its parts share.

#include <poll.h>

#include <cstdint>

#include "platform/event.h"
#include "platform/status.h"

// Flags of a plat_wait_handle on Linux.
enum wait_flags : uint32_t {
    WAIT_READABLE = 1, // input, a connection to accept, or the end of the peer's data
    WAIT_WRITABLE = 2, // room to write; for a connecting socket, the end of connecting
    WAIT_CONSUMES = 4, // an auto-reset eventfd: the wait that reports it also empties it
};

[[nodiscard]] inline plat_wait_handle wait_handle(int fd, uint32_t flags) {
    return {fd, flags};
}

[[nodiscard]] inline short poll_events(uint32_t flags) {
    short events = 0;
    if ((flags & WAIT_READABLE) != 0) events |= POLLIN;
    if ((flags & WAIT_WRITABLE) != 0) events |= POLLOUT;
    return events;
}

// Descriptor numbers come back once closed, so a registration with the system made under a number may have gone
// with the object that the number named. Every close of this back end goes through close_descriptor, which counts
// it in the number's slot; numbers that share a slot count together, which can only make a registration look gone
// when it is not.
void close_descriptor(int fd);
[[nodiscard]] uint32_t descriptor_closes(int fd);

// Milliseconds on the monotonic clock, for deadlines.
[[nodiscard]] uint64_t monotonic_ms();

// What remains until `deadline_ms` as a poll() timeout: -1 for no limit, 0 once it has passed.
[[nodiscard]] int poll_timeout_ms(uint64_t deadline_ms, bool forever);

// Waits up to `timeout_ms` (plat_wait_forever: no limit) until `fd` shows one of `events`; true when it did.
// Interruptions do not shorten the wait.
[[nodiscard]] bool poll_one(int fd, short events, uint32_t timeout_ms);
