/*
 * Checks what a pool thread is given (slot, name, user value, priority, processors) and how the
 * fixed pool hands out and takes back slots. A test passes a run as the user value, the procedure
 * writes what it sees into it, and the test reads the record once the thread is joined. The
 * fixture's context has two thread slots and one event slot, the event being used to keep a thread
 * alive on purpose.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>

#include "platform/thread.h"
#include "sif/sif.h"

namespace {

// There is no lock here: the thread writes, and tests read after the join, which orders the two.
struct seen_by_thread {
    // Stays null unless the procedure ran, which is how the refusal test shows that no thread was
    // started.
    sif_thread* slot = nullptr;
    std::string name;
    void* user = nullptr;
    uint32_t priority = plat_thread_priority_unknown;
    std::set<uint32_t> processors;
};

// Must outlive its thread, which writes through the user pointer until it ends.
struct run {
    seen_by_thread seen;
    sif_event* go = nullptr; // when set, the thread waits for it before ending
};

void note_what_the_thread_sees(sif_thread* thread, const char* name, void* user) {
    auto* record = static_cast<run*>(user);
    record->seen.slot = thread;
    record->seen.name = name;
    record->seen.user = user;
    record->seen.priority = plat_thread_priority();
    // Fifty samples with a yielding sleep between them give the scheduler chances to move the
    // thread, so a set of one processor means it was not seen anywhere else.
    for (int i = 0; i < 50; ++i) {
        record->seen.processors.insert(plat_current_processor());
        sif_sleep_ms(0);
    }
    if (record->go != nullptr) sif_event_wait_infinite(record->go, 0);
}

struct SifThread : ::testing::Test {
    void SetUp() override {
        context = sif_context_create(0, 1, 2, nullptr, 0);
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override { sif_context_destroy(context); }
    sif_context* context = nullptr;
};

TEST_F(SifThread, RunsTheProcedureWithItsSlotNameAndUserValue) {
    run record;
    // Longer than a slot keeps: of these 40 characters the thread sees the first 31.
    const std::string long_name(40, 'n');
    sif_thread* thread = sif_thread_create(context, &note_what_the_thread_sees, nullptr, long_name.c_str(), &record);
    ASSERT_NE(thread, nullptr);
    sif_thread_join(thread);
    EXPECT_EQ(record.seen.slot, thread);
    EXPECT_EQ(record.seen.user, &record);
    EXPECT_EQ(record.seen.name, long_name.substr(0, 31));
}

TEST_F(SifThread, RefusesBadArgumentsAndAttributes) {
    run record;
    const uint32_t processors = static_cast<uint32_t>(context->processor_count);
    EXPECT_EQ(sif_thread_create(nullptr, &note_what_the_thread_sees, nullptr, "t", &record), nullptr);
    EXPECT_EQ(sif_thread_create(context, nullptr, nullptr, "t", &record), nullptr);
    EXPECT_EQ(sif_thread_create(context, &note_what_the_thread_sees, nullptr, nullptr, &record), nullptr);
    const sif_thread_attributes too_high{0, 7, sif_affinity_any};
    EXPECT_EQ(sif_thread_create(context, &note_what_the_thread_sees, &too_high, "t", &record), nullptr);
    // With 8 processors the mask is ~0xFF = 0xFFFFFF00. From 32 processors on, each mask bit names
    // a real one and the shift would be undefined, so the case is left out.
    if (processors < 32) {
        // Only bits at or above the processor count: no processor the thread could run on.
        const sif_thread_attributes nowhere{0, 3, ~((1u << processors) - 1)};
        EXPECT_EQ(sif_thread_create(context, &note_what_the_thread_sees, &nowhere, "t", &record), nullptr);
    }
    EXPECT_EQ(record.seen.slot, nullptr) << "no refused thread ran";
}

TEST_F(SifThread, GivesTheThreadItsPriorityAndProcessors) {
    // One the process may surely use: the one this thread runs on.
    const uint32_t processor = plat_current_processor();
    // Lowering a priority needs no rights on either system.
    const sif_thread_attributes attributes{256u << 10, 1, processor < 32 ? 1u << processor : 1u};
    run record;
    sif_thread* thread = sif_thread_create(context, &note_what_the_thread_sees, &attributes, "pinned", &record);
    ASSERT_NE(thread, nullptr);
    sif_thread_join(thread);
    EXPECT_EQ(record.seen.priority, 1u);
    // On processor 5 the mask is 1u << 5 and the set must be {5}. A processor number of 32 or more
    // does not fit the mask, so bit 0 and processor 0 stand in.
    EXPECT_EQ(record.seen.processors, std::set<uint32_t>{processor < 32 ? processor : 0});
}

TEST_F(SifThread, PoolRunsOutWhileThreadsRunAndSlotsReturnOnJoin) {
    sif_event* go = sif_event_create(context, 1);
    ASSERT_NE(go, nullptr);
    run first;
    run second;
    run third;
    first.go = go;
    sif_thread* a = sif_thread_create(context, &note_what_the_thread_sees, nullptr, "a", &first);
    sif_thread* b = sif_thread_create(context, &note_what_the_thread_sees, nullptr, "b", &second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // The second thread may have finished by now, but its slot stays taken until it is joined.
    EXPECT_EQ(sif_thread_create(context, &note_what_the_thread_sees, nullptr, "c", &third), nullptr);
    // Returns without the event being signalled, because only the first run was given one to wait
    // for.
    sif_thread_join(b);
    sif_thread* c = sif_thread_create(context, &note_what_the_thread_sees, nullptr, "c", &third);
    EXPECT_EQ(c, b) << "the joined slot is the first free one";
    // Has to come before the join of the first thread, which would otherwise never end.
    sif_event_signal(go);
    sif_thread_join(a);
    sif_thread_join(c);
    EXPECT_EQ(third.seen.name, "c");
    sif_event_destroy(go);
}

} // namespace
