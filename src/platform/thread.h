#pragma once
// Threads, thread-local slots and what the machine has of processors.

#include <cstdint>

struct plat_thread {
    intptr_t native; // a HANDLE on Windows, a pthread_t on Linux; 0 when no thread is held
};

// The function a new thread runs has the system's own type, so that starting a thread needs no memory beyond
// what its caller already keeps for it. Its result is not read; entries return plat_thread_result{}.
#if defined(_WIN32)
using plat_thread_result = unsigned;
#else
using plat_thread_result = void*;
#endif
using plat_thread_entry = plat_thread_result (*)(void* argument);

// Starts `entry(argument)` on a new thread; `stack_size` 0 takes the system's default.
[[nodiscard]] bool plat_thread_start(plat_thread* thread, uint32_t stack_size, plat_thread_entry entry, void* argument);
// Waits without limit for the thread to end and releases it.
void plat_thread_join(plat_thread* thread);

// Relative priorities of the calling thread from idle to time-critical, as an index 0 to 6; 3 is normal.
// Raising a thread above normal may need rights that the process lacks; the answer is then false.
inline constexpr uint32_t plat_thread_priority_count = 7;
inline constexpr uint32_t plat_thread_priority_normal = 3;
inline constexpr uint32_t plat_thread_priority_unknown = 0xFFFFFFFF;
[[nodiscard]] bool plat_thread_set_priority(uint32_t priority_index);
// The calling thread's priority index, or plat_thread_priority_unknown when it lies between the steps.
[[nodiscard]] uint32_t plat_thread_priority();

// Restricts the calling thread to the processors whose bits are set; false when none of them is usable.
[[nodiscard]] bool plat_thread_set_affinity(uint64_t processor_mask);
// The processor the calling thread runs on at this moment.
[[nodiscard]] uint32_t plat_current_processor();

[[nodiscard]] uint32_t plat_processor_count();
[[nodiscard]] uint64_t plat_current_thread_id();

// Thread-local slots holding one pointer per thread; a thread that never set its value reads NULL.
[[nodiscard]] bool plat_tls_alloc(uint32_t* index);
void plat_tls_free(uint32_t index);
[[nodiscard]] void* plat_tls_get(uint32_t index);
[[nodiscard]] bool plat_tls_set(uint32_t index, void* value);
// For tests: the slots taken and not yet freed, to find leaks.
[[nodiscard]] int32_t plat_tls_slots_held();
