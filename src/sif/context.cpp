#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/clock.h"
#include "sif/sif.h"

namespace {
// Starts the lifetime of `count` free slots at *bytes and moves *bytes past them.
template <typename Slot>
Slot* place_pool(unsigned char** bytes, int32_t count) {
    unsigned char* first = *bytes;
    for (int32_t i = 0; i < count; ++i) {
        new (*bytes) Slot{};
        *bytes += sizeof(Slot);
    }
    return std::launder(reinterpret_cast<Slot*>(first));
}
} // namespace

sif_context* sif_context_create(int32_t mutex_count, int32_t event_count, int32_t thread_count, void* memory,
                                uint64_t memory_size) {
    if (mutex_count < 0 || event_count < 0 || thread_count < 0) return nullptr;
    const uint64_t size = sif_context_size(mutex_count, event_count, thread_count);
    uint64_t frequency = 0;
    if (!plat_counter_frequency(&frequency)) return nullptr;

    void* block = memory;
    if (block != nullptr) {
        if (size > memory_size || reinterpret_cast<uintptr_t>(block) % alignof(sif_context) != 0) return nullptr;
        std::memset(block, 0, size);
    } else {
        block = std::calloc(1, size);
        if (block == nullptr) return nullptr;
    }

    auto* context = new (block) sif_context{};
    auto* bytes = static_cast<unsigned char*>(block) + sif_header_bytes;
    context->mutexes = place_pool<sif_mutex>(&bytes, mutex_count);
    context->events = place_pool<sif_event>(&bytes, event_count);
    context->threads = place_pool<sif_thread>(&bytes, thread_count);

    if (!plat_mutex_init(&context->lock)) {
        if (memory == nullptr) std::free(block);
        return nullptr;
    }
    context->frequency = frequency;
    context->size = size;
    context->mutex_count = mutex_count;
    context->event_count = event_count;
    context->thread_count = thread_count;
    context->processor_count = static_cast<int32_t>(plat_processor_count());
    context->allocated = memory == nullptr ? 1 : 0;
    return context;
}

void sif_context_destroy(sif_context* context) {
    if (context == nullptr) return;
    for (int32_t i = 0; i < context->event_count; ++i) {
        sif_event& event = context->events[i];
        if (event.in_use == 0) continue;
        plat_mutex_destroy(&event.lock);
        plat_cond_destroy(&event.wake);
    }
    for (int32_t i = 0; i < context->mutex_count; ++i) {
        if (context->mutexes[i].in_use != 0) plat_mutex_destroy(&context->mutexes[i].lock);
    }
    plat_mutex_destroy(&context->lock);
    if (context->allocated != 0) std::free(context);
}
