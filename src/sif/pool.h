#pragma once
// What the slot functions share: the context lock's scope, and the first free slot of a pool.

#include "sif/sif.h"

// Holds a context's lock for a scope: slots are taken and freed only under it.
class sif_pool_lock {
public:
    explicit sif_pool_lock(sif_context* context) : context_(context) { plat_mutex_lock(&context_->lock); }
    ~sif_pool_lock() { plat_mutex_unlock(&context_->lock); }
    sif_pool_lock(const sif_pool_lock&) = delete;
    sif_pool_lock& operator=(const sif_pool_lock&) = delete;

private:
    sif_context* context_;
};

// The first slot of the pool whose in-use flag is clear, or NULL; the caller holds the context lock.
template <typename Slot>
[[nodiscard]] Slot* sif_first_free(Slot* pool, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        if (pool[i].in_use == 0) return &pool[i];
    }
    return nullptr;
}
