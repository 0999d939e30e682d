#include "corlane_ipc_service/ring_buffer.h"

#include <cstring>

namespace {

int32_t next_index(const ring_buffer_t* ring, int32_t index) {
    return (index + 1) % ring->capacity;
}

} // namespace

bool ring_buffer_create(ring_buffer_t* ring, ring_buffer_entry_fn on_removed, ring_buffer_entry_fn on_discarded,
                        void* context) {
    if (ring == nullptr) {
        return false;
    }
    std::memset(ring, 0, sizeof *ring);
    ring->capacity = ring_buffer_capacity;
    ring->sif = sif_context_create(1, 0, 0, ring->sif_storage, sizeof ring->sif_storage);
    if (ring->sif == nullptr) {
        return false;
    }
    ring->mutex = sif_mutex_create(ring->sif);
    if (ring->mutex == nullptr) {
        sif_context_destroy(ring->sif);
        ring->sif = nullptr;
        return false;
    }
    ring->on_removed = on_removed;
    ring->on_discarded = on_discarded;
    ring->context = context;
    return true;
}

void ring_buffer_destroy(ring_buffer_t* ring) {
    if (ring == nullptr || ring->sif == nullptr) {
        return;
    }
    for (int32_t at = ring->head; at != ring->tail; at = next_index(ring, at)) {
        if (ring->on_removed != nullptr) {
            ring->on_removed(&ring->entries[at], ring->context);
        }
    }
    ring->head = ring->tail = 0;
    sif_mutex_destroy(ring->mutex);
    sif_context_destroy(ring->sif);
    ring->mutex = nullptr;
    ring->sif = nullptr;
}

bool ring_buffer_push(ring_buffer_t* ring, const ring_buffer_entry_t* entry) {
    if (ring == nullptr || entry == nullptr) {
        return false;
    }
    sif_lock_guard guard(ring->mutex);
    ring->entries[ring->tail] = *entry;
    ring->tail = next_index(ring, ring->tail);
    if (ring->tail != ring->head) {
        return true;
    }
    ring_buffer_entry_t dropped = ring->entries[ring->head];
    ring->head = next_index(ring, ring->head);
    sif_lock_guard_release(&guard);
    if (ring->on_discarded != nullptr) {
        ring->on_discarded(&dropped, ring->context);
    }
    if (ring->on_removed != nullptr) {
        ring->on_removed(&dropped, ring->context);
    }
    return true;
}

bool ring_buffer_pop(ring_buffer_t* ring, ring_buffer_entry_t* out) {
    return ring_buffer_pop_many(ring, out, 1) == 1;
}

bool ring_buffer_pop_newest(ring_buffer_t* ring, int32_t keep, ring_buffer_entry_t* out) {
    if (ring == nullptr || out == nullptr) {
        return false;
    }
    sif_lock_guard guard(ring->mutex);
    if ((ring->tail - ring->head + ring->capacity) % ring->capacity <= keep) {
        return false;
    }
    ring->tail = (ring->tail - 1 + ring->capacity) % ring->capacity;
    *out = ring->entries[ring->tail];
    return true;
}

int32_t ring_buffer_pop_many(ring_buffer_t* ring, ring_buffer_entry_t* out, int32_t max) {
    if (ring == nullptr || out == nullptr || max <= 0) {
        return 0;
    }
    sif_lock_guard guard(ring->mutex);
    int32_t taken = 0;
    while (ring->head != ring->tail && taken < max) {
        out[taken++] = ring->entries[ring->head];
        ring->head = next_index(ring, ring->head);
    }
    return taken;
}

void ring_buffer_clear(ring_buffer_t* ring) {
    if (ring == nullptr) {
        return;
    }
    sif_lock_guard guard(ring->mutex);
    for (; ring->head != ring->tail; ring->head = next_index(ring, ring->head)) {
        if (ring->on_removed != nullptr) {
            ring->on_removed(&ring->entries[ring->head], ring->context);
        }
    }
}

int32_t ring_buffer_count(ring_buffer_t* ring) {
    if (ring == nullptr) {
        return 0;
    }
    sif_lock_guard guard(ring->mutex);
    return (ring->tail - ring->head + ring->capacity) % ring->capacity;
}
