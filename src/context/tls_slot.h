#pragma once
// Thread-local slots: one pointer per thread under an index taken from the system, NULL on a thread that never
// set it. Values carry no destructor, so a slot keeps nothing alive when a thread ends or the library unloads.

#include <cstdint>

#include "platform/thread.h"

// False when the system has no index left.
[[nodiscard]] inline bool tls_slot_alloc(uint32_t* index) {
    return plat_tls_alloc(index);
}
inline void tls_slot_free(uint32_t index) {
    plat_tls_free(index);
}
// NULL when never set on this thread or when the read fails.
[[nodiscard]] inline void* tls_slot_get(uint32_t index) {
    return plat_tls_get(index);
}
// False when the system refuses.
[[nodiscard]] inline bool tls_slot_set(uint32_t index, void* value) {
    return plat_tls_set(index, value);
}
