#pragma once
// The property values waiting for the next callback processing: the current values that new subscriptions are
// answered with. The queue itself takes no lock; the device guards it with its notification mutex.

#include <cstdint>

#include "corlane_protocol/clp_enums.h"
#include "corlane_protocol/clp_property_records.h"

// Of a value only what the dispatch reads is kept; the display id is the longest of that.
inline constexpr uint32_t queued_value_bytes = clp_property_text_size;

struct queued_notification {
    uint32_t property;
    alignas(8) uint8_t value[queued_value_bytes];
};

inline constexpr int32_t notification_queue_capacity = 20;

// Entries 0 to count - 1, oldest first.
struct notification_queue {
    queued_notification entries[notification_queue_capacity];
    int32_t count;
};

// Appends a copy of the value. A value that names no property is dropped. A full queue first gives up the oldest
// entry that a later one of its property supersedes, so that every property keeps its newest value.
void notification_queue_append(notification_queue* queue, uint32_t property, const clp_property_value* value);
// Removes the first entry of `property`, moving the last entry into its place.
void notification_queue_remove_first(notification_queue* queue, uint32_t property);
// Keeps only the entries whose property is in `property_mask` (bit n for property n), in their order.
void notification_queue_keep(notification_queue* queue, uint32_t property_mask);
// Moves every entry out, oldest first, and empties the queue; returns how many.
[[nodiscard]] int32_t notification_queue_take(notification_queue* queue,
                                              queued_notification (&out)[notification_queue_capacity]);
// The entry as the record that notifications travel in, {property, a zero word, the value}.
struct notification_view {
    uint32_t property;
    uint32_t unused;
    clp_property_value value;
};
void notification_queue_view(const queued_notification& entry, notification_view* out);
