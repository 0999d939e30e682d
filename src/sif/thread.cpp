#include <cstring>

#include "sif/pool.h"
#include "sif/sif.h"

namespace {
// The thread settles its own priority and processors before the procedure's first instruction.
plat_thread_result sif_thread_main(void* argument) {
    auto* thread = static_cast<sif_thread*>(argument);
    // A refused priority or processor set leaves the thread as the system made it; it still runs.
    if (thread->priority != sif_priority_unchanged) (void)plat_thread_set_priority(thread->priority);
    if (thread->affinity_mask != sif_affinity_any) (void)plat_thread_set_affinity(thread->affinity_mask);
    thread->proc(thread, thread->name, thread->user);
    return plat_thread_result{};
}

// Whether the mask names at least one of the machine's processors, bit positions taken modulo 32.
bool names_a_processor(uint32_t mask, int32_t processor_count) {
    for (int32_t i = 0; i < processor_count; ++i) {
        if ((mask >> (i % 32)) & 1U) return true;
    }
    return false;
}

void copy_name(char (&out)[sif_thread_name_bytes], const char* name) {
    const std::size_t length = strnlen(name, sif_thread_name_bytes - 1);
    std::memcpy(out, name, length);
    out[length] = '\0';
}
} // namespace

sif_thread* sif_thread_create(sif_context* context, sif_thread_proc proc, const sif_thread_attributes* attributes,
                              const char* name, void* user) {
    if (context == nullptr || proc == nullptr || name == nullptr) return nullptr;
    uint8_t priority = sif_priority_unchanged;
    uint32_t affinity_mask = sif_affinity_any;
    uint32_t stack_size = 0;
    if (attributes != nullptr) {
        if (attributes->priority >= plat_thread_priority_count) return nullptr;
        if (attributes->affinity_mask != sif_affinity_any &&
            !names_a_processor(attributes->affinity_mask, context->processor_count)) {
            return nullptr;
        }
        priority = static_cast<uint8_t>(attributes->priority);
        affinity_mask = attributes->affinity_mask;
        stack_size = attributes->stack_size;
    }

    sif_pool_lock held(context);
    sif_thread* thread = sif_first_free(context->threads, context->thread_count);
    if (thread == nullptr) return nullptr;
    thread->owner = context;
    thread->proc = proc;
    thread->user = user;
    thread->priority = priority;
    thread->affinity_mask = affinity_mask;
    copy_name(thread->name, name);
    if (!plat_thread_start(&thread->handle, stack_size, &sif_thread_main, thread)) {
        *thread = sif_thread{};
        return nullptr;
    }
    thread->in_use = 1;
    return thread;
}

void sif_thread_join(sif_thread* thread) {
    if (thread == nullptr) return;
    plat_thread_join(&thread->handle);
    sif_pool_lock held(thread->owner);
    *thread = sif_thread{};
}
