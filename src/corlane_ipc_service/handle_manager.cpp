#include "corlane_ipc_service/handle_manager.h"

#include <cstring>

namespace {

handle_slot* slot_of(handle_manager_t* manager, uint64_t handle) {
    const uint32_t slot = handle_slot_of(handle);
    if (manager == nullptr || manager->sif == nullptr || slot >= handle_manager_slots) {
        return nullptr;
    }
    return &manager->slots[slot];
}

} // namespace

bool handle_manager_create(handle_manager_t* manager) {
    if (manager == nullptr) {
        return false;
    }
    std::memset(manager, 0, sizeof *manager);
    manager->sif =
        sif_context_create(1 + handle_manager_slots, 0, 0, manager->sif_storage, sizeof manager->sif_storage);
    if (manager->sif == nullptr) {
        return false;
    }
    manager->free_list_lock = sif_mutex_create(manager->sif);
    bool built = manager->free_list_lock != nullptr;
    for (int32_t slot = 0; slot < handle_manager_slots; ++slot) {
        manager->slots[slot].lock = sif_mutex_create(manager->sif);
        manager->slots[slot].next_free = slot + 1 < handle_manager_slots ? slot + 1 : -1;
        built = built && manager->slots[slot].lock != nullptr;
    }
    if (!built) {
        handle_manager_destroy(manager);
        return false;
    }
    return true;
}

void handle_manager_destroy(handle_manager_t* manager) {
    if (manager == nullptr || manager->sif == nullptr) {
        return;
    }
    // The context deletes every mutex still in use.
    sif_context_destroy(manager->sif);
    manager->sif = nullptr;
}

bool handle_manager_create_handle(handle_manager_t* manager, void* object, uint64_t* handle) {
    if (manager == nullptr || manager->sif == nullptr || handle == nullptr) {
        return false;
    }
    sif_mutex_lock(manager->free_list_lock);
    const int32_t slot = manager->free_head;
    if (slot < 0) {
        sif_mutex_unlock(manager->free_list_lock);
        return false;
    }
    handle_slot& chosen = manager->slots[slot];
    sif_mutex_lock(chosen.lock);
    manager->free_head = chosen.next_free;
    sif_mutex_unlock(manager->free_list_lock);
    chosen.next_free = -1;
    chosen.object = object;
    *handle = (static_cast<uint64_t>(slot) << 32) | chosen.generation;
    return true;
}

void* handle_manager_acquire(handle_manager_t* manager, uint64_t handle) {
    handle_slot* slot = slot_of(manager, handle);
    if (slot == nullptr) {
        return nullptr;
    }
    sif_mutex_lock(slot->lock);
    if (slot->generation == handle_generation_of(handle) && slot->object != nullptr) {
        return slot->object;
    }
    sif_mutex_unlock(slot->lock);
    return nullptr;
}

void handle_manager_release(handle_manager_t* manager, uint64_t handle, const void* object) {
    handle_slot* slot = slot_of(manager, handle);
    if (slot != nullptr && object != nullptr) {
        sif_mutex_unlock(slot->lock);
    }
}

void handle_manager_destroy_handle(handle_manager_t* manager, uint64_t handle) {
    handle_slot* slot = slot_of(manager, handle);
    if (slot == nullptr) {
        return;
    }
    ++slot->generation;
    slot->object = nullptr;
    // The slot is given up before the free list is taken, so that the two locks are only ever taken in the order
    // free list, then slot. Meanwhile no stale handle matches and no new handle can take the slot.
    sif_mutex_unlock(slot->lock);
    sif_mutex_lock(manager->free_list_lock);
    slot->next_free = manager->free_head;
    manager->free_head = static_cast<int32_t>(handle_slot_of(handle));
    sif_mutex_unlock(manager->free_list_lock);
}
