/*
 * Checks how a context is sized, built and torn down, both in memory the caller brings and in a
 * block it allocates itself. The tests get the byte count from sif_context_size, create a context
 * with it and take mutex and event slots until the fixed pools run out. Slots live inside the
 * context's block, so their addresses are compared with the end of the caller's bytes and with
 * slots handed out earlier.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sif/sif.h"

namespace {

// Caller memory as callers keep it: 8-byte aligned, and filled with garbage that creation must clear.
struct storage {
    // Rounds up to whole words and adds a spare one: 144 bytes take 18 + 1 = 19 words. The
    // uint64_t elements are what gives the 8-byte alignment.
    explicit storage(uint64_t bytes) : words((bytes + 7) / 8 + 1, 0xA5A5A5A5A5A5A5A5) {}
    // The offset counts bytes, not words, so at(4) points into the middle of the first word and is
    // misaligned.
    void* at(uint64_t offset = 0) { return reinterpret_cast<unsigned char*>(words.data()) + offset; }
    std::vector<uint64_t> words;
};

TEST(SifContext, EmptyPoolsNeedOnlyTheHeaderAndStillKeepTime) {
    EXPECT_EQ(sif_context_size(0, 0, 0), 144u);
    storage memory(144);
    sif_context* context = sif_context_create(0, 0, 0, memory.at(), 144);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->allocated, 0u);
    EXPECT_GE(context->processor_count, 1);
    EXPECT_EQ(sif_mutex_create(context), nullptr);
    EXPECT_EQ(sif_event_create(context, 1), nullptr);
    const uint64_t before = sif_clock_us(context);
    sif_sleep_ms(5);
    const uint64_t after = sif_clock_us(context);
    EXPECT_NE(before, 0u);
    // One millisecond less than the sleep, to leave room for rounding.
    EXPECT_GE(after - before, 4000u);
    sif_context_destroy(context);
}

TEST(SifContext, CallerMemoryMustHoldTheSizeRule) {
    struct counts {
        int32_t mutexes, events, threads;
    };
    for (const counts c : {counts{1, 0, 0}, counts{3, 0, 0}, counts{1, 1, 0}, counts{2, 3, 4}}) {
        // For counts {2, 3, 4} the lower bound below comes to 56 * 2 + 72 * (3 + 4 + 2) = 760
        // bytes.
        const uint64_t size = sif_context_size(c.mutexes, c.events, c.threads);
        // Never below the customary figure that callers' storage was first sized by.
        EXPECT_GE(size, 56u * c.mutexes + 72u * (c.events + c.threads + 2));
        storage memory(size);
        // One byte short must be refused, and the same storage must then still serve the creation
        // with the full size.
        EXPECT_EQ(sif_context_create(c.mutexes, c.events, c.threads, memory.at(), size - 1), nullptr);
        sif_context* context = sif_context_create(c.mutexes, c.events, c.threads, memory.at(), size);
        ASSERT_NE(context, nullptr) << size;
        EXPECT_EQ(context->size, size);
        // Every slot of every pool can be taken, and lies inside the caller's bytes.
        auto* end = static_cast<unsigned char*>(memory.at(size));
        for (int32_t i = 0; i < c.mutexes; ++i) {
            sif_mutex* mutex = sif_mutex_create(context);
            ASSERT_NE(mutex, nullptr);
            EXPECT_LE(reinterpret_cast<unsigned char*>(mutex + 1), end);
        }
        for (int32_t i = 0; i < c.events; ++i) {
            sif_event* event = sif_event_create(context, 1);
            ASSERT_NE(event, nullptr);
            EXPECT_LE(reinterpret_cast<unsigned char*>(event + 1), end);
        }
        // The thread pool is checked through its array, because taking a slot would mean starting
        // a thread.
        EXPECT_LE(reinterpret_cast<unsigned char*>(context->threads + c.threads), end);
        sif_context_destroy(context);
    }
}

TEST(SifContext, RefusesWhatItCannotBuildOn) {
    storage memory(1024);
    EXPECT_EQ(sif_context_create(-1, 0, 0, memory.at(), 1024), nullptr);
    EXPECT_EQ(sif_context_create(0, -1, 0, memory.at(), 1024), nullptr);
    EXPECT_EQ(sif_context_create(0, 0, -1, memory.at(), 1024), nullptr);
    // Bytes 4 to 1004 lie inside the 1024 of the storage, so the range itself is valid and the
    // address alone is odd.
    EXPECT_EQ(sif_context_create(1, 0, 0, memory.at(4), 1000), nullptr) << "misaligned";
}

TEST(SifContext, BuildsItsOwnBlockWithoutCallerMemory) {
    sif_context* context = sif_context_create(2, 1, 1, nullptr, 0);
    ASSERT_NE(context, nullptr);
    EXPECT_EQ(context->allocated, 1u);
    EXPECT_EQ(context->size, sif_context_size(2, 1, 1));
    sif_mutex* mutex = sif_mutex_create(context);
    ASSERT_NE(mutex, nullptr);
    sif_event* event = sif_event_create(context, 1);
    ASSERT_NE(event, nullptr);
    // Destroying the context deletes the slots still in use; the leak checker sees the block freed.
    sif_context_destroy(context);
}

// Pools never grow, and a freed slot is the first one taken again.
TEST(SifContext, PoolsRunOutAndHandBackTheFirstFreeSlot) {
    sif_context* context = sif_context_create(3, 3, 0, nullptr, 0);
    ASSERT_NE(context, nullptr);

    sif_mutex* mutexes[3];
    // The assignment sits inside the assertion, so the loop fills the array and stops at the first
    // slot refused.
    for (auto& mutex : mutexes) ASSERT_NE(mutex = sif_mutex_create(context), nullptr);
    EXPECT_EQ(sif_mutex_create(context), nullptr);
    sif_mutex_destroy(mutexes[1]);
    EXPECT_EQ(sif_mutex_create(context), mutexes[1]);
    EXPECT_EQ(sif_mutex_create(context), nullptr);

    sif_event* events[3];
    for (auto& event : events) ASSERT_NE(event = sif_event_create(context, 1), nullptr);
    EXPECT_EQ(sif_event_create(context, 1), nullptr);
    // Two holes are left, and they must be filled from the front: slot 0 first, then slot 2.
    sif_event_destroy(events[0]);
    sif_event_destroy(events[2]);
    EXPECT_EQ(sif_event_create(context, 1), events[0]);
    EXPECT_EQ(sif_event_create(context, 1), events[2]);
    EXPECT_EQ(sif_event_wait(events[2], 0, 0), -1) << "a slot taken again starts unset";

    // The slots taken again have their old addresses, so the arrays name each live slot once and
    // nothing is destroyed twice.
    for (auto* mutex : mutexes) sif_mutex_destroy(mutex);
    for (auto* event : events) sif_event_destroy(event);
    sif_context_destroy(context);
}

} // namespace
