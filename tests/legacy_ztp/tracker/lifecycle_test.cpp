// Creation, connecting, the realm and the client's error reports.
#include <gtest/gtest.h>

#include <cstring>

#include "client_fixture.h"
#include "legacy_ztp/tracker/tracker_log.h"
#include "legacy_ztp/wire/md5.h"

namespace {

TEST(TrackerErrors, NamesEveryCodeAndFormatsTheRest) {
    EXPECT_STREQ(tracker_error_string(0), "TRACKER_ERROR_NO_ERROR");
    EXPECT_STREQ(tracker_error_string(8), "TRACKER_ERROR_FIRMWARE_NO_RESPONSE");
    EXPECT_STREQ(tracker_error_string(10), "TRACKER_ERROR_TOO_MANY_SUBSCRIBERS");
    EXPECT_STREQ(tracker_error_string(42), "Undefined tracker error (0x2a).");
}

TEST(TrackerLog, AnErrorReportHasItsFormTagAndProperties) {
    log_recorder log;
    const log_sink sink = log.sink("tracker");
    EXPECT_EQ(tracker_log_error(&sink, 0, "a/b.cpp", "f", 1), 0u);
    EXPECT_EQ(log.count(), 0u);
    EXPECT_EQ(tracker_log_error(&sink, 4, "src\\x\\connect.cpp", "connect", 77), 4u);
    ASSERT_EQ(log.count(), 1u);
    const recorded_line line = log.lines()[0];
    EXPECT_EQ(line.level, 0u);
    EXPECT_EQ(line.source_tag, "tracker");
    EXPECT_EQ(line.text, "TRACKER_ERROR_CONNECTION_FAILED in connect.cpp(77), connect (00000004)");
    EXPECT_EQ(line.tags, std::vector<std::string>{"tracker"});
    ASSERT_EQ(line.properties.size(), 2u);
    EXPECT_EQ(line.properties[0], (std::pair<std::string, std::string>{"FileName", "connect.cpp(77)"}));
    EXPECT_EQ(line.properties[1], (std::pair<std::string, std::string>{"Function", "connect"}));

    log.clear();
    const std::string long_text(2000, 'x');
    tracker_log(&sink, 2, nullptr, nullptr, nullptr, nullptr, 0, "%s", long_text.c_str());
    EXPECT_EQ(log.lines()[0].text.size(), 1024u);
}

TEST(TrackerLog, CodecLinesKeepTheirLevelUpToTrace) {
    client_fixture f;
    ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    f.log.clear();
    tracker_ztp_log_hook(f.tracker, 4, "four");
    tracker_ztp_log_hook(f.tracker, 9, "nine");
    const auto lines = f.log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, 4u);
    EXPECT_EQ(lines[1].level, 0u);
    EXPECT_EQ(lines[1].tags, std::vector<std::string>{"ztp"});
    EXPECT_EQ(lines[1].source_tag, "tracker");
}

TEST(TrackerCreate, RefusesBadArgumentsAndLeavesNothing) {
    client_fixture f;
    tracker_t* out = reinterpret_cast<tracker_t*>(&f);
    const log_sink sink = f.log.sink("platform");
    EXPECT_EQ(tracker_create(nullptr, &f.params, nullptr, &sink, f.memory.get(), tracker_memory_bytes, nullptr),
              TRACKER_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(tracker_create(&out, nullptr, nullptr, &sink, f.memory.get(), tracker_memory_bytes, nullptr),
              TRACKER_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(tracker_create(&out, &f.params, nullptr, &sink, nullptr, tracker_memory_bytes, nullptr),
              TRACKER_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(tracker_create(&out, &f.params, nullptr, &sink, f.memory.get(), tracker_memory_bytes - 1, nullptr),
              TRACKER_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(out, reinterpret_cast<tracker_t*>(&f)); // untouched by refused arguments

    custom_alloc half = f.allocator.triple();
    half.free_func = nullptr;
    EXPECT_EQ(tracker_create(&out, &f.params, &half, &sink, f.memory.get(), tracker_memory_bytes, nullptr),
              TRACKER_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(f.allocator.requests(), 0u);
    EXPECT_EQ(f.peer->count(1000), 0u);
    EXPECT_EQ(tracker_destroy(nullptr), TRACKER_ERROR_INTERNAL);
    EXPECT_EQ(f.log.count(), 5u); // one line for each refusal, none for the null destroy
}

TEST(TrackerCreate, WithoutATrackerFailsToConnectAndSaysSo) {
    client_fixture f;
    copy_string(f.params.url, ("zorva-ztp://" + unique_tracker_name()).c_str(), sizeof f.params.url);
    tracker_t* out = nullptr;
    const log_sink sink = f.log.sink("platform");
    EXPECT_EQ(tracker_create(&out, &f.params, nullptr, &sink, f.memory.get(), tracker_memory_bytes, nullptr),
              TRACKER_ERROR_CONNECTION_FAILED);
    EXPECT_EQ(out, nullptr);
    const auto lines = f.log.lines();
    ASSERT_FALSE(lines.empty());
    const recorded_line& line = lines.back();
    EXPECT_EQ(line.level, 0u);
    EXPECT_EQ(line.text.rfind("TRACKER_ERROR_CONNECTION_FAILED", 0), 0u);
    EXPECT_NE(line.text.find("tracker_create (00000004)"), std::string::npos);
    EXPECT_EQ(line.tags, std::vector<std::string>{"tracker"});
}

struct TrackerConnect : testing::TestWithParam<tracker_carrier> {};

TEST_P(TrackerConnect, KeepsTheAnsweredVersionAndGatesRequestsByIt) {
    client_fixture f(GetParam());
    f.peer->version = 0x10006; // offered; gates at 0x10007 refuse, those up to 0x10004 pass
    ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(tracker_get_protocol_version(f.tracker), 0x10006u);
    uint32_t flags[6] = {};
    EXPECT_EQ(tracker_get_capabilities(f.tracker, flags), TRACKER_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(f.peer->count(1350), 0u);
    EXPECT_EQ(tracker_pause_device(f.tracker), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(f.peer->count(3100), 1u);

    const auto hello = f.sent(1000);
    ASSERT_EQ(hello.size(), 1u);
    EXPECT_EQ(hello[0].transaction_id, 1u);
    bytes versions;
    for (uint32_t v = 0x10000; v <= 0x10008; ++v) versions = versions + be32(v);
    EXPECT_EQ(hello[0].fields, field(23, be32(9) + versions));
    EXPECT_EQ(f.sent(1600).size(), 1u);
}

TEST_P(TrackerConnect, AnUnofferedVersionIsKeptAsAnswered) {
    client_fixture f(GetParam());
    f.peer->version = 0x20000;
    ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(tracker_get_protocol_version(f.tracker), 0x20000u);
}

INSTANTIATE_TEST_SUITE_P(Carriers, TrackerConnect, testing::Values(tracker_carrier::pipe, tracker_carrier::tcp));

TEST(TrackerConnect, AHelloOfTheWrongTypeFailsAndCloses) {
    for (const bytes& answer : {s32f(0x10008), string_field("1.8")}) {
        client_fixture f;
        f.peer->answer(1000, answer);
        EXPECT_EQ(f.create(), TRACKER_ERROR_INTERNAL);
        EXPECT_EQ(f.tracker, nullptr);
        EXPECT_EQ(f.peer->count(1600), 0u);
    }
}

TEST(TrackerConnect, ASilentTrackerFailsTheConnectAfterTheDeadline) {
    client_fixture f;
    f.peer->silence(1000);
    EXPECT_EQ(f.create(), TRACKER_ERROR_FIRMWARE_NO_RESPONSE);
    EXPECT_GE(f.log.count_containing("TRACKER_ERROR_FIRMWARE_NO_RESPONSE"), 1u);
}

TEST(TrackerConnect, OnConnectedRequestsRunWithoutTheLockAndItsRefusalIsTheResult) {
    client_fixture f;
    std::vector<uint32_t> ids;
    f.on_connected = [&](tracker_t* tracker) {
        char name[64] = {};
        EXPECT_EQ(tracker_get_device_name(tracker, name), TRACKER_ERROR_NO_ERROR);
        EXPECT_EQ(tracker_gaze_subscribe(tracker), TRACKER_ERROR_NO_ERROR);
        EXPECT_EQ(tracker_process_data(tracker), TRACKER_ERROR_NO_ERROR);
        return 0;
    };
    f.peer->answer(1700, string_field("tracker one"));
    ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(tracker_calibration_start(f.tracker), TRACKER_ERROR_NO_ERROR);
    for (const auto& request : f.peer->requests()) ids.push_back(request.transaction_id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 3, 4, 5}));

    f.on_connected = [](tracker_t*) { return 7; };
    EXPECT_EQ(tracker_reconnect(f.tracker, &f), 7);
    EXPECT_EQ(tracker_calibration_start(f.tracker), TRACKER_ERROR_CONNECTION_FAILED);
    EXPECT_EQ(tracker_process_data(f.tracker), TRACKER_ERROR_CONNECTION_FAILED);
    f.on_connected = nullptr;
    EXPECT_EQ(tracker_reconnect(f.tracker, &f), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(tracker_calibration_start(f.tracker), TRACKER_ERROR_NO_ERROR);

    client_fixture refused;
    refused.on_connected = [](tracker_t*) { return 7; };
    EXPECT_EQ(refused.create(), 7);
    EXPECT_EQ(refused.tracker, nullptr);
}

// The realm state the tracker reports at connect, and whether the client opens the realm.
struct realm_case {
    uint32_t state[3];
    bool opened;
};

TEST(TrackerRealm, ConnectOpensAnAnnouncedClosedRealmWithItsKey) {
    const realm_case cases[] = {{{0, 5, 0}, false}, {{1, 5, 0}, true}, {{1, 5, 1}, false}, {{1, 7, 0}, true}};
    for (const realm_case& c : cases) {
        client_fixture f;
        std::memcpy(f.peer->realm, c.state, sizeof c.state);
        const bytes challenge = {1, 2, 3, 4, 5, 6, 7, 8, 9};
        f.peer->answer(1900, u32f(0xAABB) + u32f(0xCCDD) + blob_field(challenge));
        ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
        const auto open = f.sent(1900);
        ASSERT_EQ(open.size(), c.opened ? 1u : 0u);
        if (!c.opened) continue;
        EXPECT_EQ(open[0].fields, u32f(c.state[1]) + field(23, be32(1) + be32(0)));
        uint8_t digest[16];
        hmac_md5(challenge, {reinterpret_cast<const uint8_t*>(test_realm_key), sizeof test_realm_key}, digest);
        const auto answer = f.sent(1910);
        ASSERT_EQ(answer.size(), 1u);
        EXPECT_EQ(answer[0].fields, u32f(0xAABB) + u32f(0xCCDD) + blob_field(bytes(digest, digest + 16)));
    }
}

TEST(TrackerRealm, WithoutAKeyTheRealmStaysClosedWithAWarning) {
    client_fixture f;
    f.params.realm_key[0] = '\0';
    f.peer->realm[0] = 1;
    ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(f.peer->count(1900), 0u);
    const auto lines = f.log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 1u);
    EXPECT_EQ(lines[0].text.find(test_realm_key), std::string::npos);
}

TEST(TrackerRealm, OpeningOnDemandChecksItsKeyAndAnswersAnEmptyChallenge) {
    client_fixture f;
    ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    const char key[] = "secret";
    EXPECT_EQ(tracker_open_realm(f.tracker, 3, key, 0), TRACKER_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(tracker_open_realm(f.tracker, 3, nullptr, 6), TRACKER_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(f.peer->count(1900), 0u);

    f.peer->answer(1900, u32f(1) + u32f(2) + blob_field({}));
    EXPECT_EQ(tracker_open_realm(f.tracker, 3, key, 6), TRACKER_ERROR_NO_ERROR);
    uint8_t digest[16];
    hmac_md5({}, {reinterpret_cast<const uint8_t*>(key), 6}, digest);
    EXPECT_EQ(f.sent(1910).at(0).fields, u32f(1) + u32f(2) + blob_field(bytes(digest, digest + 16)));
}

TEST(TrackerRealm, AChallengeOfTheWrongShapeOrARefusalDisconnects) {
    const scripted_answer failures[] = {{u32f(1) + u32f(2), 0}, {u32f(1) + u32f(2) + blob_field({1}), 0}};
    for (int i = 0; i < 2; ++i) {
        client_fixture f;
        ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
        f.peer->answer(1900, failures[i]);
        if (i == 1) f.peer->answer(1910, scripted_answer{{}, 0x20000509});
        EXPECT_EQ(tracker_open_realm(f.tracker, 1, "k", 1),
                  i == 0 ? TRACKER_ERROR_INTERNAL : TRACKER_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(tracker_calibration_start(f.tracker), TRACKER_ERROR_CONNECTION_FAILED);
    }
}

} // namespace
