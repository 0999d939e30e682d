/*
 * Checks how a connection to the simulated tracker becomes usable: version negotiation, the
 * version each request needs, and the opening of a realm by a signed challenge. Tests adjust the
 * fixture's options first, because start() hands them to the simulator, then connect and send the
 * hello themselves. The later lifecycle tests cover address conflicts, stopping with an answer
 * pending, and pipe naming. The realm helpers share one raw_client per connection, since an open
 * realm belongs to the connection that opened it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "legacy_ztp/wire/md5.h"
#include "raw_client.h"

namespace {

class Handshake : public testing::TestWithParam<sim_tracker_transport> {
protected:
    sim_fixture fixture{GetParam()};
    raw_client client;

    // Unlike a full handshake this sends no hello, so a test can look at the state before it.
    // Options that must hold from the start have to be set before this call.
    void start_and_connect() {
        ASSERT_TRUE(fixture.start());
        ASSERT_EQ(client.connect(fixture.url()), TRANSPORT_ERROR_NO_ERROR);
    }
};

TEST_P(Handshake, NegotiatesTheNewestVersionBothSpeak) {
    struct negotiation {
        uint32_t spoken;
        uint32_t answer_override;
        uint32_t answered;
    };
    // An override of 0 leaves the negotiated version in the answer. In the second row the tracker
    // speaks 0x10006, which is older than the newest version offered, so 0x10006 is agreed.
    const negotiation cases[] = {
        {0x10008, 0, 0x10008},
        {0x10006, 0, 0x10006},
        {0x20000, 0, 0x10008},       // newer than anything offered: the newest offered
        {0x10004, 0x30000, 0x30000}, // a tracker that answers something it was not offered
    };
    fixture.options.protocol_version = 0x10008;
    start_and_connect();
    for (const negotiation& c : cases) {
        SCOPED_TRACE(c.spoken);
        sim_tracker_set_protocol_version(fixture.sim, c.spoken);
        // A fresh set of faults replaces the whole earlier one, so no override is carried from one
        // case to the next. The cases share one connection and repeat the hello on it.
        sim_tracker_faults faults;
        faults.hello_version = c.answer_override;
        sim_tracker_set_faults(fixture.sim, faults);
        uint32_t version = 0;
        ASSERT_EQ(client.hello(&version), ZTP_PARSE_OK);
        EXPECT_EQ(version, c.answered);
    }
}

TEST_P(Handshake, RefusesAHelloWithoutACommonVersion) {
    // One below 0x10000 and lower than what the hello offers. The refusal comes as a status in an
    // answer, not as a dropped link.
    fixture.options.protocol_version = 0xFFFF;
    start_and_connect();
    uint32_t version = 0;
    EXPECT_EQ(client.hello(&version), ZTP_PARSE_STATUS_0500);
}

TEST_P(Handshake, GatesRequestsByTheNegotiatedVersion) {
    struct gate {
        const ztp_request* request;
        uint32_t introduced;
    };
    const gate gates[] = {
        {&ztp_request_get_geometry_mounting, 0x10002},
        {&ztp_request_power_save_activate, 0x10003},
        {&ztp_request_get_status, 0x10004},
        {&ztp_request_get_properties, 0x10004},
        {&ztp_request_get_capabilities, 0x10007},
        {&ztp_request_get_enabled_eye, 0x10007},
        {&ztp_request_calibration_compute_and_apply_per_eye, 0x10008},
    };
    // The calibration request in the last row must succeed once its version is reached, so the
    // tracker starts with a calibration under way and one point collected.
    fixture.options.state.calibration_active = true;
    fixture.options.state.calibration_points = {{0.5, 0.5, 0, 3, false}};
    start_and_connect();
    for (const gate& g : gates) {
        // Tests both sides of the limit: for 0x10002 the request is refused at 0x10001 and
        // answered at 0x10002. A new hello is needed each time, because the gate follows the
        // negotiated version.
        for (uint32_t version : {g.introduced - 1, g.introduced}) {
            // The opcode is written before std::hex and so appears in decimal, the version in
            // hexadecimal.
            SCOPED_TRACE(testing::Message() << g.request->opcode << " at " << std::hex << version);
            sim_tracker_set_protocol_version(fixture.sim, version);
            uint32_t negotiated = 0;
            ASSERT_EQ(client.hello(&negotiated), ZTP_PARSE_OK);
            ztp_message message{};
            const ztp_parse_result expected = version < g.introduced ? ZTP_PARSE_STATUS_0500 : ZTP_PARSE_OK;
            EXPECT_EQ(client.call(*g.request, {}, &message), expected);
        }
    }
}

// The key is the characters themselves, with the terminating zero as one more byte when asked for:
// 32 characters then give a key of 33 bytes.
std::vector<uint8_t> key_bytes(const char* text, bool with_nul) {
    std::vector<uint8_t> key(text, text + std::strlen(text));
    if (with_nul) key.push_back(0);
    return key;
}

struct realm_state_words {
    uint32_t announced, id, open;
};

realm_state_words realm_state(raw_client& client) {
    ztp_message message{};
    EXPECT_EQ(client.call(ztp_request_get_realm_state, {}, &message), ZTP_PARSE_OK);
    // Reading values that did not arrive would be meaningless, so a wrong count returns 99s, which
    // match none of the values the tests expect. The function returns a value, so ASSERT macros
    // cannot be used in it.
    if (message.param_count != 3) return {99, 99, 99};
    return {message.params[0].value.u32, message.params[1].value.u32, message.params[2].value.u32};
}

// Opens the realm the way the client does, signing the challenge with `key`.
ztp_parse_result open_realm(raw_client& client, uint32_t realm_id, const std::vector<uint8_t>& key) {
    ztp_message challenge{};
    const ztp_parse_result asked = client.call(ztp_request_open_realm, {ztp_arg_u32(realm_id)}, &challenge);
    // A tracker that refuses at this first step sends no challenge to sign, so its status is the
    // result.
    if (asked != ZTP_PARSE_OK) return asked;
    EXPECT_EQ(challenge.param_count, 3);
    // These two words go back unchanged with the digest. They are copied now because the message's
    // values last only until the next call on the client.
    const uint32_t first = challenge.params[0].value.u32;
    const uint32_t second = challenge.params[1].value.u32;
    const ztp_blob& blob = challenge.params[2].value.blob;
    uint8_t digest[md5_digest_bytes];
    // The digest is the HMAC-MD5 of the challenge bytes under the key. It is computed before the
    // next call, while the blob is still valid.
    hmac_md5({blob.data, static_cast<std::size_t>(blob.size)}, key, digest);
    ztp_message answer{};
    return client.call(ztp_request_realm_response,
                       {ztp_arg_u32(first), ztp_arg_u32(second), ztp_arg_blob(digest, sizeof digest)}, &answer);
}

TEST_P(Handshake, OpensAnAnnouncedRealmWithTheKeyItExpects) {
    const std::vector<uint8_t> key = key_bytes("0123456789abcdef0123456789abcdef", true);
    fixture.options.realm.announced = true;
    fixture.options.realm.realm_id = 7;
    fixture.options.realm.key = key;
    // The status that ordinary requests get while the realm is closed; it reaches the client as
    // ZTP_PARSE_STATUS_0508. The realm state can be asked for even then.
    fixture.options.realm.closed_status = SIM_STATUS_BAD_STATE;
    start_and_connect();
    uint32_t version = 0;
    ASSERT_EQ(client.hello(&version), ZTP_PARSE_OK);
    const realm_state_words closed = realm_state(client);
    EXPECT_EQ(closed.announced, 1u);
    EXPECT_EQ(closed.id, 7u);
    EXPECT_EQ(closed.open, 0u);

    ztp_message message{};
    EXPECT_EQ(client.call(ztp_request_get_device_info, {}, &message), ZTP_PARSE_STATUS_0508);
    // Another realm, and a key one letter off, are refused.
    EXPECT_EQ(open_realm(client, 7, key_bytes("0123456789abcdef0123456789abcdeF", true)), ZTP_PARSE_STATUS_0509);
    EXPECT_EQ(open_realm(client, 8, key), ZTP_PARSE_STATUS_0509);
    EXPECT_EQ(sim_tracker_realm_openings(fixture.sim), 0u);

    // The two refused attempts leave the connection usable, and the right key still opens the
    // realm on it.
    EXPECT_EQ(open_realm(client, 7, key), ZTP_PARSE_OK);
    EXPECT_EQ(realm_state(client).open, 1u);
    EXPECT_EQ(client.call(ztp_request_get_device_info, {}, &message), ZTP_PARSE_OK);
    EXPECT_EQ(sim_tracker_realm_openings(fixture.sim), 1u);

    // Another connection finds the realm closed again.
    raw_client second;
    ASSERT_EQ(second.connect(fixture.url()), TRANSPORT_ERROR_NO_ERROR);
    ASSERT_EQ(second.hello(&version), ZTP_PARSE_OK);
    EXPECT_EQ(realm_state(second).open, 0u);
}

TEST_P(Handshake, AnswersAnEmptyChallengeToo) {
    const std::vector<uint8_t> key = key_bytes("k", false);
    fixture.options.realm.announced = true;
    fixture.options.realm.key = key;
    // With no bytes to sign, the digest is that of an empty message, which HMAC still defines and
    // which still depends on the key.
    fixture.options.realm.challenge.clear();
    start_and_connect();
    uint32_t version = 0;
    ASSERT_EQ(client.hello(&version), ZTP_PARSE_OK);
    EXPECT_EQ(open_realm(client, fixture.options.realm.realm_id, key), ZTP_PARSE_OK);
}

TEST_P(Handshake, AnswersNothingButTheHelloBeforeIt) {
    start_and_connect();
    ztp_message message{};
    // The request is refused but the link stays up, so the hello can follow on the same
    // connection.
    EXPECT_EQ(client.call(ztp_request_get_device_name, {}, &message), ZTP_PARSE_STATUS_0500);
    uint32_t version = 0;
    ASSERT_EQ(client.hello(&version), ZTP_PARSE_OK);
    EXPECT_EQ(client.call(ztp_request_get_device_name, {}, &message), ZTP_PARSE_OK);
}

TEST_P(Handshake, RecordsEveryRequestWithItsConnection) {
    start_and_connect();
    uint32_t version = 0;
    ASSERT_EQ(client.hello(&version), ZTP_PARSE_OK);
    ztp_message message{};
    ASSERT_EQ(client.call(ztp_request_get_device_name, {}, &message), ZTP_PARSE_OK);
    const std::vector<sim_tracker_request> requests = sim_tracker_requests(fixture.sim);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].opcode, uint32_t{ZTP_OPCODE_HELLO});
    EXPECT_EQ(requests[1].opcode, uint32_t{ZTP_OPCODE_GET_DEVICE_NAME});
    // Transaction ids start at 1 with the hello, so the second request carries 2.
    EXPECT_EQ(requests[1].transaction_id, 2u);
    EXPECT_EQ(requests[0].connection, requests[1].connection);
    // The whole hello as sent: header and the nine offered versions.
    EXPECT_EQ(requests[0].frame.size(), 24u + 2 + 9 + 4 * 9);
    EXPECT_EQ(sim_tracker_request_count(fixture.sim, ZTP_OPCODE_GET_DEVICE_NAME), 1u);
    EXPECT_EQ(sim_tracker_connection_count(fixture.sim), 1u);
}

INSTANTIATE_TEST_SUITE_P(Transports, Handshake, SIM_TRANSPORTS);

} // namespace

namespace {

TEST(SimTrackerLifecycle, WillNotServeWhereAnotherTrackerServes) {
    sim_fixture first(SIM_TRACKER_TCP);
    ASSERT_TRUE(first.start());
    sim_fixture second(SIM_TRACKER_TCP);
    // Copied only after the first has started, because a TCP fixture has an empty address until
    // then.
    second.options.address = first.options.address;
    EXPECT_FALSE(second.start());
    EXPECT_EQ(second.sim, nullptr);
}

TEST(SimTrackerLifecycle, StopsWithClientsConnectedAndAnswersPending) {
    for (sim_tracker_transport transport : {SIM_TRACKER_TCP, SIM_TRACKER_PIPE}) {
        SCOPED_TRACE(transport_name(transport));
        sim_fixture fixture(transport);
        ASSERT_TRUE(fixture.start());
        raw_client client;
        ASSERT_EQ(client.connect(fixture.url()), TRANSPORT_ERROR_NO_ERROR);
        uint32_t version = 0;
        ASSERT_EQ(client.hello(&version), ZTP_PARSE_OK);
        sim_tracker_faults faults;
        faults.delay_ms[ZTP_OPCODE_GET_DEVICE_INFO] = 60000;
        sim_tracker_set_faults(fixture.sim, faults);
        ASSERT_NE(client.send(ztp_request_get_device_info), 0u);
        // Makes sure the simulator holds the request, with its answer a minute away, before it is
        // stopped. Without the wait, the stop could come before the request was read.
        ASSERT_TRUE(sim_tracker_wait_requests(fixture.sim, ZTP_OPCODE_GET_DEVICE_INFO, 1, 2000));
        sim_tracker_stop(fixture.sim);
        // The fixture's destructor stops whatever `sim` points to, so the pointer is cleared to
        // avoid a second stop.
        fixture.sim = nullptr;
        ztp_message message{};
        EXPECT_EQ(client.next(&message, 2000), ZTP_PARSE_INCOMPLETE);
        // Tells a closed link from a mere timeout, since next() returns ZTP_PARSE_INCOMPLETE for
        // both.
        EXPECT_TRUE(client.closed());
    }
}

} // namespace

namespace {

TEST(SimTrackerLifecycle, ServesAPipeUnderItsPlainNameWhenTold) {
    sim_fixture fixture(SIM_TRACKER_PIPE);
    fixture.options.pipe_prefixed = false;
    ASSERT_TRUE(fixture.start());
    EXPECT_TRUE(plat_pipe_exists(fixture.options.address.c_str()));
    EXPECT_FALSE(plat_pipe_exists(("ZORVA-" + fixture.options.address).c_str()));
    raw_client client;
    ASSERT_EQ(client.connect(fixture.url()), TRANSPORT_ERROR_NO_ERROR);
    uint32_t version = 0;
    EXPECT_EQ(client.hello(&version), ZTP_PARSE_OK);
}

} // namespace
