// The timesync channel and reconnection after the service was lost.

#include <atomic>
#include <thread>

#include "client_fixture.h"

namespace {

// The simulated tracker clock is constant, so a successful exchange has one predictable tracker
// time on either wire.
struct timesync_test : ::testing::TestWithParam<wire> {
    void SetUp() override {
        f = std::make_unique<client_fixture>(GetParam());
        f->service->set_tracker_time([] { return int64_t{123456789}; });
        ASSERT_TRUE(f->service->start());
        ASSERT_EQ(f->create(), CLP_ERROR_ENUM_NO_ERROR);
    }
    void TearDown() override { f->expect_clean(); }
    [[nodiscard]] clp_error_enum exchange() { return clp_client_timesync(f->client, &result); }
    // The ids are taken from the requests the service received, in order, and not from the
    // client's own counter; they show what was really sent.
    [[nodiscard]] std::vector<uint32_t> transaction_ids() const {
        std::vector<uint32_t> ids;
        for (const auto& r : f->service->requests(corlane_sim::timesync())) ids.push_back(r->packet.transaction_id);
        return ids;
    }
    std::unique_ptr<client_fixture> f;
    clp_timesync_result result{};
};

TEST_P(timesync_test, TheFirstExchangeOpensTheChannelAndLaterOnesReuseIt) {
    ASSERT_EQ(exchange(), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(result.tracker_time_us, 123456789);
    // The two times may be equal, because an exchange can finish within one tick of the clock.
    EXPECT_LE(result.request_time_us, result.response_time_us);
    ASSERT_EQ(exchange(), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(f->service->connections(TRANSPORT_CHANNEL_CLP_TIMESYNC), 1u);
    EXPECT_EQ(transaction_ids(), (std::vector<uint32_t>{1, 2}));
}

// Each bad reply is followed by an ordinary exchange on the same channel, which must neither pick
// up a leftover of the bad one nor need a new connection.
TEST_P(timesync_test, BadRepliesFailOneExchangeAndSpoilNoLaterOne) {
    struct bad_reply {
        const char* name;
        answer how;
    };
    // Each row changes one property of the answer and leaves the others at their defaults, so a
    // failure points to a single cause.
    const bad_reply cases[] = {
        {"late", {.delay_ms = 1300}},
        {"another transaction", {.transaction_offset = 7}},
        {"refused", {.status = CLP_ERROR_ENUM_NOT_AVAILABLE}},
        {"garbage", {.garbage = true}},
    };
    for (const bad_reply& c : cases) {
        SCOPED_TRACE(c.name);
        f->service->script(corlane_sim::timesync(), c.how);
        // The caller sees the same code in all four cases; even the status of the refused reply,
        // NOT_AVAILABLE, is not passed through.
        EXPECT_EQ(exchange(), CLP_ERROR_ENUM_OPERATION_FAILED);
        // The late reply has to be on the channel before the next exchange, or the test would not
        // show that a stale reply is skipped. The 400 ms cover the rest of the 1300 ms delay
        // provided the failed exchange itself lasted at least 900 ms.
        if (c.how.delay_ms != 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(400));
            f->service->pump();
        }
        EXPECT_EQ(exchange(), CLP_ERROR_ENUM_NO_ERROR);
        EXPECT_EQ(result.tracker_time_us, 123456789);
    }
    EXPECT_EQ(f->service->connections(TRANSPORT_CHANNEL_CLP_TIMESYNC), 1u) << "the channel stayed open throughout";
}

TEST_P(timesync_test, ReconnectionReplacesEveryChannelAndKeepsCounting) {
    ASSERT_EQ(exchange(), CLP_ERROR_ENUM_NO_ERROR);
    // Connecting is the only command sent so far, so the counter still holds that command's id.
    // The second connect request must carry the next one, which also shows that timesync exchanges
    // do not draw on this counter.
    const uint32_t connect_id = f->client->command_transaction_id;
    ASSERT_EQ(clp_client_reconnect(f->client, nullptr, nullptr), CLP_ERROR_ENUM_NO_ERROR);
    ASSERT_EQ(exchange(), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(f->service->connections(TRANSPORT_CHANNEL_CLP_TIMESYNC), 2u);
    // The ids run on from 1 to 2 across the reconnection; starting again at 1 would give {1, 1}.
    EXPECT_EQ(transaction_ids(), (std::vector<uint32_t>{1, 2}));
    const auto hellos = f->service->requests(corlane_sim::command(CLP_COMMAND_ENUM_CONNECT));
    ASSERT_EQ(hellos.size(), 2u);
    EXPECT_EQ(hellos[1]->packet.transaction_id, connect_id + 1);
    // The one recorded call dates from the creation of the client.
    EXPECT_EQ(f->connects.size(), 1u) << "the reconnection was given no callback";
}

// The error depends on the entry point: commands, reconnection and processing report
// CONNECTION_FAILED, an exchange reports OPERATION_FAILED, and acquiring the waitable gives null.
TEST_P(timesync_test, ALostServiceFailsEverythingUntilAReconnectionSucceeds) {
    f->service->stop();
    EXPECT_EQ(clp_client_stream_start(f->client, 3), CLP_ERROR_ENUM_CONNECTION_FAILED);
    EXPECT_EQ(clp_client_reconnect(f->client, nullptr, nullptr), CLP_ERROR_ENUM_CONNECTION_FAILED);
    // The calls are checked again after a failed reconnection, which must leave the client in a
    // state where calls fail cleanly and a later reconnection can still succeed.
    EXPECT_EQ(clp_client_stream_start(f->client, 3), CLP_ERROR_ENUM_CONNECTION_FAILED);
    EXPECT_EQ(clp_client_process_subscriptions(f->client), CLP_ERROR_ENUM_CONNECTION_FAILED);
    EXPECT_EQ(clp_client_acquire_waitable(f->client), nullptr);
    EXPECT_EQ(exchange(), CLP_ERROR_ENUM_OPERATION_FAILED);

    ASSERT_TRUE(f->service->start());
    std::vector<int> calls;
    // A lambda without captures converts to a plain function pointer, so the vector to write to
    // has to travel through the user argument.
    const auto connected = [](clp_client_t*, const clp_connect_response*, void* user) {
        static_cast<std::vector<int>*>(user)->push_back(1);
    };
    ASSERT_EQ(clp_client_reconnect(f->client, connected, &calls), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(clp_client_stream_start(f->client, 3), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(exchange(), CLP_ERROR_ENUM_NO_ERROR);
    transport_waitable* borrowed = clp_client_acquire_waitable(f->client);
    EXPECT_NE(borrowed, nullptr);
    // Only a waitable that was really lent may be given back, as the release ends the hold on the
    // channel's lock.
    if (borrowed != nullptr) clp_client_release_waitable(f->client);
}

// Here the service keeps running and drops just this client in place of an answer, so reconnection
// works without starting the service again.
TEST_P(timesync_test, ADroppedClientFailsItsRequestAndReconnects) {
    f->service->script(corlane_sim::command(CLP_COMMAND_ENUM_STREAM_START), answer{.drop = true});
    EXPECT_EQ(clp_client_stream_start(f->client, 3), CLP_ERROR_ENUM_CONNECTION_FAILED);
    ASSERT_EQ(clp_client_reconnect(f->client, nullptr, nullptr), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(clp_client_stream_start(f->client, 3), CLP_ERROR_ENUM_NO_ERROR);
}

INSTANTIATE_TEST_SUITE_P(modes, timesync_test, ::testing::Values(wire::serialized, wire::embedded), mode_name);

} // namespace

namespace {

// Each channel has its own lock: requests, processing and exchanges run side by side on three threads.
TEST(clp_client_channels, RequestsProcessingAndExchangesRunSideBySide) {
    client_fixture f(wire::serialized);
    ASSERT_TRUE(f.service->start());
    ASSERT_EQ(f.create(), CLP_ERROR_ENUM_NO_ERROR);
    // The channel is opened first: its connection has a tenth of a second, which a loaded machine can spend
    // before the service's one thread, busy with the requests below, answers the handshake.
    clp_timesync_result opened{};
    ASSERT_EQ(clp_client_timesync(f.client, &opened), CLP_ERROR_ENUM_NO_ERROR);
    constexpr int rounds = 40;
    // The worker threads only count their failures. The counters are compared on the main thread
    // after both joins, where the log can be printed with them.
    std::atomic<int> request_failures{0};
    std::atomic<int> exchange_failures{0};
    std::thread requests([&] {
        for (int i = 0; i < rounds; ++i) {
            if (clp_client_stream_start(f.client, 3) != CLP_ERROR_ENUM_NO_ERROR) ++request_failures;
        }
    });
    std::thread exchanges([&] {
        // A quarter of the rounds gives 10 exchanges beside 40 requests and 40 packages.
        for (int i = 0; i < rounds / 4; ++i) {
            clp_timesync_result result{};
            if (clp_client_timesync(f.client, &result) != CLP_ERROR_ENUM_NO_ERROR) ++exchange_failures;
        }
    });
    for (int i = 0; i < rounds; ++i) {
        clp_stream_record record{};
        // The loop index serves as the timestamp, so the final loop can detect a lost, repeated or
        // reordered package.
        record.gaze_point.timestamp_us = i;
        ASSERT_TRUE(f.service->push_stream(CLP_STREAM_ENUM_GAZE_POINT, record));
    }
    EXPECT_TRUE(f.process_until(rounds));
    // Both threads must have ended before the counters and the log are read, and before f, which
    // they use by reference, goes out of scope.
    requests.join();
    exchanges.join();
    // What the client logged names the step at which a failed call gave up.
    const auto logged = [&f] {
        // The text is put together only if a check fails, because googletest does not evaluate
        // what is streamed into a passing expectation.
        std::string text;
        for (const recorded_line& line : f.log.lines()) text += line.text + "\n";
        return text;
    };
    EXPECT_EQ(request_failures, 0) << logged();
    EXPECT_EQ(exchange_failures, 0) << logged();
    ASSERT_EQ(f.packages.size(), static_cast<std::size_t>(rounds));
    for (int i = 0; i < rounds; ++i) EXPECT_EQ(f.packages[i].record.stream.gaze_point.timestamp_us, i);
    f.expect_clean();
}

} // namespace
