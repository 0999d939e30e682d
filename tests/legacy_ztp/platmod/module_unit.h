#pragma once
// An instance without tracker or services: zeroed as platmod_create leaves it, with an allocator, so that the
// rings, filters, estimator and emitters can be fed records worked out by hand.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "legacy_ztp/platmod/platmod_emit.h"
#include "platmod_bare.h"
#include "recorders.h"
#include "support/counting_allocator.h"

struct module_unit {
    counting_allocator allocator;
    std::unique_ptr<uint8_t[]> block{new uint8_t[platmod_memory_bytes + 8]};
    platmod_t* p = nullptr;

    module_unit() {
        void* aligned = block.get() + (8 - reinterpret_cast<uintptr_t>(block.get()) % 8) % 8;
        p = platmod_bare_create(aligned, allocator.triple());
        if (p == nullptr) {
            ADD_FAILURE() << "platmod_create refused " << platmod_memory_bytes << " bytes";
            std::abort();
        }
    }
    ~module_unit() { platmod_bare_destroy(p); }

    void gaze(const tracker_gaze_record& record) const { (void)platmod_tracker_callbacks.gaze(p, &record); }
    template <typename Fn>
    void subscribe(platmod_slot slot, Fn fn, void* user) {
        slot_store(p, slot, reinterpret_cast<platmod_any_fn>(fn), user);
    }
};

// A sample at `t_us` with both eyes' validity codes and the same 2D point for both.
inline tracker_gaze_record sample(int64_t t_us, uint32_t left_validity = 0, uint32_t right_validity = 0, float x = 0.5F,
                                  float y = 0.5F) {
    tracker_gaze_record r{};
    r.timestamp_us = t_us;
    r.left.validity = left_validity;
    r.right.validity = right_validity;
    r.left.gaze_point_2d[0] = r.right.gaze_point_2d[0] = x;
    r.left.gaze_point_2d[1] = r.right.gaze_point_2d[1] = y;
    return r;
}
