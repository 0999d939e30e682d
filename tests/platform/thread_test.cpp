#include "platform/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>

namespace {

struct run_record {
    std::atomic<int> runs{0};
    uint64_t thread_id = 0;
    uint32_t priority = plat_thread_priority_unknown;
    bool affinity_set = false;
    std::set<uint32_t> processors;
    uint32_t wanted_processor = 0;
};

plat_thread_result record_run(void* argument) {
    auto* record = static_cast<run_record*>(argument);
    record->thread_id = plat_current_thread_id();
    ++record->runs;
    return plat_thread_result{};
}

TEST(Thread, RunsItsEntryOnAnotherThreadUntilJoined) {
    run_record record;
    plat_thread thread{};
    ASSERT_TRUE(plat_thread_start(&thread, 0, &record_run, &record));
    plat_thread_join(&thread);
    EXPECT_EQ(record.runs.load(), 1);
    EXPECT_NE(record.thread_id, plat_current_thread_id());
    EXPECT_EQ(thread.native, 0);
    EXPECT_EQ(plat_current_thread_id(), plat_current_thread_id());
}

// Well beyond the default stack on both systems, so the thread survives only with the size it asked for.
constexpr uint32_t large_stack_bytes = 32u << 20;
constexpr std::size_t large_frame_bytes = 24u << 20;

[[gnu::noinline]] void fill_large_frame(volatile char* sink) {
    volatile char frame[large_frame_bytes];
    for (std::size_t i = 0; i < large_frame_bytes; i += 4096) frame[i] = static_cast<char>(i);
    *sink = frame[large_frame_bytes - 4096];
}

plat_thread_result use_large_stack(void* argument) {
    fill_large_frame(static_cast<volatile char*>(argument));
    return plat_thread_result{};
}

TEST(Thread, StackSizeIsTheOneAskedFor) {
    volatile char sink = 0;
    plat_thread thread{};
    ASSERT_TRUE(plat_thread_start(&thread, large_stack_bytes, &use_large_stack, const_cast<char*>(&sink)));
    plat_thread_join(&thread);
    // A stack too small would have ended the process before this.
    EXPECT_EQ(sink, static_cast<char>(large_frame_bytes - 4096));
}

plat_thread_result lower_priority(void* argument) {
    auto* record = static_cast<run_record*>(argument);
    // Lowering needs no rights, so these steps work for every process.
    for (uint32_t index : {2u, 1u, 0u}) {
        if (!plat_thread_set_priority(index) || plat_thread_priority() != index) return plat_thread_result{};
    }
    record->priority = plat_thread_priority();
    return plat_thread_result{};
}

TEST(Thread, PriorityIsTheCallingThreadsOwn) {
    const uint32_t before = plat_thread_priority();
    run_record record;
    plat_thread thread{};
    ASSERT_TRUE(plat_thread_start(&thread, 0, &lower_priority, &record));
    plat_thread_join(&thread);
    EXPECT_EQ(record.priority, 0u);
    EXPECT_EQ(plat_thread_priority(), before);
    EXPECT_FALSE(plat_thread_set_priority(plat_thread_priority_count));
}

plat_thread_result stay_on_one_processor(void* argument) {
    auto* record = static_cast<run_record*>(argument);
    record->affinity_set = plat_thread_set_affinity(uint64_t{1} << record->wanted_processor);
    for (int i = 0; i < 50; ++i) {
        record->processors.insert(plat_current_processor());
        std::this_thread::yield();
    }
    return plat_thread_result{};
}

TEST(Thread, AffinityKeepsTheThreadToItsProcessor) {
    const uint32_t processors = plat_processor_count();
    ASSERT_GE(processors, 1u);
    run_record record;
    // One the process may surely use: the one this thread runs on.
    record.wanted_processor = plat_current_processor();
    ASSERT_LT(record.wanted_processor, processors);
    plat_thread thread{};
    ASSERT_TRUE(plat_thread_start(&thread, 0, &stay_on_one_processor, &record));
    plat_thread_join(&thread);
    ASSERT_TRUE(record.affinity_set);
    EXPECT_EQ(record.processors, std::set<uint32_t>{record.wanted_processor});
}

TEST(Thread, LocalSlotsHoldOneValuePerThread) {
    uint32_t index = 0;
    ASSERT_TRUE(plat_tls_alloc(&index));
    int mine = 0;
    int theirs = 0;
    EXPECT_EQ(plat_tls_get(index), nullptr);
    ASSERT_TRUE(plat_tls_set(index, &mine));
    void* seen_before = &theirs;
    void* seen_after = nullptr;
    std::thread([&] {
        seen_before = plat_tls_get(index);
        EXPECT_TRUE(plat_tls_set(index, &theirs));
        seen_after = plat_tls_get(index);
    }).join();
    EXPECT_EQ(seen_before, nullptr);
    EXPECT_EQ(seen_after, &theirs);
    EXPECT_EQ(plat_tls_get(index), &mine);
    plat_tls_free(index);

    // A slot taken afterwards, perhaps under the same index, starts empty.
    uint32_t again = 0;
    ASSERT_TRUE(plat_tls_alloc(&again));
    EXPECT_EQ(plat_tls_get(again), nullptr);
    plat_tls_free(again);
}

} // namespace
