#include "platform/event.h"

#include <windows.h>

#include "platform/state_storage.h"
#include "platform/win32/no_handle.h"

namespace {

struct event_state {
    HANDLE handle; // no_handle when closed
};

HANDLE handle_of(const plat_event* event) {
    return state_of<event_state>(event)->handle;
}

HANDLE group_event(const plat_wait_group* group) {
    return reinterpret_cast<HANDLE>(group->native);
}

} // namespace

bool plat_event_create(plat_event* event, plat_event_mode mode, bool initially_set) {
    const BOOL manual = mode == PLAT_EVENT_MANUAL_RESET ? TRUE : FALSE;
    state_reset<event_state>(event)->handle = CreateEventW(nullptr, manual, initially_set ? TRUE : FALSE, nullptr);
    return handle_of(event) != no_handle;
}

void plat_event_clear(plat_event* event) {
    state_reset<event_state>(event)->handle = no_handle;
}

void plat_event_close(plat_event* event) {
    if (handle_of(event) != no_handle) CloseHandle(handle_of(event));
    plat_event_clear(event);
}

bool plat_event_set(plat_event* event) {
    return handle_of(event) != no_handle && SetEvent(handle_of(event)) != FALSE;
}

bool plat_event_reset(plat_event* event) {
    return handle_of(event) != no_handle && ResetEvent(handle_of(event)) != FALSE;
}

bool plat_event_poll(plat_event* event) {
    return handle_of(event) != no_handle && WaitForSingleObject(handle_of(event), 0) == WAIT_OBJECT_0;
}

plat_wait_handle plat_event_wait_handle(const plat_event* event) {
    return {reinterpret_cast<intptr_t>(handle_of(event)), 0};
}

bool plat_wait_group_create(plat_wait_group* group) {
    // CreateEventW answers a null handle when it fails, which is no_handle already.
    group->native = reinterpret_cast<intptr_t>(CreateEventW(nullptr, TRUE, TRUE, nullptr));
    return group->native != no_handle_value;
}

void plat_wait_group_clear(plat_wait_group* group) {
    group->native = no_handle_value;
}

void plat_wait_group_close(plat_wait_group* group) {
    if (group->native != no_handle_value) CloseHandle(group_event(group));
    plat_wait_group_clear(group);
}

bool plat_wait_group_take(plat_wait_group* group) {
    if (group->native == no_handle_value || WaitForSingleObject(group_event(group), 0) != WAIT_OBJECT_0) return false;
    ResetEvent(group_event(group));
    return true;
}

void plat_wait_group_wake(plat_wait_group* group) {
    if (group->native != no_handle_value) SetEvent(group_event(group));
}

plat_wait_handle plat_wait_group_wait_handle(const plat_wait_group* group) {
    return {group->native, 0};
}

plat_wait_result plat_wait_any(const plat_wait_handle* handles, uint32_t count, uint32_t timeout_ms, uint32_t* index,
                               uint64_t* maybe_ready) {
    if (count == 0 || count > plat_wait_max_handles) return PLAT_WAIT_FAILED;
    HANDLE natives[plat_wait_max_handles];
    for (uint32_t i = 0; i < count; ++i) {
        // A closed object fails the wait at once, as a closed descriptor does on Linux, rather than leaving it to
        // the system.
        if (handles[i].native == no_handle_value) return PLAT_WAIT_FAILED;
        natives[i] = reinterpret_cast<HANDLE>(handles[i].native);
    }
    // The system reports the lowest signalled position, which is the first ready one in list order.
    const DWORD result = WaitForMultipleObjects(count, natives, FALSE, timeout_ms);
    if (result == WAIT_TIMEOUT) {
        if (maybe_ready != nullptr) *maybe_ready = 0;
        return PLAT_WAIT_TIMED_OUT;
    }
    if (result >= WAIT_OBJECT_0 + count) return PLAT_WAIT_FAILED; // a failure, or an abandoned mutex
    if (index != nullptr) *index = result - WAIT_OBJECT_0;
    // Those before the reported one were not signalled; the system did not look at those after it.
    if (maybe_ready != nullptr) *maybe_ready = ~uint64_t{0} << (result - WAIT_OBJECT_0);
    return PLAT_WAIT_SIGNALLED;
}

// WaitForMultipleObjects takes its list afresh at every call and keeps nothing between calls worth saving.
bool plat_wait_set_create(plat_wait_set* /*set*/) {
    return true;
}

void plat_wait_set_close(plat_wait_set* /*set*/) {}

void plat_wait_set_clear(plat_wait_set* /*set*/) {}

plat_wait_result plat_wait_set_any(plat_wait_set* /*set*/, const plat_wait_handle* handles, uint32_t count,
                                   uint32_t timeout_ms, uint32_t* index, uint64_t* maybe_ready) {
    return plat_wait_any(handles, count, timeout_ms, index, maybe_ready);
}
