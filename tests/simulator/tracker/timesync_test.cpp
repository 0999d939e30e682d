/*
 * Asks a simulated tracker for the time over its time-sync channel and checks the replies, for
 * each transport in SIM_TRANSPORTS. SetUp fills in the options before it starts the fixture, then
 * connects the channel to the URL of the started tracker. The tests send through ask, whose
 * counter numbers the requests, and compare the parsed replies with that counter and with the
 * simulator's clock.
 */
#include <gtest/gtest.h>

#include "raw_client.h"

namespace {

// The time-sync channel: UDP port 4457 beside a TCP tracker, channel 3 of a tracker's pipe.
class TimeSync : public testing::TestWithParam<sim_tracker_transport> {
protected:
    sim_fixture fixture{GetParam()};
    raw_client channel;
    uint32_t sequence = 0;

    void SetUp() override {
        // Wine answers a datagram from the loopback interface's own address whatever the socket was bound to, so
        // there the datagram channel works on 127.0.0.1 alone, which this program holds a lock for.
        if (GetParam() == SIM_TRACKER_TCP && plat_running_under_wine()) fixture.options.address = "127.0.0.1";
        fixture.options.timesync_required = true;
        // Two hours and 123456 us, 7200123456 us in all, so a reply that carries the machine's own
        // time falls far below the accepted range.
        fixture.options.clock_offset_us = 7200LL * 1000000 + 123456;
        ASSERT_TRUE(fixture.start());
        ASSERT_EQ(channel.connect(fixture.url(), TRANSPORT_CHANNEL_TRACKER_TIMESYNC), TRANSPORT_ERROR_NO_ERROR);
    }

    // Raises sequence before sending, so the first request is number 1 and sequence names the
    // latest request, answered or not. False means a failed send or no chunk within timeout_ms.
    bool ask(bytes* reply, uint32_t timeout_ms = 1000) {
        uint8_t request[ztp_timesync_bytes];
        (void)ztp_build_timesync_request(++sequence, request);
        return channel.send_bytes(bytes(request, request + sizeof request)) && channel.next_chunk(reply, timeout_ms);
    }
};

TEST_P(TimeSync, AnswersWithTheTrackerClock) {
    for (int exchange = 0; exchange < 3; ++exchange) {
        const int64_t before = sim_tracker_pc_clock_us();
        bytes reply;
        ASSERT_TRUE(ask(&reply));
        const int64_t after = sim_tracker_pc_clock_us();
        ztp_timesync_reply parsed{};
        ASSERT_EQ(ztp_parse_timesync_reply(reply, &parsed), ZTP_TIMESYNC_OK);
        EXPECT_EQ(parsed.kind, ZTP_TIMESYNC_SUCCESS);
        EXPECT_EQ(parsed.sequence, sequence);
        EXPECT_LT(parsed.microseconds, 1000000u);
        // The reply was made between the two clock readings, so they bound it whatever the delay:
        // readings of 100 and 400 allow offset + 100 to offset + 400.
        const auto tracker_us = static_cast<int64_t>(ztp_timesync_tracker_time_us(parsed));
        EXPECT_GE(tracker_us, before + fixture.options.clock_offset_us);
        EXPECT_LE(tracker_us, after + fixture.options.clock_offset_us);
    }
    EXPECT_EQ(sim_tracker_timesync_count(fixture.sim), 3u);
}

TEST_P(TimeSync, MisbehavesAsTold) {
    struct misbehaviour {
        sim_timesync_mode mode;
        bool answered;
        ztp_timesync_result parsed;
        ztp_timesync_kind kind;
        int32_t sequence_shift;
    };
    const misbehaviour cases[] = {
        {SIM_TIMESYNC_FAILURE_REPLY, true, ZTP_TIMESYNC_OK, ZTP_TIMESYNC_FAILURE, 0},
        {SIM_TIMESYNC_SHORT_REPLY, true, ZTP_TIMESYNC_REFUSED, ZTP_TIMESYNC_SUCCESS, 0},
        {SIM_TIMESYNC_STALE_SEQUENCE, true, ZTP_TIMESYNC_OK, ZTP_TIMESYNC_SUCCESS, -1},
        {SIM_TIMESYNC_SILENT, false, ZTP_TIMESYNC_OK, ZTP_TIMESYNC_SUCCESS, 0},
    };
    for (const misbehaviour& c : cases) {
        SCOPED_TRACE(c.mode);
        sim_tracker_set_timesync_mode(fixture.sim, c.mode);
        bytes reply;
        ASSERT_EQ(ask(&reply, c.answered ? 1000 : 200), c.answered);
        if (!c.answered) continue;
        ztp_timesync_reply parsed{};
        ASSERT_EQ(ztp_parse_timesync_reply(reply, &parsed), c.parsed);
        if (c.parsed != ZTP_TIMESYNC_OK) continue;
        EXPECT_EQ(parsed.kind, c.kind);
        // The stale case is the third request, so sequence is 3 and the reply must carry 2. The
        // sum is unsigned, and adding -1 wraps round to the number below.
        EXPECT_EQ(parsed.sequence, sequence + c.sequence_shift);
    }
}

TEST_P(TimeSync, AnswersOnlyTheSecondOfEachPairWhenTold) {
    sim_tracker_set_timesync_mode(fixture.sim, SIM_TIMESYNC_SECOND_ONLY);
    bytes reply;
    EXPECT_FALSE(ask(&reply, 200));
    ASSERT_TRUE(ask(&reply));
    ztp_timesync_reply parsed{};
    ASSERT_EQ(ztp_parse_timesync_reply(reply, &parsed), ZTP_TIMESYNC_OK);
    EXPECT_EQ(parsed.sequence, 2u);
    EXPECT_EQ(sim_tracker_timesync_count(fixture.sim), 2u);
}

INSTANTIATE_TEST_SUITE_P(Transports, TimeSync, SIM_TRANSPORTS);

} // namespace
