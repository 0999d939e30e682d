#pragma once
// Threads, thread-local slots and what the machine has of processors.

#include <cstdint>

struct plat_thread {
    intptr_t native; // a HANDLE on Windows, a pthread_t on Linux; 0 when no thread is held
};

using plat_thread_entry = void (*)(void* argument);

// Starts `entry(argument)` on a new thread; `stack_size` 0 takes the system's default.
[[nodiscard]] bool plat_thread_start(plat_thread* thread, uint32_t stack_size, plat_thread_entry entry, void* argument);
// Waits without limit for the thread to end and releases it.
void plat_thread_join(plat_thread* thread);

// Relative priorities from idle to time-critical, as an index 0 to 6; 3 is normal.
inline constexpr uint32_t plat_thread_priority_count = 7;
[[nodiscard]] bool plat_thread_set_priority(plat_thread* thread, uint32_t priority_index);
// Restricts the thread to the processors whose bits are set.
[[nodiscard]] bool plat_thread_set_affinity(plat_thread* thread, uint64_t processor_mask);

[[nodiscard]] uint32_t plat_processor_count();
[[nodiscard]] uint64_t plat_current_thread_id();

// Thread-local slots holding one pointer per thread; a thread that never set its value reads NULL.
[[nodiscard]] bool plat_tls_alloc(uint32_t* index);
void plat_tls_free(uint32_t index);
[[nodiscard]] void* plat_tls_get(uint32_t index);
[[nodiscard]] bool plat_tls_set(uint32_t index, void* value);
