// The queue of initial property values: what it keeps when full, what an unsubscription leaves.

#include <gtest/gtest.h>

#include <vector>

#include "client/core/notification_queue.h"

namespace {

clp_property_value numbered(uint32_t n) {
    clp_property_value value{};
    value.calibration_id = n;
    return value;
}

// {property, number} of every entry, in order.
std::vector<std::pair<uint32_t, uint32_t>> contents(const notification_queue& queue) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (int32_t i = 0; i < queue.count; ++i) {
        notification_view view;
        notification_queue_view(queue.entries[i], &view);
        out.emplace_back(view.property, view.value.calibration_id);
    }
    return out;
}

TEST(NotificationQueue, AFullQueueKeepsTheNewestValueOfEveryProperty) {
    notification_queue queue{};
    // Properties 1 to 19 once each, then property 5 again: the twentieth place.
    for (uint32_t p = 1; p < CLP_PROPERTYCOUNT; ++p) {
        const clp_property_value v = numbered(p);
        notification_queue_append(&queue, p, &v);
    }
    const clp_property_value again = numbered(500);
    notification_queue_append(&queue, 5, &again);
    ASSERT_EQ(queue.count, notification_queue_capacity);
    // Full: the superseded first value of property 5 makes room for the newest of property 7.
    const clp_property_value seven = numbered(700);
    notification_queue_append(&queue, 7, &seven);
    ASSERT_EQ(queue.count, notification_queue_capacity);
    const auto now = contents(queue);
    int fives = 0;
    for (const auto& [property, number] : now) fives += property == 5 ? 1 : 0;
    EXPECT_EQ(fives, 1);
    EXPECT_EQ(now[18], (std::pair<uint32_t, uint32_t>{5, 500}));
    EXPECT_EQ(now.back(), (std::pair<uint32_t, uint32_t>{7, 700}));
    // Every property is still there.
    for (uint32_t p = 1; p < CLP_PROPERTYCOUNT; ++p) {
        bool found = false;
        for (const auto& entry : now) found = found || entry.first == p;
        EXPECT_TRUE(found) << p;
    }
}

TEST(NotificationQueue, ValuesOfNoPropertyTakeNoPlace) {
    notification_queue queue{};
    const clp_property_value v = numbered(1);
    for (int i = 0; i < 30; ++i) notification_queue_append(&queue, CLP_PROPERTY_ENUM_INVALID, &v);
    notification_queue_append(&queue, CLP_PROPERTYCOUNT, &v);
    EXPECT_EQ(queue.count, 0);
}

TEST(NotificationQueue, KeepingAndRemovingLeaveTheOthersInPlace) {
    notification_queue queue{};
    for (const uint32_t p : {1u, 17u, 11u, 2u, 17u}) {
        const clp_property_value v = numbered(p * 10);
        notification_queue_append(&queue, p, &v);
    }
    notification_queue keep = queue;
    notification_queue_keep(&keep, (1u << 11) | (1u << 17));
    EXPECT_EQ(contents(keep), (std::vector<std::pair<uint32_t, uint32_t>>{{17, 170}, {11, 110}, {17, 170}}));
    // Removing takes the first of the property and moves the last entry into its place.
    notification_queue_remove_first(&queue, 17);
    EXPECT_EQ(contents(queue), (std::vector<std::pair<uint32_t, uint32_t>>{{1, 10}, {17, 170}, {11, 110}, {2, 20}}));

    queued_notification taken[notification_queue_capacity];
    EXPECT_EQ(notification_queue_take(&queue, taken), 4);
    EXPECT_EQ(taken[3].property, 2u);
    EXPECT_EQ(queue.count, 0);
}

} // namespace
