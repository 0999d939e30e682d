#include "platform/event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

struct event_fixture : ::testing::Test {
    void TearDown() override {
        for (auto& e : events) plat_event_close(&e);
    }
    plat_event* make(plat_event_mode mode, bool set = false) {
        EXPECT_TRUE(plat_event_create(&events[made], mode, set));
        return &events[made++];
    }
    plat_event events[plat_wait_max_handles + 1]{};
    uint32_t made = 0;
};

plat_wait_result wait_one(plat_event* event, uint32_t timeout_ms) {
    const plat_wait_handle handle = plat_event_wait_handle(event);
    uint32_t index = 99;
    return plat_wait_any(&handle, 1, timeout_ms, &index);
}

TEST_F(event_fixture, AutoResetIsConsumedByTheWaitThatReportsItAndManualResetStaysUntilReset) {
    plat_event* automatic = make(PLAT_EVENT_AUTO_RESET);
    plat_event* manual = make(PLAT_EVENT_MANUAL_RESET);
    EXPECT_EQ(wait_one(automatic, 0), PLAT_WAIT_TIMED_OUT);
    // Setting twice is still one signal.
    ASSERT_TRUE(plat_event_set(automatic));
    ASSERT_TRUE(plat_event_set(automatic));
    EXPECT_EQ(wait_one(automatic, 0), PLAT_WAIT_SIGNALLED);
    EXPECT_EQ(wait_one(automatic, 0), PLAT_WAIT_TIMED_OUT);

    ASSERT_TRUE(plat_event_set(manual));
    EXPECT_EQ(wait_one(manual, 0), PLAT_WAIT_SIGNALLED);
    EXPECT_TRUE(plat_event_poll(manual));
    ASSERT_TRUE(plat_event_reset(manual));
    EXPECT_FALSE(plat_event_poll(manual));
    ASSERT_TRUE(plat_event_reset(manual)); // resetting a reset event is no failure

    // Looking at an auto-reset event takes its signal.
    ASSERT_TRUE(plat_event_set(automatic));
    EXPECT_TRUE(plat_event_poll(automatic));
    EXPECT_FALSE(plat_event_poll(automatic));
    EXPECT_TRUE(plat_event_poll(make(PLAT_EVENT_MANUAL_RESET, true)));
}

TEST_F(event_fixture, TheFirstReadyHandleInListOrderWinsAndOnlyItsSignalIsTaken) {
    plat_wait_handle handles[3];
    plat_event* list[3];
    for (int i = 0; i < 3; ++i) {
        list[i] = make(PLAT_EVENT_AUTO_RESET);
        handles[i] = plat_event_wait_handle(list[i]);
    }
    ASSERT_TRUE(plat_event_set(list[2]));
    ASSERT_TRUE(plat_event_set(list[1]));
    uint32_t index = 99;
    ASSERT_EQ(plat_wait_any(handles, 3, 0, &index), PLAT_WAIT_SIGNALLED);
    EXPECT_EQ(index, 1u);
    ASSERT_EQ(plat_wait_any(handles, 3, 0, &index), PLAT_WAIT_SIGNALLED);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(plat_wait_any(handles, 3, 0, &index), PLAT_WAIT_TIMED_OUT);
}

TEST_F(event_fixture, TheWaitTellsWhichHandlesMayHaveBeenReadyAndClearsThoseThatWereNot) {
    plat_wait_handle handles[3];
    for (auto& h : handles) h = plat_event_wait_handle(make(PLAT_EVENT_MANUAL_RESET));
    ASSERT_TRUE(plat_event_set(&events[1]));
    ASSERT_TRUE(plat_event_set(&events[2]));
    uint32_t index = 99;
    uint64_t maybe_ready = 0;
    ASSERT_EQ(plat_wait_any(handles, 3, 0, &index, &maybe_ready), PLAT_WAIT_SIGNALLED);
    EXPECT_EQ(index, 1u);
    // The one before the reported one was not ready; both set ones may have been.
    EXPECT_EQ(maybe_ready & 0x7, 0x6u);
    ASSERT_TRUE(plat_event_reset(&events[1]));
    ASSERT_TRUE(plat_event_reset(&events[2]));
    maybe_ready = ~uint64_t{0};
    EXPECT_EQ(plat_wait_any(handles, 3, 0, &index, &maybe_ready), PLAT_WAIT_TIMED_OUT);
    EXPECT_EQ(maybe_ready, 0u);
}

TEST_F(event_fixture, ListsOfOneToSixtyFourHandlesAreWaitedOnAndOthersFail) {
    plat_wait_handle handles[plat_wait_max_handles + 1];
    for (auto& h : handles) h = plat_event_wait_handle(make(PLAT_EVENT_AUTO_RESET));
    ASSERT_TRUE(plat_event_set(&events[plat_wait_max_handles - 1]));
    uint32_t index = 0;
    ASSERT_EQ(plat_wait_any(handles, plat_wait_max_handles, 0, &index), PLAT_WAIT_SIGNALLED);
    EXPECT_EQ(index, plat_wait_max_handles - 1);
    EXPECT_EQ(plat_wait_any(handles, plat_wait_max_handles + 1, 0, &index), PLAT_WAIT_FAILED);
    EXPECT_EQ(plat_wait_any(handles, 0, 0, &index), PLAT_WAIT_FAILED);
}

TEST_F(event_fixture, ASetFromAnotherThreadWakesABlockedWaiter) {
    plat_event* event = make(PLAT_EVENT_AUTO_RESET);
    std::thread setter([event] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_TRUE(plat_event_set(event));
    });
    EXPECT_EQ(wait_one(event, plat_wait_forever), PLAT_WAIT_SIGNALLED);
    setter.join();
}

TEST_F(event_fixture, AClosedEventFailsQuietly) {
    plat_event* event = make(PLAT_EVENT_MANUAL_RESET);
    plat_event_close(event);
    plat_event_close(event);
    EXPECT_FALSE(plat_event_set(event));
    EXPECT_FALSE(plat_event_poll(event));
    EXPECT_EQ(wait_one(event, 0), PLAT_WAIT_FAILED);
}

TEST(WaitGroup, WithoutMembersIsNotReadyOnceTaken) {
    plat_wait_group group{};
    ASSERT_TRUE(plat_wait_group_create(&group));
    const plat_wait_handle handle = plat_wait_group_wait_handle(&group);
    uint32_t index = 0;
    // With no members there is nothing to keep it ready once looked at; Windows' shared event starts set.
    (void)plat_wait_group_take(&group);
    EXPECT_FALSE(plat_wait_group_take(&group));
    EXPECT_EQ(plat_wait_any(&handle, 1, 0, &index), PLAT_WAIT_TIMED_OUT);
    plat_wait_group_close(&group);
    plat_wait_group_close(&group);
}

} // namespace
