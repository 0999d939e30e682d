#pragma once
// Locks, counting events, named threads, the microsecond clock and sleep. A module takes them from a context
// of its own: one block, usually inside the module's object, with fixed pools of slots sized at creation, so
// that nothing here allocates afterwards. Nothing here logs; creators return NULL and waits 0 or -1.

#include <cstdint>

#include "platform/sync.h"
#include "platform/thread.h"

struct sif_context;

struct sif_mutex {
    sif_context* owner;
    plat_mutex lock;
    uint32_t in_use; // changed only under the owner's context lock
};

// An auto-reset counting event: set while count >= target, and every wait's return sets count back to 0.
struct sif_event {
    sif_context* owner;
    plat_cond wake;
    plat_mutex lock; // guards target and count
    uint32_t in_use; // changed only under the owner's context lock
    uint32_t target;
    uint32_t count;
};

struct sif_thread;
// Runs on the new thread with the slot, the slot's copy of the name and the creator's user value.
using sif_thread_proc = void (*)(sif_thread* thread, const char* name, void* user);

inline constexpr uint32_t sif_thread_name_bytes = 32; // at most 31 characters and a NUL

struct sif_thread {
    sif_context* owner;
    void* user;
    sif_thread_proc proc;
    plat_thread handle;
    char name[sif_thread_name_bytes];
    uint8_t in_use;         // changed only under the owner's context lock
    uint8_t priority;       // the index the new thread gives itself, or sif_priority_unchanged
    uint32_t affinity_mask; // the processors the new thread keeps to, or sif_affinity_any
};

inline constexpr uint32_t sif_affinity_any = 0xFFFFFFFF;
inline constexpr uint8_t sif_priority_unchanged = 0xFF;

// Optional settings of a new thread. `priority` indexes idle, lowest, below normal, normal, above normal,
// highest and time-critical (0 to 6); a system that refuses a priority leaves the thread at its default.
struct sif_thread_attributes {
    uint32_t stack_size; // bytes; 0 for the system's default
    uint32_t priority;
    uint32_t affinity_mask; // processor bits, or sif_affinity_any
};

struct sif_context {
    plat_mutex lock; // guards the taking and freeing of slots in all three pools, nothing else
    uint64_t frequency;
    uint64_t size;
    int32_t mutex_count;
    int32_t event_count;
    int32_t thread_count;
    int32_t processor_count;
    uint32_t allocated; // 1 when the block came from the runtime heap
    sif_mutex* mutexes;
    sif_event* events;
    sif_thread* threads;
};

// Bytes ahead of the pools. Callers' storage has long been sized as 56 per mutex and 72 per event and thread,
// plus this much; where the system's objects are larger the slots grow, and only sif_context_size tells.
inline constexpr uint64_t sif_header_bytes = 144;
static_assert(sizeof(sif_context) <= sif_header_bytes);

// The bytes a context for these pools needs; the one size that every caller gives its storage.
[[nodiscard]] constexpr uint64_t sif_context_size(int32_t mutexes, int32_t events, int32_t threads) {
    return sif_header_bytes + static_cast<uint64_t>(mutexes) * sizeof(sif_mutex) +
           static_cast<uint64_t>(events) * sizeof(sif_event) + static_cast<uint64_t>(threads) * sizeof(sif_thread);
}

// With a critical section and a condition variable as small as they are on Windows, the customary figure holds.
inline constexpr bool sif_slots_are_customary = plat_mutex_bytes == 40 && plat_cond_bytes == 8;
static_assert(!sif_slots_are_customary ||
              (sif_context_size(3, 1, 0) == 56 * 3 + 72 * (1 + 0 + 2) &&
               sif_context_size(0, 2, 5) == 72 * (2 + 5 + 2) && sif_context_size(0, 0, 0) == 144));

// Builds a context in `memory` (8-byte aligned, at least sif_context_size bytes, which are zeroed first) or,
// when `memory` is NULL, in a zeroed block of that size from the runtime heap. NULL for a negative count,
// memory too small or misaligned, a failed allocation, or a counter without a frequency.
[[nodiscard]] sif_context* sif_context_create(int32_t mutex_count, int32_t event_count, int32_t thread_count,
                                              void* memory, uint64_t memory_size);
// Deletes the locks of the mutex and event slots still in use and frees a block it allocated. Threads must have
// been joined: this neither joins nor closes them.
void sif_context_destroy(sif_context* context);

// The first free mutex slot, initialised; NULL when every slot is in use.
[[nodiscard]] sif_mutex* sif_mutex_create(sif_context* context);
void sif_mutex_destroy(sif_mutex* mutex);
// Recursive for the thread that holds the mutex, which must unlock as often as it locked.
void sif_mutex_lock(sif_mutex* mutex);
void sif_mutex_unlock(sif_mutex* mutex);
// 1 when the mutex was taken (also when this thread holds it already), 0 when another thread holds it. Never waits.
[[nodiscard]] int sif_mutex_try_lock(sif_mutex* mutex);

// The first free event slot with count 0 and the given target (every caller uses 1); NULL when the pool is full.
[[nodiscard]] sif_event* sif_event_create(sif_context* context, uint32_t target);
void sif_event_destroy(sif_event* event);
// Raises the count; the signal that brings it to the target wakes one waiter. One signal releases at most one
// waiter, since every wait's return consumes the count.
void sif_event_signal(sif_event* event);
// 0 when the event was set (at once or within the timeout), -1 otherwise; either way the count is 0 afterwards.
// `reset_first` discards earlier signals. The limit is counted in whole milliseconds, so a timeout below 1000 us
// only looks.
[[nodiscard]] int sif_event_wait(sif_event* event, int reset_first, uint32_t timeout_us);
void sif_event_wait_infinite(sif_event* event, int reset_first);

// Starts proc(slot, name, user) on a new thread at once; `attributes` may be NULL. NULL for a NULL context, proc
// or name, a priority above 6, an affinity mask naming none of the machine's processors, a full pool, or a
// thread the system will not start. The name is cut to 31 characters.
[[nodiscard]] sif_thread* sif_thread_create(sif_context* context, sif_thread_proc proc,
                                            const sif_thread_attributes* attributes, const char* name, void* user);
// Waits without limit for the thread to end, then frees its slot.
void sif_thread_join(sif_thread* thread);

// Microseconds on the monotonic counter from an arbitrary fixed point; 0 when the counter cannot be read.
[[nodiscard]] uint64_t sif_clock_us(const sif_context* context);
void sif_sleep_ms(uint32_t milliseconds);
// floor(value * multiplier / divisor), exact over the 96-bit product; `divisor` is not 0. A quotient of 2^64 or
// more keeps its low 64 bits.
[[nodiscard]] uint64_t sif_muldiv64(uint64_t value, uint32_t multiplier, uint64_t divisor);

inline constexpr struct sif_try_lock_t {
} sif_try_lock{};

// Holds a sif_mutex for a scope and releases it on every way out. `owns` is 1 once the lock was taken.
struct sif_lock_guard {
    sif_mutex* mutex;
    uint8_t owns;

    // Locks `mutex`, waiting as long as it takes; a NULL mutex guards nothing.
    explicit sif_lock_guard(sif_mutex* guarded);
    // Takes `mutex` only if no other thread holds it; `owns` tells whether it did.
    sif_lock_guard(sif_mutex* guarded, sif_try_lock_t /*tag*/);
    ~sif_lock_guard();
    sif_lock_guard(const sif_lock_guard&) = delete;
    sif_lock_guard& operator=(const sif_lock_guard&) = delete;
};

// Unlocks the guard's mutex when `owns` is set and clears it; otherwise does nothing. The destructor calls it, so
// releasing early is safe.
void sif_lock_guard_release(sif_lock_guard* guard);
