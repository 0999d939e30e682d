#include "corlane_ipc_service/property_cache.h"

namespace {

bool has_slot(uint32_t id) {
    return id >= property_cache_first_id && id <= property_cache_last_id;
}

} // namespace

bool property_cache_create(sif_context* sif, property_cache_t* cache) {
    if (sif == nullptr || cache == nullptr) {
        return false;
    }
    *cache = {};
    cache->mutex = sif_mutex_create(sif);
    return cache->mutex != nullptr;
}

void property_cache_destroy(property_cache_t* cache) {
    if (cache != nullptr && cache->mutex != nullptr) {
        sif_mutex_destroy(cache->mutex);
        cache->mutex = nullptr;
    }
}

bool property_cache_get(property_cache_t* cache, uint32_t id, clp_property_value* value) {
    if (cache == nullptr || value == nullptr || !has_slot(id)) {
        return false;
    }
    sif_lock_guard guard(cache->mutex);
    if (cache->valid[id - 1] == 0) {
        return false;
    }
    *value = cache->values[id - 1];
    return true;
}

bool property_cache_set(property_cache_t* cache, uint32_t id, const clp_property_value* value) {
    if (cache == nullptr || value == nullptr || !has_slot(id)) {
        return true;
    }
    sif_lock_guard guard(cache->mutex);
    const bool first = cache->valid[id - 1] == 0;
    cache->values[id - 1] = *value;
    cache->valid[id - 1] = 1;
    return first;
}

void property_cache_clear(property_cache_t* cache) {
    if (cache == nullptr) {
        return;
    }
    sif_lock_guard guard(cache->mutex);
    for (uint8_t& flag : cache->valid) {
        flag = 0;
    }
}

void property_cache_invalidate(property_cache_t* cache, uint32_t id) {
    if (cache == nullptr || !has_slot(id)) {
        return;
    }
    sif_lock_guard guard(cache->mutex);
    cache->valid[id - 1] = 0;
}
