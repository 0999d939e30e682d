/*
 * Exercises one mutex: repeated holds by a single thread, the scope guard in its blocking and
 * trying forms, and exclusion between threads. The fixture builds a context with exactly one mutex
 * slot. Whether the mutex is held is asked from a fresh thread through free_elsewhere, because the
 * owner's own try would succeed again and prove nothing.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "sif/sif.h"

namespace {

struct SifMutex : ::testing::Test {
    void SetUp() override {
        context = sif_context_create(1, 0, 0, nullptr, 0);
        ASSERT_NE(context, nullptr);
        mutex = sif_mutex_create(context);
        ASSERT_NE(mutex, nullptr);
    }
    void TearDown() override {
        // The mutex lies in the context's pool, so it has to go before the context.
        sif_mutex_destroy(mutex);
        sif_context_destroy(context);
    }
    // Whether another thread could take the mutex at this moment.
    bool free_elsewhere() {
        // The join makes it sound to read this plain int afterwards. A successful try is undone
        // inside the thread, so the question leaves the mutex as it was.
        int taken = 0;
        std::thread([&] {
            taken = sif_mutex_try_lock(mutex);
            if (taken != 0) sif_mutex_unlock(mutex);
        }).join();
        return taken != 0;
    }
    sif_context* context = nullptr;
    sif_mutex* mutex = nullptr;
};

TEST_F(SifMutex, TryLockTakesAFreeOrOwnMutexAndRefusesAnotherThreads) {
    EXPECT_EQ(sif_mutex_try_lock(mutex), 1);
    EXPECT_EQ(sif_mutex_try_lock(mutex), 1);
    EXPECT_FALSE(free_elsewhere());
    // Holds are counted: after two takes the first unlock leaves one, and other threads are still
    // refused.
    sif_mutex_unlock(mutex);
    EXPECT_FALSE(free_elsewhere());
    sif_mutex_unlock(mutex);
    EXPECT_TRUE(free_elsewhere());
}

TEST_F(SifMutex, GuardHoldsForItsScopeAndReleasesOnEveryWayOut) {
    {
        sif_lock_guard guard(mutex);
        EXPECT_EQ(guard.owns, 1);
        EXPECT_FALSE(free_elsewhere());
    }
    EXPECT_TRUE(free_elsewhere());

    // The guard's destructor runs during unwinding, so the mutex is free again by the time the
    // exception is caught.
    EXPECT_THROW(
        {
            sif_lock_guard guard(mutex);
            throw std::runtime_error("leaving the scope by unwinding");
        },
        std::runtime_error);
    EXPECT_TRUE(free_elsewhere());

    const sif_lock_guard nothing(nullptr);
    EXPECT_EQ(nothing.owns, 0);
}

TEST_F(SifMutex, EarlyReleaseIsNotRepeatedByTheScope) {
    // This outer hold makes a double release visible: the count goes to 2 with the guard and back
    // to 1 at the early release, and must still be 1 after the scope.
    sif_mutex_lock(mutex);
    {
        sif_lock_guard guard(mutex);
        sif_lock_guard_release(&guard);
        EXPECT_EQ(guard.owns, 0);
    }
    // One unlock too many would have freed the hold taken above.
    EXPECT_FALSE(free_elsewhere());
    sif_mutex_unlock(mutex);
    EXPECT_TRUE(free_elsewhere());
}

TEST_F(SifMutex, TryGuardOwnsOnlyWhatItTookAndLeavesOtherHoldsAlone) {
    // Both flags are plain bools: the first is read only after the held event, the second only
    // after the join.
    bool other_holds = false;
    bool release = false;
    // The fixture's context was created without event slots, so the two events need a context of
    // their own.
    sif_context* signals = sif_context_create(0, 2, 0, nullptr, 0);
    ASSERT_NE(signals, nullptr);
    sif_event* held = sif_event_create(signals, 1);
    sif_event* done = sif_event_create(signals, 1);
    std::thread holder([&] {
        sif_lock_guard guard(mutex);
        other_holds = true;
        sif_event_signal(held);
        sif_event_wait_infinite(done, 0);
        release = true;
    });
    // Without this wait the attempt below could reach the mutex before the holder does.
    sif_event_wait_infinite(held, 0);
    ASSERT_TRUE(other_holds);
    {
        sif_lock_guard attempt(mutex, sif_try_lock);
        EXPECT_EQ(attempt.owns, 0);
        sif_lock_guard_release(&attempt);
    }
    // The holder's lock survived the attempt's release and scope.
    EXPECT_FALSE(free_elsewhere());
    sif_event_signal(done);
    holder.join();
    EXPECT_TRUE(release);
    {
        // The holder's guard ended with its thread, so the same attempt now succeeds.
        sif_lock_guard attempt(mutex, sif_try_lock);
        EXPECT_EQ(attempt.owns, 1);
    }
    EXPECT_TRUE(free_elsewhere());
    sif_event_destroy(held);
    sif_event_destroy(done);
    sif_context_destroy(signals);
}

TEST_F(SifMutex, ExcludesOtherThreads) {
    constexpr int threads = 4;
    constexpr int rounds = 20000;
    int counter = 0; // deliberately not atomic: only the mutex protects it
    std::thread workers[threads];
    for (auto& worker : workers) {
        worker = std::thread([&] {
            for (int i = 0; i < rounds; ++i) {
                const sif_lock_guard guard(mutex);
                ++counter;
            }
        });
    }
    for (auto& worker : workers) worker.join();
    // 4 * 20000 = 80000; increments lost to overlapping threads would leave the counter lower.
    EXPECT_EQ(counter, threads * rounds);
}

} // namespace
