#pragma once
// The last value the module reported for each notifiable property. A client that starts a notification gets the
// current value in its response, so the first value after a subscription is not sent again as a notification.

#include <cstdint>

#include "corlane_protocol/clp_property_records.h"
#include "sif/sif.h"

inline constexpr uint32_t property_cache_first_id = 1;
inline constexpr uint32_t property_cache_last_id = 19; // CALIBRATION_STIMULUS_POINTS
inline constexpr uint32_t property_cache_slots = property_cache_last_id;

struct property_cache_t {
    sif_mutex* mutex;                                // guards the values and flags
    clp_property_value values[property_cache_slots]; // by id - 1
    uint8_t valid[property_cache_slots];
};

[[nodiscard]] bool property_cache_create(sif_context* sif, property_cache_t* cache);
void property_cache_destroy(property_cache_t* cache);
// The cached value of `id` into *value; false, touching nothing, when it has none.
[[nodiscard]] bool property_cache_get(property_cache_t* cache, uint32_t id, clp_property_value* value);
// Stores the value. True when it is the first since creation, clearing or invalidation, and for ids without a
// slot; false when a value was already held (whatever it was).
[[nodiscard]] bool property_cache_set(property_cache_t* cache, uint32_t id, const clp_property_value* value);
void property_cache_clear(property_cache_t* cache);
void property_cache_invalidate(property_cache_t* cache, uint32_t id);
