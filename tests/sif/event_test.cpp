#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "sif/sif.h"

namespace {

struct SifEvent : ::testing::Test {
    void SetUp() override {
        context = sif_context_create(0, 2, 0, nullptr, 0);
        ASSERT_NE(context, nullptr);
        event = sif_event_create(context, 1);
        ASSERT_NE(event, nullptr);
    }
    void TearDown() override {
        sif_event_destroy(event);
        sif_context_destroy(context);
    }
    sif_context* context = nullptr;
    sif_event* event = nullptr;
};

// What a wait with timeout 0 (a look) reports after a history of signals and waits.
TEST_F(SifEvent, EveryReturnConsumesTheCount) {
    sif_event_signal(event);
    sif_event_signal(event);
    EXPECT_EQ(sif_event_wait(event, 0, 0), 0);
    EXPECT_EQ(sif_event_wait(event, 0, 0), -1) << "two signals before a wait release one wait";

    sif_event_signal(event);
    EXPECT_EQ(sif_event_wait(event, 1, 0), -1) << "resetting first discards the signal";
    EXPECT_EQ(sif_event_wait(event, 0, 0), -1) << "and the count stays 0";

    sif_event_signal(event);
    EXPECT_EQ(sif_event_wait(event, 0, 500), 0);
    EXPECT_EQ(sif_event_wait(event, 0, 500), -1) << "below a millisecond the wait only looks";

    sif_event_signal(event);
    sif_event_wait_infinite(event, 0);
    EXPECT_EQ(sif_event_wait(event, 0, 0), -1) << "the unbounded wait consumes too";
}

TEST_F(SifEvent, IsSetOnlyOnceTheCountReachesTheTarget) {
    sif_event* three = sif_event_create(context, 3);
    ASSERT_NE(three, nullptr);
    sif_event_signal(three);
    sif_event_signal(three);
    EXPECT_EQ(sif_event_wait(three, 0, 0), -1) << "and that look set the count back to 0";
    for (int i = 0; i < 3; ++i) sif_event_signal(three);
    EXPECT_EQ(sif_event_wait(three, 0, 0), 0);
    sif_event_destroy(three);
}

TEST_F(SifEvent, BoundedWaitLastsItsTimeWhenNothingSignals) {
    const uint64_t start = sif_clock_us(context);
    EXPECT_EQ(sif_event_wait(event, 0, 20000), -1);
    // A lower bound only; whole milliseconds are counted, so one may be lost to rounding.
    EXPECT_GE(sif_clock_us(context) - start, 19000u);
}

TEST_F(SifEvent, SignalFromAnotherThreadEndsTheWait) {
    std::atomic<bool> waiting{false};
    std::thread signaller([&] {
        while (!waiting.load()) std::this_thread::yield();
        sif_sleep_ms(5);
        sif_event_signal(event);
    });
    waiting = true;
    // The limit is far beyond the signal; reaching it would mean the signal was missed.
    EXPECT_EQ(sif_event_wait(event, 0, 60000000), 0);
    signaller.join();

    std::thread late([&] {
        sif_sleep_ms(5);
        sif_event_signal(event);
    });
    sif_event_wait_infinite(event, 0);
    late.join();
}

TEST_F(SifEvent, OneSignalReleasesExactlyOneOfTwoWaiters) {
    std::atomic<int> released{0};
    std::atomic<int> timed_out{0};
    auto wait = [&] { (sif_event_wait(event, 0, 300000) == 0 ? released : timed_out)++; };
    std::thread first(wait);
    std::thread second(wait);
    sif_sleep_ms(20);
    sif_event_signal(event);
    first.join();
    second.join();
    EXPECT_EQ(released.load(), 1);
    EXPECT_EQ(timed_out.load(), 1);
}

// A signal that lands while a wait runs out must end up somewhere: with that waiter, or left for the next.
TEST_F(SifEvent, ASignalAtTheMomentOfTimeOutIsNeverLost) {
    for (int round = 0; round < 200; ++round) {
        int result = -1;
        std::thread waiter([&] { result = sif_event_wait(event, 0, 1000); });
        sif_sleep_ms(1);
        sif_event_signal(event);
        waiter.join();
        if (result != 0) {
            ASSERT_EQ(sif_event_wait(event, 0, 0), 0) << "round " << round;
        }
        EXPECT_EQ(sif_event_wait(event, 0, 0), -1);
    }
}

} // namespace
