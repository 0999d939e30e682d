#pragma once
// Recursive mutexes and condition variables in caller memory.

#include <cstddef>
#include <cstdint>

#if defined(_WIN32)
inline constexpr std::size_t plat_mutex_bytes = 40; // a critical section
inline constexpr std::size_t plat_cond_bytes = 8;   // a condition variable
#else
inline constexpr std::size_t plat_mutex_bytes = 40; // a recursive pthread mutex
inline constexpr std::size_t plat_cond_bytes = 48;  // a pthread condition on the monotonic clock
#endif

struct plat_mutex {
    alignas(8) unsigned char storage[plat_mutex_bytes];
};

struct plat_cond {
    alignas(8) unsigned char storage[plat_cond_bytes];
};

// A mutex that the thread holding it may take again; it must release it as often.
[[nodiscard]] bool plat_mutex_init(plat_mutex* mutex);
void plat_mutex_destroy(plat_mutex* mutex);
void plat_mutex_lock(plat_mutex* mutex);
void plat_mutex_unlock(plat_mutex* mutex);
// True when the mutex was taken (also when this thread already holds it); never waits.
[[nodiscard]] bool plat_mutex_try_lock(plat_mutex* mutex);

[[nodiscard]] bool plat_cond_init(plat_cond* cond);
void plat_cond_destroy(plat_cond* cond);
void plat_cond_wake_one(plat_cond* cond);
// Releases `mutex` (held once by the caller) while asleep. False when the time ran out; a true answer may be
// spurious, so callers test their condition again.
[[nodiscard]] bool plat_cond_wait_ms(plat_cond* cond, plat_mutex* mutex, uint32_t timeout_ms);
void plat_cond_wait(plat_cond* cond, plat_mutex* mutex);
