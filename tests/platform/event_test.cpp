#include "platform/event.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#if !defined(_WIN32)
#include <sys/eventfd.h>
#include <unistd.h>
#endif

namespace {

using wait_fn = plat_wait_result (*)(plat_wait_set* set, const plat_wait_handle* handles, uint32_t count,
                                     uint32_t timeout_ms, uint32_t* index, uint64_t* maybe_ready);

plat_wait_result plain_wait(plat_wait_set* /*set*/, const plat_wait_handle* handles, uint32_t count,
                            uint32_t timeout_ms, uint32_t* index, uint64_t* maybe_ready) {
    return plat_wait_any(handles, count, timeout_ms, index, maybe_ready);
}

// Each case runs through the plain wait and through a wait set, which must give the same answers.
struct event_fixture : ::testing::TestWithParam<wait_fn> {
    void SetUp() override { EXPECT_TRUE(plat_wait_set_create(&wait_set)); }
    void TearDown() override {
        for (auto& e : events) plat_event_close(&e);
        plat_wait_set_close(&wait_set);
    }
    plat_event* make(plat_event_mode mode, bool set = false) {
        EXPECT_TRUE(plat_event_create(&events[made], mode, set));
        return &events[made++];
    }
    plat_wait_result wait(const plat_wait_handle* handles, uint32_t count, uint32_t timeout_ms, uint32_t* index,
                          uint64_t* maybe_ready = nullptr) {
        return GetParam()(&wait_set, handles, count, timeout_ms, index, maybe_ready);
    }
    // Makes events until the system gives one the number `native`, which a close has just freed; the ones made
    // meanwhile, under lower numbers that were free, stay open until the end.
    plat_event* make_under(intptr_t native, plat_event_mode mode) {
        for (int tries = 0; tries < 16; ++tries) {
            plat_event* event = make(mode);
            if (plat_event_wait_handle(event).native == native) return event;
        }
        ADD_FAILURE() << "the system did not give the closed number back";
        return nullptr;
    }
    plat_wait_result wait_one(plat_event* event, uint32_t timeout_ms) {
        const plat_wait_handle handle = plat_event_wait_handle(event);
        uint32_t index = 99;
        return wait(&handle, 1, timeout_ms, &index);
    }
    plat_event events[plat_wait_max_handles + 1]{};
    uint32_t made = 0;
    plat_wait_set wait_set{};
};

TEST_P(event_fixture, AutoResetIsConsumedByTheWaitThatReportsItAndManualResetStaysUntilReset) {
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

TEST_P(event_fixture, TheFirstReadyHandleInListOrderWinsAndOnlyItsSignalIsTaken) {
    plat_wait_handle handles[3];
    plat_event* list[3];
    for (int i = 0; i < 3; ++i) {
        list[i] = make(PLAT_EVENT_AUTO_RESET);
        handles[i] = plat_event_wait_handle(list[i]);
    }
    ASSERT_TRUE(plat_event_set(list[2]));
    ASSERT_TRUE(plat_event_set(list[1]));
    uint32_t index = 99;
    ASSERT_EQ(wait(handles, 3, 0, &index), PLAT_WAIT_SIGNALLED);
    EXPECT_EQ(index, 1u);
    ASSERT_EQ(wait(handles, 3, 0, &index), PLAT_WAIT_SIGNALLED);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(wait(handles, 3, 0, &index), PLAT_WAIT_TIMED_OUT);

    // The same handles in another order: positions are those of the list given now.
    const plat_wait_handle reversed[3] = {handles[2], handles[1], handles[0]};
    ASSERT_TRUE(plat_event_set(list[0]));
    ASSERT_TRUE(plat_event_set(list[1]));
    ASSERT_EQ(wait(reversed, 3, 0, &index), PLAT_WAIT_SIGNALLED);
    EXPECT_EQ(index, 1u);
    ASSERT_EQ(wait(reversed, 3, 0, &index), PLAT_WAIT_SIGNALLED);
    EXPECT_EQ(index, 2u);
}

TEST_P(event_fixture, TheWaitTellsWhichHandlesMayHaveBeenReadyAndClearsThoseThatWereNot) {
    plat_wait_handle handles[3];
    for (auto& h : handles) h = plat_event_wait_handle(make(PLAT_EVENT_MANUAL_RESET));
    ASSERT_TRUE(plat_event_set(&events[1]));
    ASSERT_TRUE(plat_event_set(&events[2]));
    uint32_t index = 99;
    uint64_t maybe_ready = 0;
    ASSERT_EQ(wait(handles, 3, 0, &index, &maybe_ready), PLAT_WAIT_SIGNALLED);
    EXPECT_EQ(index, 1u);
    // The one before the reported one was not ready; both set ones may have been.
    EXPECT_EQ(maybe_ready & 0x7, 0x6u);
    ASSERT_TRUE(plat_event_reset(&events[1]));
    ASSERT_TRUE(plat_event_reset(&events[2]));
    maybe_ready = ~uint64_t{0};
    EXPECT_EQ(wait(handles, 3, 0, &index, &maybe_ready), PLAT_WAIT_TIMED_OUT);
    EXPECT_EQ(maybe_ready, 0u);
}

TEST_P(event_fixture, ListsOfOneToSixtyFourHandlesAreWaitedOnAndOthersFail) {
    plat_wait_handle handles[plat_wait_max_handles + 1];
    for (auto& h : handles) h = plat_event_wait_handle(make(PLAT_EVENT_AUTO_RESET));
    ASSERT_TRUE(plat_event_set(&events[plat_wait_max_handles - 1]));
    uint32_t index = 0;
    ASSERT_EQ(wait(handles, plat_wait_max_handles, 0, &index), PLAT_WAIT_SIGNALLED);
    EXPECT_EQ(index, plat_wait_max_handles - 1);
    EXPECT_EQ(wait(handles, plat_wait_max_handles + 1, 0, &index), PLAT_WAIT_FAILED);
    EXPECT_EQ(wait(handles, 0, 0, &index), PLAT_WAIT_FAILED);
}

TEST_P(event_fixture, ASetFromAnotherThreadWakesABlockedWaiter) {
    plat_event* event = make(PLAT_EVENT_AUTO_RESET);
    std::thread setter([event] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_TRUE(plat_event_set(event));
    });
    EXPECT_EQ(wait_one(event, plat_wait_forever), PLAT_WAIT_SIGNALLED);
    setter.join();
}

TEST_P(event_fixture, AClosedEventFailsQuietly) {
    plat_event* event = make(PLAT_EVENT_MANUAL_RESET);
    plat_event_close(event);
    plat_event_close(event);
    EXPECT_FALSE(plat_event_set(event));
    EXPECT_FALSE(plat_event_poll(event));
    EXPECT_EQ(wait_one(event, 0), PLAT_WAIT_FAILED);
}

// Descriptor numbers come back: a wait over a number that now names another object must watch that object.
TEST_P(event_fixture, ANumberClosedAndGivenToANewEventIsWatchedAgain) {
    const plat_wait_handle first = plat_event_wait_handle(make(PLAT_EVENT_AUTO_RESET));
    uint32_t index = 99;
    EXPECT_EQ(wait(&first, 1, 0, &index), PLAT_WAIT_TIMED_OUT);
    plat_event_close(&events[0]);
    EXPECT_EQ(wait(&first, 1, 0, &index), PLAT_WAIT_FAILED);

    plat_event* second = make_under(first.native, PLAT_EVENT_AUTO_RESET);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(wait(&first, 1, 0, &index), PLAT_WAIT_TIMED_OUT);
    ASSERT_TRUE(plat_event_set(second));
    // Bounded, so that a wait that lost sight of the event fails rather than hangs.
    EXPECT_EQ(wait(&first, 1, 5000, &index), PLAT_WAIT_SIGNALLED);
    EXPECT_EQ(wait(&first, 1, 0, &index), PLAT_WAIT_TIMED_OUT);
}

#if !defined(_WIN32)
// A registration outlives its descriptor's close while a copy of the descriptor lives on, as in a child process
// between its fork and its program's start; it must not speak for the object that now has the number.
TEST_P(event_fixture, ACopyOfAClosedDescriptorDoesNotSpeakForTheNewObjectUnderItsNumber) {
    const plat_wait_handle handle = plat_event_wait_handle(make(PLAT_EVENT_MANUAL_RESET));
    uint32_t index = 99;
    EXPECT_EQ(wait(&handle, 1, 0, &index), PLAT_WAIT_TIMED_OUT);
    const int copy = dup(static_cast<int>(handle.native));
    ASSERT_GE(copy, 0);
    plat_event_close(&events[0]);
    plat_event* fresh = make_under(handle.native, PLAT_EVENT_MANUAL_RESET);
    ASSERT_NE(fresh, nullptr);

    ASSERT_EQ(eventfd_write(copy, 1), 0);
    EXPECT_EQ(wait(&handle, 1, 0, &index), PLAT_WAIT_TIMED_OUT);
    ASSERT_TRUE(plat_event_set(fresh));
    EXPECT_EQ(wait(&handle, 1, 0, &index), PLAT_WAIT_SIGNALLED);
    close(copy);
}
#endif

std::string wait_name(const ::testing::TestParamInfo<wait_fn>& wait) {
    return wait.index == 0 ? "Plain" : "ThroughASet";
}

INSTANTIATE_TEST_SUITE_P(Waits, event_fixture, ::testing::Values(&plain_wait, &plat_wait_set_any), wait_name);

TEST(WaitSet, AWaitThatFindsTheSetInUseWaitsWithoutIt) {
    plat_wait_set set{};
    ASSERT_TRUE(plat_wait_set_create(&set));
    plat_event blocker{};
    plat_event other{};
    ASSERT_TRUE(plat_event_create(&blocker, PLAT_EVENT_AUTO_RESET, false));
    ASSERT_TRUE(plat_event_create(&other, PLAT_EVENT_AUTO_RESET, true));
    const plat_wait_handle blocker_handle = plat_event_wait_handle(&blocker);
    const plat_wait_handle other_handle = plat_event_wait_handle(&other);
    plat_wait_result blocked = PLAT_WAIT_FAILED;
    std::thread first([&] {
        uint32_t index = 99;
        blocked = plat_wait_set_any(&set, &blocker_handle, 1, 10000, &index);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    uint32_t index = 99;
    EXPECT_EQ(plat_wait_set_any(&set, &other_handle, 1, 0, &index), PLAT_WAIT_SIGNALLED);
    EXPECT_EQ(index, 0u);
    ASSERT_TRUE(plat_event_set(&blocker));
    first.join();
    EXPECT_EQ(blocked, PLAT_WAIT_SIGNALLED);
    plat_event_close(&blocker);
    plat_event_close(&other);
    plat_wait_set_close(&set);
    plat_wait_set_close(&set);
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
