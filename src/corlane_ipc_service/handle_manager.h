#pragma once
// Handles to a channel's client records: (slot << 32) | generation. A record is used only while its slot is
// held, and destroying a handle bumps the generation, so a stale handle finds nothing even once the slot is
// reused.

#include <cstdint>

#include "sif/sif.h"

// The handle of no client; no handle that a manager gives out equals it.
inline constexpr uint64_t clis_no_client = ~uint64_t{0};

inline constexpr int32_t handle_manager_slots = 2;

struct handle_slot {
    sif_mutex* lock; // guards generation and object; held from acquire (or create) to release (or destroy)
    uint32_t generation;
    int32_t next_free; // -1 ends the free list
    void* object;      // NULL while free
};

struct handle_manager_t {
    alignas(8) uint8_t sif_storage[sif_context_size(1 + handle_manager_slots, 0, 0)];
    sif_context* sif;
    sif_mutex* free_list_lock; // guards free_head and next_free
    int32_t free_head;
    handle_slot slots[handle_manager_slots];
};

[[nodiscard]] bool handle_manager_create(handle_manager_t* manager);
void handle_manager_destroy(handle_manager_t* manager);
// A handle to `object` with its slot held, or false when both slots are taken.
[[nodiscard]] bool handle_manager_create_handle(handle_manager_t* manager, void* object, uint64_t* handle);
// The object with its slot held, or NULL for a stale or unknown handle.
[[nodiscard]] void* handle_manager_acquire(handle_manager_t* manager, uint64_t handle);
void handle_manager_release(handle_manager_t* manager, uint64_t handle, const void* object);
// The caller holds the slot; it is freed and released.
void handle_manager_destroy_handle(handle_manager_t* manager, uint64_t handle);

[[nodiscard]] constexpr uint32_t handle_slot_of(uint64_t handle) {
    return static_cast<uint32_t>(handle >> 32);
}
[[nodiscard]] constexpr uint32_t handle_generation_of(uint64_t handle) {
    return static_cast<uint32_t>(handle);
}
