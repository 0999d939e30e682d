#include "platform/thread.h"

#include <windows.h>

#include <process.h>

#include <atomic>

namespace {
std::atomic<int32_t> tls_slots_held{0};
constexpr int priority_by_index[plat_thread_priority_count] = {
    THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,  THREAD_PRIORITY_BELOW_NORMAL, THREAD_PRIORITY_NORMAL,
    THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST, THREAD_PRIORITY_TIME_CRITICAL};

HANDLE native(const plat_thread* thread) {
    return reinterpret_cast<HANDLE>(thread->native);
}
} // namespace

// The runtime's own thread start, so that its per-thread state is set up and released with the thread.
bool plat_thread_start(plat_thread* thread, uint32_t stack_size, plat_thread_entry entry, void* argument) {
    const uintptr_t started = _beginthreadex(nullptr, stack_size, entry, argument, 0, nullptr);
    if (started == 0) return false;
    thread->native = static_cast<intptr_t>(started);
    return true;
}

void plat_thread_join(plat_thread* thread) {
    WaitForSingleObject(native(thread), INFINITE);
    CloseHandle(native(thread));
    thread->native = 0;
}

bool plat_thread_set_priority(uint32_t priority_index) {
    if (priority_index >= plat_thread_priority_count) return false;
    return SetThreadPriority(GetCurrentThread(), priority_by_index[priority_index]) != 0;
}

uint32_t plat_thread_priority() {
    const int priority = GetThreadPriority(GetCurrentThread());
    for (uint32_t i = 0; i < plat_thread_priority_count; ++i) {
        if (priority_by_index[i] == priority) return i;
    }
    return plat_thread_priority_unknown;
}

bool plat_thread_set_affinity(uint64_t processor_mask) {
    return SetThreadAffinityMask(GetCurrentThread(), static_cast<DWORD_PTR>(processor_mask)) != 0;
}

uint32_t plat_current_processor() {
    return GetCurrentProcessorNumber();
}

uint32_t plat_processor_count() {
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors;
}

uint64_t plat_current_thread_id() {
    return GetCurrentThreadId();
}

bool plat_tls_alloc(uint32_t* index) {
    const DWORD allocated = TlsAlloc();
    if (allocated == TLS_OUT_OF_INDEXES) return false;
    *index = allocated;
    ++tls_slots_held;
    return true;
}

void plat_tls_free(uint32_t index) {
    if (TlsFree(index)) --tls_slots_held;
}
void* plat_tls_get(uint32_t index) {
    return TlsGetValue(index);
}
bool plat_tls_set(uint32_t index, void* value) {
    return TlsSetValue(index, value) != 0;
}

int32_t plat_tls_slots_held() {
    return tls_slots_held;
}
