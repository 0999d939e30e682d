#pragma once
// A module without tracker or services, as platmod_create leaves it and a restart prepares it: its own three
// locks, no display area, the gaze filters configured. The tests of its computations and its fuzz case feed such
// a module by hand.

#include "legacy_ztp/platmod/platmod_internal.h"

// Builds the module in `memory` (8-aligned, platmod_memory_bytes); null when it cannot be built.
inline platmod_t* platmod_bare_create(void* memory, const custom_alloc& allocator) {
    platmod_t* p = nullptr;
    const platmod_create_params_t params{nullptr, allocator, "zorva-ztp://bare", "bare", memory, platmod_memory_bytes};
    if (platmod_create(&p, &params) != 0 || p == nullptr) return nullptr;
    p->sif = sif_context_create(3, 0, 0, p->sif_memory, sizeof p->sif_memory);
    p->data_mutex = sif_mutex_create(p->sif);
    p->callback_mutex = sif_mutex_create(p->sif);
    p->state_mutex = sif_mutex_create(p->sif);
    set_display_area(p, nullptr);
    for (platmod_one_euro_t& filter : p->filters) one_euro_configure(&filter);
    return p;
}

// Frees what the rings still hold, and the locks.
inline void platmod_bare_destroy(platmod_t* p) {
    free_queued_payloads(p);
    release_frame_buffers(p);
    sif_context_destroy(p->sif);
}
