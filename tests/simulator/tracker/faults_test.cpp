/*
 * Checks that the simulated tracker misbehaves as it is told: cut frames, silence, error statuses,
 * late or malformed answers, dropped links, refused connections and a restart. SetUp starts a
 * simulator and completes a hello, so a test body begins on a negotiated connection. The body then
 * changes the faults on the running simulator, sends requests through raw_client, and compares the
 * parse result, the link state and the simulator's own records.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "raw_client.h"

namespace {

class Faults : public testing::TestWithParam<sim_tracker_transport> {
protected:
    // Declared before the client and so destroyed after it: the client disconnects while the
    // simulator is still there.
    sim_fixture fixture{GetParam()};
    raw_client client;

    void SetUp() override {
        // Several tests take whatever message comes next, so a stream frame in between would upset
        // them. The rates are cleared before start(), which hands the options over.
        fixture.options.state.stream_rate_hz = {};
        ASSERT_TRUE(fixture.start());
        connect(client);
    }
    // A failed assertion here leaves only this helper. Called from SetUp it still keeps the test
    // body from running, because GoogleTest skips the body after a fatal failure in SetUp; called
    // from a body, the body goes on.
    void connect(raw_client& c) {
        ASSERT_EQ(c.connect(fixture.url()), TRANSPORT_ERROR_NO_ERROR);
        uint32_t version = 0;
        ASSERT_EQ(c.hello(&version), ZTP_PARSE_OK);
    }
    // Reads the current faults, changes them and writes them back, so faults set earlier in a test
    // stay in force unless `change` touches them.
    void set(const std::function<void(sim_tracker_faults&)>& change) {
        sim_tracker_faults faults = sim_tracker_get_faults(fixture.sim);
        change(faults);
        sim_tracker_set_faults(fixture.sim, faults);
    }
    // The probe most tests use. ZTP_PARSE_INCOMPLETE means either that a second passed without the
    // answer or that the link closed; client.closed() tells the two apart.
    ztp_parse_result device_name() {
        ztp_message m{};
        return client.call(ztp_request_get_device_name, {}, &m, 1000);
    }
};

TEST_P(Faults, CutsFramesWhereItIsTold) {
    set([](sim_tracker_faults& f) { f.split_at = {1, 10, 25, 5000}; });
    // The list of sizes is never emptied and already holds the answer to the hello from SetUp, so
    // only what follows this mark counts.
    const std::size_t chunks_before = client.chunk_sizes().size();
    ASSERT_EQ(device_name(), ZTP_PARSE_OK);
    if (GetParam() == SIM_TRACKER_PIPE) {
        // Each piece is its own pipe message; the offset beyond the frame cuts nothing.
        const std::vector<std::size_t> pieces(client.chunk_sizes().begin() + chunks_before, client.chunk_sizes().end());
        const std::size_t answer_bytes = 24 + 2 + 9 + fixture.options.state.device_name.size();
        // Cuts at 1, 10 and 25 give pieces of 1, 10 - 1 = 9 and 25 - 10 = 15 bytes, then the
        // remainder. TCP is a byte stream that may join pieces, so sizes are compared on the pipe
        // alone.
        EXPECT_EQ(pieces, (std::vector<std::size_t>{1, 9, 15, answer_bytes - 25}));
    }
}

TEST_P(Faults, CutsFramesAtRandomWithASeed) {
    set([](sim_tracker_faults& f) { f.split_seed = 12345; });
    const std::size_t chunks_before = client.chunk_sizes().size();
    constexpr std::size_t answers = 20;
    for (std::size_t i = 0; i < answers; ++i) {
        ztp_message m{};
        ASSERT_EQ(client.call(ztp_request_get_display_area, {}, &m), ZTP_PARSE_OK);
        // The first coordinate of the second point: with three numbers to a point, that is index 1
        // * 3 + 0 = 3. A wrongly joined frame would show here.
        EXPECT_FLOAT_EQ(m.params[1].value.point3[0], fixture.options.state.display_area[3]);
    }
    if (GetParam() == SIM_TRACKER_PIPE) {
        // 20 answers must come in at least 40 pieces, which is one cut per answer on average; a
        // single answer may still arrive whole.
        EXPECT_GE(client.chunk_sizes().size() - chunks_before, 2 * answers);
    }
}

TEST_P(Faults, GoesSilentAndKeepsTheLink) {
    set([](sim_tracker_faults& f) { f.silent = true; });
    EXPECT_EQ(device_name(), ZTP_PARSE_INCOMPLETE);
    EXPECT_FALSE(client.closed());
    // The request did reach the simulator; only its answer is held back.
    EXPECT_EQ(sim_tracker_request_count(fixture.sim, ZTP_OPCODE_GET_DEVICE_NAME), 1u);
    EXPECT_EQ(sim_tracker_connection_count(fixture.sim), 1u);
    set([](sim_tracker_faults& f) { f.silent = false; });
    ztp_message m{};
    const uint32_t id = client.send(ztp_request_get_device_info);
    ASSERT_EQ(client.next(&m, 1000), ZTP_PARSE_OK);
    EXPECT_EQ(m.transaction_id, id); // the request met while silent stays unanswered
}

TEST_P(Faults, AnswersWithTheStatusItIsGiven) {
    const std::pair<uint32_t, ztp_parse_result> statuses[] = {
        {SIM_STATUS_INTERNAL, ZTP_PARSE_STATUS_0402},
        {SIM_STATUS_BAD_STATE, ZTP_PARSE_STATUS_0508},
        {SIM_STATUS_INVALID_PARAMETER, ZTP_PARSE_STATUS_0509},
        {SIM_STATUS_TOO_MANY_SUBSCRIBERS, ZTP_PARSE_STATUS_0516},
        {0x2000050A, ZTP_PARSE_MALFORMED},
    };
    for (const auto& [status, result] : statuses) {
        SCOPED_TRACE(status);
        set([&](sim_tracker_faults& f) { f.error_status[ZTP_OPCODE_GET_DEVICE_NAME] = status; });
        EXPECT_EQ(device_name(), result);
    }
    ztp_message m{};
    // The status is set for one opcode, so another request on the same connection is still
    // answered normally.
    EXPECT_EQ(client.call(ztp_request_get_device_info, {}, &m), ZTP_PARSE_OK);
}

TEST_P(Faults, AnswersLateWhileOtherTrafficGoesOn) {
    set([](sim_tracker_faults& f) { f.delay_ms[ZTP_OPCODE_GET_DEVICE_INFO] = 300; });
    // Taken before either request is sent, so the time measured at the end cannot fall short of
    // the 300 ms delay.
    const auto sent = std::chrono::steady_clock::now();
    const uint32_t slow = client.send(ztp_request_get_device_info);
    const uint32_t quick = client.send(ztp_request_get_device_name);
    ztp_message m{};
    ASSERT_EQ(client.next(&m, 2000), ZTP_PARSE_OK);
    EXPECT_EQ(m.transaction_id, quick);
    ASSERT_EQ(client.next(&m, 2000), ZTP_PARSE_OK);
    EXPECT_EQ(m.transaction_id, slow);
    EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(300));
}

TEST_P(Faults, AnswersWithAPayloadNoSchemaReads) {
    set([](sim_tracker_faults& f) { f.malformed_response = {ZTP_OPCODE_GET_DEVICE_NAME, ZTP_OPCODE_HELLO}; });
    EXPECT_EQ(device_name(), ZTP_PARSE_MALFORMED);
    uint32_t version = 0;
    // The faults were set after the hello of SetUp, so this is a second hello on the same
    // connection.
    EXPECT_EQ(client.hello(&version), ZTP_PARSE_MALFORMED);
    ztp_message m{};
    EXPECT_EQ(client.call(ztp_request_get_device_info, {}, &m), ZTP_PARSE_OK);
}

TEST_P(Faults, SendsRawBytesAsTheyAre) {
    // A notification whose payload prefix is not zero, one whose payload is a single byte, then a good one.
    const bytes bad_prefix = {0, 0, 0, 'N', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 130, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0};
    const bytes one_byte = {0, 0, 0, 'N', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5, 130, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    sim_tracker_send_raw(fixture.sim, bad_prefix);
    sim_tracker_send_raw(fixture.sim, one_byte);
    ASSERT_TRUE(sim_tracker_notify(fixture.sim, ZTP_OPCODE_NOTIFY_1410));
    ztp_message m{};
    EXPECT_EQ(client.next(&m, 1000), ZTP_PARSE_MALFORMED);
    EXPECT_EQ(client.next(&m, 1000), ZTP_PARSE_MALFORMED);
    // Reading the good notification after two malformed ones shows that the reader finds the next
    // frame again after a payload it rejects.
    ASSERT_EQ(client.next(&m, 1000), ZTP_PARSE_OK);
    EXPECT_EQ(m.notification_id, ZTP_NOTIFICATION_OPCODE_1410);
}

TEST_P(Faults, DropsTheLinksAndTakesClientsBack) {
    sim_tracker_drop_links(fixture.sim);
    ztp_message m{};
    EXPECT_EQ(client.next(&m, 1000), ZTP_PARSE_INCOMPLETE);
    EXPECT_TRUE(client.closed());
    EXPECT_TRUE(sim_tracker_wait_connections(fixture.sim, 0, 1000));
    raw_client again;
    connect(again);
    EXPECT_TRUE(sim_tracker_wait_connections(fixture.sim, 1, 1000));
    const std::vector<sim_tracker_request> requests = sim_tracker_requests(fixture.sim);
    // The first record is the hello of the dropped client and the last that of `again`, so a new
    // link must get a new connection number.
    EXPECT_NE(requests.front().connection, requests.back().connection);
}

TEST_P(Faults, DropsTheLinkWhenARequestOfAnOpcodeComes) {
    set([](sim_tracker_faults& f) { f.drop_on = {ZTP_OPCODE_GET_STATUS}; });
    ASSERT_EQ(device_name(), ZTP_PARSE_OK);
    ztp_message m{};
    EXPECT_EQ(client.call(ztp_request_get_status, {}, &m, 1000), ZTP_PARSE_INCOMPLETE);
    EXPECT_TRUE(client.closed());
}

TEST_P(Faults, RefusesNewConnectionsAndServesTheOldOnes) {
    set([](sim_tracker_faults& f) { f.refuse_connections = true; });
    ASSERT_EQ(device_name(), ZTP_PARSE_OK); // the thread has closed its listener by the time it answers
    raw_client refused;
    EXPECT_NE(refused.connect(fixture.url()), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(device_name(), ZTP_PARSE_OK);
    set([](sim_tracker_faults& f) { f.refuse_connections = false; });
    ASSERT_EQ(device_name(), ZTP_PARSE_OK); // and has opened it again
    raw_client welcome;
    connect(welcome);
}

TEST_P(Faults, RestartsAsNew) {
    ztp_message m{};
    ASSERT_EQ(client.call(ztp_request_set_device_name, {ztp_arg_string("changed")}, &m), ZTP_PARSE_OK);
    ASSERT_EQ(client.call(ztp_request_subscribe, {ztp_arg_stream(TRACKER_STREAM_GAZE)}, &m), ZTP_PARSE_OK);
    set([](sim_tracker_faults& f) { f.silent = true; });
    sim_tracker_restart(fixture.sim);
    EXPECT_EQ(client.next(&m, 1000), ZTP_PARSE_INCOMPLETE);
    EXPECT_TRUE(client.closed());
    raw_client again;
    // This hello would time out if the silence set above had outlived the restart.
    connect(again);
    ASSERT_EQ(again.call(ztp_request_get_device_name, {}, &m), ZTP_PARSE_OK);
    EXPECT_STREQ(m.params[0].value.string, fixture.options.state.device_name.c_str());
    EXPECT_FALSE(sim_tracker_subscribed(fixture.sim, TRACKER_STREAM_GAZE));
    EXPECT_FALSE(sim_tracker_get_faults(fixture.sim).silent);
}

INSTANTIATE_TEST_SUITE_P(Transports, Faults, SIM_TRANSPORTS);

} // namespace
