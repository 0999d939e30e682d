#include "platform/sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

struct Sync : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(plat_mutex_init(&mutex));
        ASSERT_TRUE(plat_cond_init(&cond));
    }
    void TearDown() override {
        plat_cond_destroy(&cond);
        plat_mutex_destroy(&mutex);
    }
    bool taken_elsewhere() {
        bool taken = false;
        std::thread([&] {
            taken = plat_mutex_try_lock(&mutex);
            if (taken) plat_mutex_unlock(&mutex);
        }).join();
        return taken;
    }
    plat_mutex mutex{};
    plat_cond cond{};
};

TEST_F(Sync, MutexIsRecursiveAndHeldUntilReleasedAsOftenAsTaken) {
    plat_mutex_lock(&mutex);
    plat_mutex_lock(&mutex);
    EXPECT_TRUE(plat_mutex_try_lock(&mutex)) << "the holder takes it again without waiting";
    EXPECT_FALSE(taken_elsewhere());
    plat_mutex_unlock(&mutex);
    plat_mutex_unlock(&mutex);
    EXPECT_FALSE(taken_elsewhere()) << "still held once";
    plat_mutex_unlock(&mutex);
    EXPECT_TRUE(taken_elsewhere());
}

TEST_F(Sync, MutexExcludesOtherThreads) {
    constexpr int threads = 4;
    constexpr int rounds = 20000;
    int counter = 0; // deliberately not atomic: only the mutex protects it
    std::thread workers[threads];
    for (auto& worker : workers) {
        worker = std::thread([&] {
            for (int i = 0; i < rounds; ++i) {
                plat_mutex_lock(&mutex);
                ++counter;
                plat_mutex_unlock(&mutex);
            }
        });
    }
    for (auto& worker : workers) worker.join();
    EXPECT_EQ(counter, threads * rounds);
}

TEST_F(Sync, BoundedWaitRunsOutWithoutAWake) {
    plat_mutex_lock(&mutex);
    EXPECT_FALSE(plat_cond_wait_ms(&cond, &mutex, 10));
    EXPECT_TRUE(plat_mutex_try_lock(&mutex)) << "the mutex is held again after the wait";
    plat_mutex_unlock(&mutex);
    plat_mutex_unlock(&mutex);
}

TEST_F(Sync, WakeReleasesAWaiterThatRechecksItsCondition) {
    bool ready = false;
    std::atomic<bool> waiting{false};
    std::thread waker([&] {
        while (!waiting.load()) std::this_thread::yield();
        plat_mutex_lock(&mutex);
        ready = true;
        plat_mutex_unlock(&mutex);
        plat_cond_wake_one(&cond);
    });
    plat_mutex_lock(&mutex);
    waiting = true;
    bool in_time = true;
    // Generous limits: only a wake that never comes makes this fail.
    while (!ready && in_time) in_time = plat_cond_wait_ms(&cond, &mutex, 60000);
    EXPECT_TRUE(ready);
    plat_mutex_unlock(&mutex);
    waker.join();

    plat_mutex_lock(&mutex);
    ready = false;
    plat_mutex_unlock(&mutex);
    std::thread unbounded_waker([&] {
        plat_mutex_lock(&mutex);
        ready = true;
        plat_mutex_unlock(&mutex);
        plat_cond_wake_one(&cond);
    });
    plat_mutex_lock(&mutex);
    while (!ready) plat_cond_wait(&cond, &mutex);
    plat_mutex_unlock(&mutex);
    unbounded_waker.join();
}

} // namespace
