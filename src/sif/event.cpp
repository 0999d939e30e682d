#include <cstdint>

#include "sif/pool.h"
#include "sif/sif.h"

namespace {
constexpr uint32_t microseconds_per_millisecond = 1000;

// Holds an event's own lock for a scope.
class event_lock {
public:
    explicit event_lock(sif_event* event) : event_(event) { plat_mutex_lock(&event_->lock); }
    ~event_lock() { plat_mutex_unlock(&event_->lock); }
    event_lock(const event_lock&) = delete;
    event_lock& operator=(const event_lock&) = delete;

private:
    sif_event* event_;
};

bool is_set(const sif_event* event) {
    return event->count >= event->target;
}
} // namespace

sif_event* sif_event_create(sif_context* context, uint32_t target) {
    if (context == nullptr) return nullptr;
    sif_pool_lock held(context);
    sif_event* event = sif_first_free(context->events, context->event_count);
    if (event == nullptr || !plat_mutex_init(&event->lock)) return nullptr;
    if (!plat_cond_init(&event->wake)) {
        plat_mutex_destroy(&event->lock);
        return nullptr;
    }
    event->owner = context;
    event->target = target;
    event->count = 0;
    event->in_use = 1;
    return event;
}

void sif_event_destroy(sif_event* event) {
    if (event == nullptr) return;
    plat_mutex_destroy(&event->lock);
    plat_cond_destroy(&event->wake);
    sif_pool_lock held(event->owner);
    event->in_use = 0;
    event->count = 0;
}

void sif_event_signal(sif_event* event) {
    uint32_t count = 0;
    {
        event_lock held(event);
        // Saturates rather than wrapping to 0, which would read as unset.
        if (event->count != UINT32_MAX) ++event->count;
        count = event->count;
    }
    if (count == event->target) plat_cond_wake_one(&event->wake);
}

int sif_event_wait(sif_event* event, int reset_first, uint32_t timeout_us) {
    event_lock held(event);
    const uint64_t start_us = sif_clock_us(event->owner);
    if (reset_first != 0) event->count = 0;
    const uint64_t limit_ms = timeout_us / microseconds_per_millisecond;
    int result = -1;
    while (true) {
        if (is_set(event)) {
            result = 0;
            break;
        }
        const uint64_t elapsed_ms = (sif_clock_us(event->owner) - start_us) / microseconds_per_millisecond;
        if (elapsed_ms >= limit_ms) break;
        // A signal that lands as the sleep runs out still counts: the loop looks once more before giving up.
        if (!plat_cond_wait_ms(&event->wake, &event->lock, static_cast<uint32_t>(limit_ms - elapsed_ms))) {
            result = is_set(event) ? 0 : -1;
            break;
        }
    }
    event->count = 0;
    return result;
}

void sif_event_wait_infinite(sif_event* event, int reset_first) {
    event_lock held(event);
    if (reset_first != 0) event->count = 0;
    while (!is_set(event)) plat_cond_wait(&event->wake, &event->lock);
    event->count = 0;
}
