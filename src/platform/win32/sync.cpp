#include "platform/sync.h"

#include <windows.h>

#include <new>

#include "platform/state_storage.h"

namespace {
CRITICAL_SECTION* native(plat_mutex* mutex) {
    return state_of<CRITICAL_SECTION>(mutex);
}
CONDITION_VARIABLE* native(plat_cond* cond) {
    return state_of<CONDITION_VARIABLE>(cond);
}
} // namespace

bool plat_mutex_init(plat_mutex* mutex) {
    // Cannot fail from Windows Vista on; critical sections are recursive by nature.
    InitializeCriticalSection(new (mutex->storage) CRITICAL_SECTION);
    return true;
}

void plat_mutex_destroy(plat_mutex* mutex) {
    DeleteCriticalSection(native(mutex));
}
void plat_mutex_lock(plat_mutex* mutex) {
    EnterCriticalSection(native(mutex));
}
void plat_mutex_unlock(plat_mutex* mutex) {
    LeaveCriticalSection(native(mutex));
}
bool plat_mutex_try_lock(plat_mutex* mutex) {
    return TryEnterCriticalSection(native(mutex)) != 0;
}

bool plat_cond_init(plat_cond* cond) {
    InitializeConditionVariable(new (cond->storage) CONDITION_VARIABLE);
    return true;
}

// Condition variables hold no system resource.
void plat_cond_destroy(plat_cond* /*cond*/) {}
void plat_cond_wake_one(plat_cond* cond) {
    WakeConditionVariable(native(cond));
}

bool plat_cond_wait_ms(plat_cond* cond, plat_mutex* mutex, uint32_t timeout_ms) {
    // INFINITE is all ones; a bounded wait never asks for it.
    const DWORD bounded = timeout_ms == INFINITE ? INFINITE - 1 : timeout_ms;
    return SleepConditionVariableCS(native(cond), native(mutex), bounded) != 0 || GetLastError() != ERROR_TIMEOUT;
}

void plat_cond_wait(plat_cond* cond, plat_mutex* mutex) {
    SleepConditionVariableCS(native(cond), native(mutex), INFINITE);
}
