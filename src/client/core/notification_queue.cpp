#include "client/core/notification_queue.h"

#include <cstddef>
#include <cstring>

#include "corlane_protocol/clp_packet.h"

// The dispatch reads these members, all within what the queue keeps.
static_assert(sizeof(clp_property_value::display_id) <= queued_value_bytes);
static_assert(sizeof(clp_property_value::display_area) <= queued_value_bytes);
static_assert(sizeof(clp_property_value::user_presence) <= queued_value_bytes);
static_assert(sizeof(clp_property_value::face_id_state) <= queued_value_bytes);
// A queued entry is handed on in the form in which the client hands on a notification package.
static_assert(offsetof(notification_view, value) == offsetof(clp_packet, record) - offsetof(clp_packet, id));

namespace {

void erase_at(notification_queue* queue, int32_t index) {
    std::memmove(&queue->entries[index], &queue->entries[index + 1],
                 sizeof(queued_notification) * static_cast<std::size_t>(queue->count - index - 1));
    --queue->count;
}

// The oldest entry whose property has a later entry too; with fewer properties than places, a full queue has one.
int32_t oldest_superseded(const notification_queue* queue) {
    for (int32_t i = 0; i < queue->count; ++i) {
        for (int32_t j = i + 1; j < queue->count; ++j) {
            if (queue->entries[j].property == queue->entries[i].property) return i;
        }
    }
    return -1;
}

} // namespace

static_assert(CLP_PROPERTYCOUNT - 1 < notification_queue_capacity, "a full queue always holds a superseded value");

void notification_queue_append(notification_queue* queue, uint32_t property, const clp_property_value* value) {
    if (property == CLP_PROPERTY_ENUM_INVALID || property >= CLP_PROPERTYCOUNT || value == nullptr) return;
    if (queue->count == notification_queue_capacity) {
        const int32_t superseded = oldest_superseded(queue);
        if (superseded < 0) return;
        erase_at(queue, superseded);
    }
    queued_notification& entry = queue->entries[queue->count++];
    entry.property = property;
    std::memcpy(entry.value, value, queued_value_bytes);
}

void notification_queue_remove_first(notification_queue* queue, uint32_t property) {
    for (int32_t i = 0; i < queue->count; ++i) {
        if (queue->entries[i].property != property) continue;
        --queue->count;
        if (i != queue->count) queue->entries[i] = queue->entries[queue->count];
        return;
    }
}

void notification_queue_keep(notification_queue* queue, uint32_t property_mask) {
    int32_t kept = 0;
    for (int32_t i = 0; i < queue->count; ++i) {
        const uint32_t property = queue->entries[i].property;
        if (property < 32 && (property_mask >> property & 1u) != 0) {
            if (kept != i) queue->entries[kept] = queue->entries[i];
            ++kept;
        }
    }
    queue->count = kept;
}

int32_t notification_queue_take(notification_queue* queue, queued_notification (&out)[notification_queue_capacity]) {
    const int32_t count = queue->count;
    std::memcpy(out, queue->entries, sizeof(queued_notification) * static_cast<std::size_t>(count));
    queue->count = 0;
    return count;
}

void notification_queue_view(const queued_notification& entry, notification_view* out) {
    std::memset(out, 0, sizeof *out);
    out->property = entry.property;
    std::memcpy(&out->value, entry.value, queued_value_bytes);
}
