#pragma once
// What the operating-system layer answers. System error numbers are translated into these in one place per
// back end and go no further.

#include <cstdint>

enum plat_status : uint32_t {
    PLAT_OK = 0,
    PLAT_PENDING = 1,   // nothing yet: an accept or connect still in progress, or nothing to read now
    PLAT_TIMED_OUT = 2, // a bounded wait ran out; any operation it waited for has been cancelled and has ended
    PLAT_BUSY = 3,      // every instance of a pipe is in use
    PLAT_NOT_FOUND = 4, // no pipe of that name, or a refused connection
    PLAT_CLOSED = 5,    // the peer has gone or closed its end
    PLAT_FAILED = 6,    // any other failure of the system
};

// A kernel object that plat_wait_any can watch. Only the platform layer looks inside.
struct plat_wait_handle {
    intptr_t native; // a HANDLE on Windows, a descriptor on Linux
    uint32_t flags;  // back-end specific: which readiness counts, and whether a wait consumes it
};
