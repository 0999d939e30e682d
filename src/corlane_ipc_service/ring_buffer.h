#pragma once
// The fixed rings through which a service device hands messages and client handles from producer to consumer.
// A full ring never refuses: it drops its oldest entry, so the newest data always gets through.

#include <cstdint>

#include "corlane_ipc_service/handle_manager.h"
#include "corlane_protocol/clp_packet.h"
#include "sif/sif.h"

struct ring_buffer_entry_t {
    uint64_t handle;     // the client the entry belongs to, or clis_no_client
    clp_packet* message; // NULL in the ring of departed clients
};

using ring_buffer_entry_fn = void (*)(ring_buffer_entry_t* entry, void* context);

inline constexpr int32_t ring_buffer_capacity = 256; // one slot stays free, so 255 entries fit
inline constexpr uint64_t ring_buffer_sif_bytes = sif_context_size(1, 0, 0);

struct ring_buffer_t {
    alignas(8) uint8_t sif_storage[ring_buffer_sif_bytes];
    sif_context* sif;
    sif_mutex* mutex; // guards head, tail and the entries
    ring_buffer_entry_t entries[ring_buffer_capacity];
    int32_t capacity;
    int32_t head; // the oldest entry
    int32_t tail; // where the next push writes
    // For an entry that leaves without being popped: dropped when full, cleared, or left at destruction.
    ring_buffer_entry_fn on_removed;
    // For an entry dropped when full, before on_removed.
    ring_buffer_entry_fn on_discarded;
    void* context;
};

[[nodiscard]] bool ring_buffer_create(ring_buffer_t* ring, ring_buffer_entry_fn on_removed,
                                      ring_buffer_entry_fn on_discarded, void* context);
// Hands every held entry to on_removed, without locking: no other thread may reach the ring any more.
void ring_buffer_destroy(ring_buffer_t* ring);
// False only for NULL arguments. A full ring drops its oldest entry and runs its callbacks outside its lock.
[[nodiscard]] bool ring_buffer_push(ring_buffer_t* ring, const ring_buffer_entry_t* entry);
[[nodiscard]] bool ring_buffer_pop(ring_buffer_t* ring, ring_buffer_entry_t* out);
// The newest entry, unless `keep` or fewer are held. A pool hands out the message returned last, whose bytes
// are still in the cache, rather than cycling through all of them.
[[nodiscard]] bool ring_buffer_pop_newest(ring_buffer_t* ring, int32_t keep, ring_buffer_entry_t* out);
// Up to `max` oldest entries, in order; their number.
[[nodiscard]] int32_t ring_buffer_pop_many(ring_buffer_t* ring, ring_buffer_entry_t* out, int32_t max);
// Empties the ring, handing each entry to on_removed under the ring's lock.
void ring_buffer_clear(ring_buffer_t* ring);
// Entries held now; for reserves and tests.
[[nodiscard]] int32_t ring_buffer_count(ring_buffer_t* ring);
