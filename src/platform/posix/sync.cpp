#include "platform/sync.h"

#include <pthread.h>
#include <time.h>

#include <cerrno>
#include <new>

#include "platform/state_storage.h"

namespace {
constexpr long nanoseconds_per_second = 1000000000L;
constexpr long nanoseconds_per_millisecond = 1000000L;

pthread_mutex_t* native(plat_mutex* mutex) {
    return state_of<pthread_mutex_t>(mutex);
}
pthread_cond_t* native(plat_cond* cond) {
    return state_of<pthread_cond_t>(cond);
}
} // namespace

bool plat_mutex_init(plat_mutex* mutex) {
    pthread_mutexattr_t attributes;
    if (pthread_mutexattr_init(&attributes) != 0) return false;
    const bool made = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                      pthread_mutex_init(new (mutex->storage) pthread_mutex_t, &attributes) == 0;
    pthread_mutexattr_destroy(&attributes);
    return made;
}

void plat_mutex_destroy(plat_mutex* mutex) {
    pthread_mutex_destroy(native(mutex));
}
void plat_mutex_lock(plat_mutex* mutex) {
    pthread_mutex_lock(native(mutex));
}
void plat_mutex_unlock(plat_mutex* mutex) {
    pthread_mutex_unlock(native(mutex));
}
bool plat_mutex_try_lock(plat_mutex* mutex) {
    return pthread_mutex_trylock(native(mutex)) == 0;
}

bool plat_cond_init(plat_cond* cond) {
    // Waits are measured on the monotonic clock, so that a change of the wall clock neither cuts nor stretches them.
    pthread_condattr_t attributes;
    if (pthread_condattr_init(&attributes) != 0) return false;
    const bool made = pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC) == 0 &&
                      pthread_cond_init(new (cond->storage) pthread_cond_t, &attributes) == 0;
    pthread_condattr_destroy(&attributes);
    return made;
}

void plat_cond_destroy(plat_cond* cond) {
    pthread_cond_destroy(native(cond));
}
void plat_cond_wake_one(plat_cond* cond) {
    pthread_cond_signal(native(cond));
}

bool plat_cond_wait_ms(plat_cond* cond, plat_mutex* mutex, uint32_t timeout_ms) {
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(timeout_ms / 1000);
    deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * nanoseconds_per_millisecond;
    if (deadline.tv_nsec >= nanoseconds_per_second) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= nanoseconds_per_second;
    }
    return pthread_cond_timedwait(native(cond), native(mutex), &deadline) != ETIMEDOUT;
}

void plat_cond_wait(plat_cond* cond, plat_mutex* mutex) {
    pthread_cond_wait(native(cond), native(mutex));
}
