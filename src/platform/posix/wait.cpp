#include "platform/posix/wait.h"

#include <errno.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <ctime>

namespace {

constexpr uint32_t close_slots = 4096;

// Constant-initialised, so that loading the library runs no constructor for it. Whoever closes a descriptor and
// whoever later waits on its number are ordered by the locks that hand the object between them, so relaxed
// counts suffice.
constinit std::atomic<uint32_t> closes[close_slots]{};

std::atomic<uint32_t>& slot_of(int fd) {
    return closes[static_cast<uint32_t>(fd) % close_slots];
}

} // namespace

void close_descriptor(int fd) {
    slot_of(fd).fetch_add(1, std::memory_order_relaxed);
    close(fd);
}

uint32_t descriptor_closes(int fd) {
    return slot_of(fd).load(std::memory_order_relaxed);
}

uint64_t monotonic_ms() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<uint64_t>(now.tv_sec) * 1000 + static_cast<uint64_t>(now.tv_nsec) / 1000000;
}

int poll_timeout_ms(uint64_t deadline_ms, bool forever) {
    if (forever) return -1;
    const uint64_t now = monotonic_ms();
    return now >= deadline_ms ? 0 : static_cast<int>(std::min<uint64_t>(deadline_ms - now, INT32_MAX));
}

bool poll_one(int fd, short events, uint32_t timeout_ms) {
    const bool forever = timeout_ms == plat_wait_forever;
    const uint64_t deadline = monotonic_ms() + timeout_ms;
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = poll(&entry, 1, poll_timeout_ms(deadline, forever));
        if (ready > 0) return true;
        if (ready == 0 || errno != EINTR) return false;
    }
}
