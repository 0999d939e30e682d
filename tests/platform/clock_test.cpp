#include "platform/clock.h"

#include <gtest/gtest.h>

namespace {

TEST(Clock, CounterIsMonotonicAndSleepWaitsAtLeastItsTime) {
    uint64_t frequency = 0;
    ASSERT_TRUE(plat_counter_frequency(&frequency));
    ASSERT_GT(frequency, 0u);
    uint64_t before = 0;
    uint64_t after = 0;
    ASSERT_TRUE(plat_counter_read(&before));
    plat_sleep_ms(20);
    ASSERT_TRUE(plat_counter_read(&after));
    // Only a lower bound: how much longer the sleep took depends on the machine.
    EXPECT_GE((after - before) * 1000 / frequency, 19u);
}

TEST(Clock, LocalTimeIsACalendarDateWithAPlausibleOffset) {
    plat_calendar_time now{};
    ASSERT_TRUE(plat_local_time(&now));
    EXPECT_GE(now.year, 2020);
    EXPECT_TRUE(now.month >= 1 && now.month <= 12);
    EXPECT_TRUE(now.day >= 1 && now.day <= 31);
    EXPECT_TRUE(now.hour >= 0 && now.hour <= 23);
    EXPECT_TRUE(now.utc_offset_minutes >= -14 * 60 && now.utc_offset_minutes <= 14 * 60);
}

} // namespace
