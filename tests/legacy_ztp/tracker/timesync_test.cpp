// The clock exchange on its own channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "client_fixture.h"

namespace {

bytes le32(uint32_t value) {
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

uint32_t sequence_of(const bytes& datagram) {
    return uint32_t{datagram[4]} | uint32_t{datagram[5]} << 8 | uint32_t{datagram[6]} << 16 |
           uint32_t{datagram[7]} << 24;
}

bytes reply(uint32_t kind, uint32_t sequence, uint32_t seconds, uint32_t microseconds) {
    return le32(kind) + le32(sequence) + le32(seconds) + le32(microseconds) + bytes{0, 0};
}

struct TrackerTimesync : testing::Test {
    void SetUp() override { ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR); }
    client_fixture f;
    tracker_timesync_result result{};
};

TEST_F(TrackerTimesync, ExchangesCarryTheirSequenceAndTheTrackersClock) {
    f.peer->on_timesync([](const bytes& datagram) { return reply(1, sequence_of(datagram), 12, 345); });
    EXPECT_EQ(tracker_timesync(f.tracker, nullptr), TRACKER_ERROR_INTERNAL);
    ASSERT_EQ(tracker_timesync(f.tracker, &result), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(result.tracker_time_us, 12000345u);
    EXPECT_LE(result.request_time_us, result.response_time_us);
    ASSERT_EQ(tracker_timesync(f.tracker, &result), TRACKER_ERROR_NO_ERROR);
    const auto datagrams = f.peer->datagrams();
    ASSERT_EQ(datagrams.size(), 2u);
    EXPECT_EQ(datagrams[0], le32(1) + le32(1) + bytes(10, 0));
    EXPECT_EQ(sequence_of(datagrams[1]), 2u);
}

TEST_F(TrackerTimesync, BadRepliesFailAndCloseTheChannel) {
    const struct {
        const char* name;
        std::function<bytes(uint32_t)> answer;
        const char* judged; // what the reading of the reply reports
    } cases[] = {
        {"17 bytes",
         [](uint32_t s) {
             bytes whole = reply(1, s, 1, 1);
             whole.pop_back();
             return whole;
         },
         "TRACKER_ERROR_OPERATION_FAILED"},
        {"previous sequence", [](uint32_t s) { return reply(1, s - 1, 1, 1); }, "TRACKER_ERROR_INTERNAL"},
        {"failure reply", [](uint32_t s) { return reply(2, s, 1, 1); }, "TRACKER_ERROR_INTERNAL"},
        {"unknown kind", [](uint32_t s) { return reply(7, s, 1, 1); }, "TRACKER_ERROR_INTERNAL"},
    };
    // A closed channel shows as a fresh one opened by the next exchange.
    std::size_t opened = f.peer->clock_connections();
    for (const auto& c : cases) {
        f.log.clear();
        f.peer->on_timesync([&](const bytes& datagram) { return c.answer(sequence_of(datagram)); });
        EXPECT_EQ(tracker_timesync(f.tracker, &result), TRACKER_ERROR_OPERATION_FAILED) << c.name;
        EXPECT_EQ(f.peer->clock_connections(), ++opened) << c.name;
        const std::pair<std::string, std::string> reader{"Function",
                                                         "tracker_timesync::timesync_context_t::on_timesync_data"};
        bool reported = false;
        for (const auto& line : f.log.lines()) {
            const bool from_reader =
                std::find(line.properties.begin(), line.properties.end(), reader) != line.properties.end();
            reported = reported || (from_reader && line.text.rfind(c.judged, 0) == 0);
        }
        EXPECT_TRUE(reported) << c.name;
    }
    f.peer->on_timesync([](const bytes& datagram) { return reply(1, sequence_of(datagram), 0, 1); });
    EXPECT_EQ(tracker_timesync(f.tracker, &result), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(f.peer->clock_connections(), ++opened);
}

TEST_F(TrackerTimesync, AStaleReplyIsDrainedBeforeTheNextExchange) {
    f.peer->on_timesync(
        [](const bytes& datagram) { return reply(1, sequence_of(datagram), 0, sequence_of(datagram)); });
    ASSERT_EQ(tracker_timesync(f.tracker, &result), TRACKER_ERROR_NO_ERROR);
    // A late second answer to the first exchange arrives before the next one starts.
    f.peer->send_timesync(reply(1, 1, 0, 1));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(tracker_timesync(f.tracker, &result), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(result.tracker_time_us, 2u);
}

TEST_F(TrackerTimesync, OnlyTheSecondSendIsAnsweredOrNoneAtAll) {
    std::atomic<int> seen{0};
    f.peer->on_timesync([&](const bytes& datagram) {
        return ++seen == 2 ? reply(1, sequence_of(datagram), 0, 7) : std::optional<bytes>{};
    });
    ASSERT_EQ(tracker_timesync(f.tracker, &result), TRACKER_ERROR_NO_ERROR);
    // The request time is the first send's: the unanswered second lies between it and the answer. The wait's
    // system timer may end a little before the counter says a full second passed, so the bound leaves room.
    EXPECT_GT(result.response_time_us - result.request_time_us, 900000u);
    EXPECT_EQ(f.peer->datagrams().size(), 2u);

    f.peer->on_timesync([](const bytes&) { return std::optional<bytes>{}; });
    EXPECT_EQ(tracker_timesync(f.tracker, &result), TRACKER_ERROR_CONNECTION_FAILED);
    EXPECT_EQ(f.peer->datagrams().size(), 5u);
    // The silent channel was closed: the next exchange opens another.
    const std::size_t opened = f.peer->clock_connections();
    f.peer->on_timesync([](const bytes& datagram) { return reply(1, sequence_of(datagram), 0, 7); });
    EXPECT_EQ(tracker_timesync(f.tracker, &result), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(f.peer->clock_connections(), opened + 1);
}

} // namespace
