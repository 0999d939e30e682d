#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "transport/errors.h"
#include "transport/waitable.h"

namespace {

struct events_fixture : ::testing::Test {
    static constexpr int count = transport_wait_max_handles + 1;
    void SetUp() override {
        for (int i = 0; i < count; ++i) {
            ASSERT_EQ(transport_event_create(&events[i], memory[i], transport_event_memory_bytes, nullptr),
                      TRANSPORT_ERROR_NO_ERROR);
            list[i] = transport_event_get_waitable(events[i]);
        }
    }
    void TearDown() override {
        for (auto* e : events) EXPECT_EQ(transport_event_destroy(e), TRANSPORT_ERROR_NO_ERROR);
    }
    alignas(8) unsigned char memory[count][transport_event_memory_bytes];
    transport_event* events[count] = {};
    transport_waitable* list[count] = {};
};

TEST_F(events_fixture, AWaitReportsTheFirstSetEventInListOrderAndConsumesOnlyIt) {
    uint32_t index = 99;
    EXPECT_EQ(transport_wait_any(list, 3, 0, &index), TRANSPORT_ERROR_TIMED_OUT);
    EXPECT_EQ(index, 99u); // written only on success
    ASSERT_EQ(transport_event_set(events[2]), TRANSPORT_ERROR_NO_ERROR);
    ASSERT_EQ(transport_event_set(events[1]), TRANSPORT_ERROR_NO_ERROR);
    ASSERT_EQ(transport_wait_any(list, 3, 0, &index), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(index, 1u);
    ASSERT_EQ(transport_wait_any(list, 3, 0, &index), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(transport_wait_any(list, 3, 0, &index), TRANSPORT_ERROR_TIMED_OUT);
    // Below a millisecond the wait is a poll.
    EXPECT_EQ(transport_wait_any(list, 3, 999, nullptr), TRANSPORT_ERROR_TIMED_OUT);
    ASSERT_EQ(transport_event_set(events[0]), TRANSPORT_ERROR_NO_ERROR);
    ASSERT_EQ(transport_event_reset(events[0]), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(transport_wait_any(list, 3, 0, &index), TRANSPORT_ERROR_TIMED_OUT);
}

TEST_F(events_fixture, AnEventConsumedByAWaitOrAResetIsSetAgainByTheNextSet) {
    uint32_t index = 99;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Sets that meet an event already set are one set.
        ASSERT_EQ(transport_event_set(events[0]), TRANSPORT_ERROR_NO_ERROR);
        ASSERT_EQ(transport_event_set(events[0]), TRANSPORT_ERROR_NO_ERROR);
        ASSERT_EQ(transport_wait_any(list, 1, 0, &index), TRANSPORT_ERROR_NO_ERROR);
        EXPECT_EQ(index, 0u);
        EXPECT_EQ(transport_wait_any(list, 1, 0, nullptr), TRANSPORT_ERROR_TIMED_OUT);
    }
    ASSERT_EQ(transport_event_set(events[0]), TRANSPORT_ERROR_NO_ERROR);
    ASSERT_EQ(transport_event_reset(events[0]), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(transport_wait_any(list, 1, 0, nullptr), TRANSPORT_ERROR_TIMED_OUT);
    ASSERT_EQ(transport_event_set(events[0]), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(transport_wait_any(list, 1, 0, nullptr), TRANSPORT_ERROR_NO_ERROR);
}

TEST_F(events_fixture, SixtyFourWaitablesAreWaitedOnAndOneMoreIsRefusedWithoutWaiting) {
    ASSERT_EQ(transport_event_set(events[transport_wait_max_handles - 1]), TRANSPORT_ERROR_NO_ERROR);
    uint32_t index = 0;
    ASSERT_EQ(transport_wait_any(list, transport_wait_max_handles, 0, &index), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(index, static_cast<uint32_t>(transport_wait_max_handles - 1));
    EXPECT_EQ(transport_wait_any(list, count, 10000000, &index), TRANSPORT_ERROR_INVALID_PARAMETER);
}

TEST_F(events_fixture, ListsThatCannotBeWaitedOnAreRefused) {
    transport_waitable foreign{5, 0, events[0]};
    transport_waitable orphan{TRANSPORT_WAITABLE_EVENT, 0, nullptr};
    struct row {
        const char* what;
        std::vector<transport_waitable*> entries;
        transport_error expected;
    };
    const row rows[] = {
        {"a kind of its own", {list[0], &foreign}, TRANSPORT_ERROR_INVALID_PARAMETER},
        {"no object", {&orphan}, TRANSPORT_ERROR_INVALID_PARAMETER},
        {"a NULL entry", {list[0], nullptr}, TRANSPORT_ERROR_INVALID_PARAMETER},
        {"nothing", {}, TRANSPORT_ERROR_INTERNAL},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        transport_waitable* const* entries = r.entries.empty() ? list : r.entries.data();
        EXPECT_EQ(transport_wait_any(entries, static_cast<int32_t>(r.entries.size()), 0, nullptr), r.expected);
    }
    EXPECT_EQ(transport_wait_any(nullptr, 1, 0, nullptr), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_wait_any(list, -1, 0, nullptr), TRANSPORT_ERROR_INVALID_PARAMETER);
}

TEST_F(events_fixture, AnEventSetOnAnotherThreadEndsAWaitWithoutLimit) {
    std::thread setter([this] { EXPECT_EQ(transport_event_set(events[3]), TRANSPORT_ERROR_NO_ERROR); });
    uint32_t index = 0;
    EXPECT_EQ(transport_wait_any(list, 4, 0xFFFFFFFFull * 1000, &index), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(index, 3u);
    setter.join();
}

TEST(TransportEvent, CreationChecksItsMemory) {
    // The customary 56 bytes that callers give an event hold it, on every platform; one byte less does not.
    constexpr std::size_t customary_bytes = 56;
    static_assert(transport_event_memory_bytes <= customary_bytes);
    alignas(8) unsigned char memory[customary_bytes];
    transport_event* event = nullptr;
    EXPECT_EQ(transport_event_create(&event, memory, customary_bytes - 1, nullptr), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_event_create(nullptr, memory, sizeof memory, nullptr), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_event_create(&event, nullptr, sizeof memory, nullptr), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(event, nullptr);
    const log_sink sink{nullptr, 0, "tag", memory};
    ASSERT_EQ(transport_event_create(&event, memory, sizeof memory, &sink), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(static_cast<void*>(event), memory);
    EXPECT_EQ(event->log.source_tag, sink.source_tag);
    EXPECT_EQ(transport_event_get_waitable(event)->kind, TRANSPORT_WAITABLE_EVENT);
    EXPECT_EQ(transport_event_get_waitable(event)->object, event);
    EXPECT_EQ(transport_event_destroy(event), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(transport_event_destroy(nullptr), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_event_set(nullptr), TRANSPORT_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(transport_event_get_waitable(nullptr), nullptr);
}

TEST(TransportErrors, NamesEveryCodeAndTellsOthersByValueOnTheirOwnThread) {
    const char* const names[] = {"TRANSPORT_ERROR_NO_ERROR",          "TRANSPORT_ERROR_INTERNAL",
                                 "TRANSPORT_ERROR_TIMED_OUT",         "TRANSPORT_ERROR_INVALID_PARAMETER",
                                 "TRANSPORT_ERROR_CONNECTION_FAILED", "TRANSPORT_ERROR_BUFFER_TOO_SMALL",
                                 "TRANSPORT_ERROR_OPERATION_ABORTED"};
    for (uint32_t code = 0; code < 7; ++code) EXPECT_STREQ(transport_error_string(code), names[code]);
    const char* seven = transport_error_string(7);
    std::string other;
    std::thread([&other] { other = transport_error_string(0xABCD); }).join();
    EXPECT_STREQ(seven, "Undefined transport error (0x7).");
    EXPECT_EQ(other, "Undefined transport error (0xabcd).");
}

} // namespace
