#include "sif/pool.h"
#include "sif/sif.h"

sif_mutex* sif_mutex_create(sif_context* context) {
    if (context == nullptr) return nullptr;
    sif_pool_lock held(context);
    sif_mutex* mutex = sif_first_free(context->mutexes, context->mutex_count);
    if (mutex == nullptr || !plat_mutex_init(&mutex->lock)) return nullptr;
    mutex->owner = context;
    mutex->in_use = 1;
    return mutex;
}

void sif_mutex_destroy(sif_mutex* mutex) {
    if (mutex == nullptr) return;
    sif_pool_lock held(mutex->owner);
    plat_mutex_destroy(&mutex->lock);
    mutex->in_use = 0;
}

void sif_mutex_lock(sif_mutex* mutex) {
    plat_mutex_lock(&mutex->lock);
}
void sif_mutex_unlock(sif_mutex* mutex) {
    plat_mutex_unlock(&mutex->lock);
}
int sif_mutex_try_lock(sif_mutex* mutex) {
    return plat_mutex_try_lock(&mutex->lock) ? 1 : 0;
}

sif_lock_guard::sif_lock_guard(sif_mutex* guarded) : mutex(guarded), owns(0) {
    if (mutex == nullptr) return;
    sif_mutex_lock(mutex);
    owns = 1;
}

sif_lock_guard::sif_lock_guard(sif_mutex* guarded, sif_try_lock_t /*tag*/) : mutex(guarded), owns(0) {
    if (mutex != nullptr && sif_mutex_try_lock(mutex) != 0) owns = 1;
}

sif_lock_guard::~sif_lock_guard() {
    sif_lock_guard_release(this);
}

void sif_lock_guard_release(sif_lock_guard* guard) {
    if (guard->owns == 0) return;
    guard->owns = 0;
    sif_mutex_unlock(guard->mutex);
}
