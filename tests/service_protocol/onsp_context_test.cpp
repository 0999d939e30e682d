/*
 * Checks how a context is created in caller-supplied memory, how refusals come back and how errors
 * are named. The tests that create a context pass a recorder as the log sink, then compare three
 * results that must agree: the returned code, the out pointer and the recorded lines. A refused
 * create leaves the out pointer null and holds no blocks, while a successful one must be paired
 * with a destroy.
 */
#include <gtest/gtest.h>

#include <regex>

#include "onsp_test_support.h"

namespace {

void* never_called_malloc(void*, uint64_t) {
    // ADD_FAILURE records the failure without returning, so it also works in a function that has a
    // return value.
    ADD_FAILURE() << "allocated through a refused triple";
    return nullptr;
}
// Needed as a non-null pointer, so that no_malloc lacks exactly one of its two functions.
void never_called_free(void*, void*) {}

TEST(OnspContext, RefusesWhatItCannotUseAndLogsItWhereItCan) {
    log_recorder log;
    const log_sink sink = log.sink("legacy service");
    const log_sink silent{nullptr, 0, "legacy service", &log};
    const custom_alloc no_malloc{nullptr, nullptr, &never_called_free};
    const custom_alloc no_free{nullptr, &never_called_malloc, nullptr};
    // The 8 spare bytes keep memory + 4 with a full onsp_context_size inside the array, so that
    // case differs from a valid one in alignment alone.
    alignas(onsp_context) unsigned char memory[onsp_context_size + 8];
    onsp_context* ctx = nullptr;

    struct refused_case {
        const char* what;
        onsp_context** out;
        void* memory;
        size_t size;
        const custom_alloc* alloc;
        const log_sink* sink;
        // False for the two cases in which there is no function to call; the refusal then shows in
        // the return value only.
        bool logged;
    } cases[] = {
        {"null sink", &ctx, memory, onsp_context_size, nullptr, nullptr, false},
        {"sink without function", &ctx, memory, onsp_context_size, nullptr, &silent, false},
        {"null out", nullptr, memory, onsp_context_size, nullptr, &sink, true},
        {"null memory", &ctx, nullptr, onsp_context_size, nullptr, &sink, true},
        {"too little memory", &ctx, memory, onsp_context_size - 1, nullptr, &sink, true},
        {"misaligned memory", &ctx, memory + 4, onsp_context_size, nullptr, &sink, true},
        {"triple without malloc", &ctx, memory, onsp_context_size, &no_malloc, &sink, true},
        {"triple without free", &ctx, memory, onsp_context_size, &no_free, &sink, true},
    };
    for (const auto& c : cases) {
        // Clearing per case makes the expected count 0 or 1 instead of a running total.
        log.clear();
        EXPECT_EQ(onsp_context_create(c.out, c.memory, c.size, c.alloc, c.sink), ONSP_ERROR_INVALID_PARAMETER)
            << c.what;
        EXPECT_EQ(ctx, nullptr) << c.what;
        EXPECT_EQ(log.count(), c.logged ? 1u : 0u) << c.what;
    }

    EXPECT_EQ(onsp_context_destroy(nullptr), ONSP_ERROR_INVALID_PARAMETER);
}

TEST(OnspContext, LogsTheCodeWithItsTagFileAndOperation) {
    log_recorder log;
    const log_sink sink = log.sink("legacy service");
    alignas(onsp_context) unsigned char memory[onsp_context_size];
    // A null out pointer is enough to fail the call while the sink still works, which yields
    // exactly one line to inspect.
    ASSERT_EQ(onsp_context_create(nullptr, memory, sizeof memory, nullptr, &sink), ONSP_ERROR_INVALID_PARAMETER);

    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    const recorded_line& line = lines[0];
    EXPECT_EQ(line.level, LOG_LEVEL_ERROR);
    EXPECT_EQ(line.source_tag, "legacy service");
    EXPECT_EQ(line.text, "ONSP_ERROR_INVALID_PARAMETER (00000002)");
    EXPECT_EQ(line.tags, std::vector<std::string>{"ONSP"});
    ASSERT_EQ(line.properties.size(), 2u);
    EXPECT_EQ(line.properties[0].first, "FileName");
    // regex_match must cover the whole string, so a directory in front of the file name would
    // fail, while any line number passes.
    EXPECT_TRUE(std::regex_match(line.properties[0].second, std::regex(R"(onsp_context\.cpp\(\d+\))")))
        << line.properties[0].second;
    EXPECT_EQ(line.properties[1], (std::pair<std::string, std::string>{"Function", "onsp_context_create"}));
}

TEST(OnspContext, NamesItsCodes) {
    EXPECT_STREQ(onsp_error_name(ONSP_ERROR_INVALID_DATA), "ONSP_ERROR_INVALID_DATA");
    EXPECT_STREQ(onsp_error_name(ONSP_ERROR_ALLOCATION_FAILED), "ONSP_ERROR_ALLOCATION_FAILED");
    EXPECT_STREQ(onsp_error_name(0x2a), "Undefined ONSP error (0x2a).");
}

// Without a triple the runtime heap serves; a whole round of parsing runs on it.
TEST(OnspContext, WorksOnTheRuntimeHeapWhenNoAllocatorIsGiven) {
    log_recorder log;
    const log_sink sink = log.sink();
    alignas(onsp_context) unsigned char memory[onsp_context_size];
    onsp_context* ctx = nullptr;
    ASSERT_EQ(onsp_context_create(&ctx, memory, sizeof memory, nullptr, &sink), ONSP_ERROR_NO_ERROR);
    // The context sits at the start of the caller's memory, so that memory must outlive it.
    EXPECT_EQ(static_cast<void*>(ctx), static_cast<void*>(memory));

    onsp_delivery delivery;
    const auto frame = onsp_frame_of(onsp_fixture("device_list"));
    EXPECT_EQ(onsp_parse_message(ctx, frame.data(), frame.size(), &onsp_delivery::collect, &delivery),
              ONSP_ERROR_NO_ERROR);
    ASSERT_EQ(delivery.messages.size(), 1u);
    EXPECT_EQ(delivery.messages[0].kind, ONSP_MESSAGE_DEVICE_LIST_REPLY);
    EXPECT_EQ(onsp_context_destroy(ctx), ONSP_ERROR_NO_ERROR);
    EXPECT_EQ(log.count(), 0u);
}

TEST(OnspContext, CreateThatCannotGetItsBuffersKeepsNothing) {
    log_recorder log;
    const log_sink sink = log.sink();
    alignas(onsp_context) unsigned char memory[onsp_context_size];
    // Create allocates twice. Failing the first leaves nothing to return; failing the second means
    // the first block must be given back, which live_blocks shows.
    for (uint64_t failing = 1; failing <= 2; ++failing) {
        counting_allocator allocator;
        allocator.fail_at(failing);
        const custom_alloc alloc = allocator.triple();
        onsp_context* ctx = nullptr;
        log.clear();
        EXPECT_EQ(onsp_context_create(&ctx, memory, sizeof memory, &alloc, &sink), ONSP_ERROR_ALLOCATION_FAILED);
        EXPECT_EQ(ctx, nullptr);
        EXPECT_EQ(allocator.live_blocks(), 0);
        EXPECT_EQ(log.count_containing(onsp_logged(ONSP_ERROR_ALLOCATION_FAILED)), 1u);
    }
}

} // namespace
