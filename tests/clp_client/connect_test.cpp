// Creation, the handshakes and the CONNECT exchange, against a scripted service over real pipes.

#include <algorithm>
#include <cstring>
#include <regex>

#include "client_fixture.h"
#include "clp_client/clp_client_internal.h"
#include "platform/process.h"

namespace {

std::string utf8_of(const clp_blob& utf16) {
    std::string text;
    for (uint64_t i = 0; i + 1 < utf16.size; i += 2) text.push_back(static_cast<char>(utf16.data[i]));
    return text;
}

std::string own_program_name() {
    char path[1024];
    std::string p(path, plat_executable_path(path, sizeof path));
    p = p.substr(p.find_last_of("/\\") + 1);
    return p.substr(0, p.rfind('.') == std::string::npos ? p.size() : p.rfind('.'));
}

struct connect_test : ::testing::TestWithParam<wire> {};

TEST_P(connect_test, IntroducesItselfAndHandsOverWhatTheServiceOffers) {
    client_fixture f(GetParam());
    std::strcpy(f.service->offer().build_version, "build 7.1");
    f.memory_size = 32112; // the customary figure suffices
    ASSERT_TRUE(f.service->start());
    ASSERT_EQ(f.create(), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(f.client->embedded, GetParam() == wire::embedded ? 1 : 0);

    ASSERT_EQ(f.connects.size(), 1u);
    EXPECT_STREQ(f.connects[0].build_version, "build 7.1");
    EXPECT_EQ(f.connects[0].stream_count, CLP_STREAMCOUNT - 1);
    EXPECT_EQ(f.connects[0].compound_stream_count, CLP_COMPOUNDSTREAMCOUNT - 1);

    const auto hellos = f.service->requests(corlane_sim::command(CLP_COMMAND_ENUM_CONNECT));
    ASSERT_EQ(hellos.size(), 1u);
    const clp_connect_request& hello = hellos[0]->packet.record.command_request.connect;
    EXPECT_EQ(hellos[0]->packet.transaction_id, 1u);
    EXPECT_EQ(hello.subscription_client_id, 0u); // the first slot of the subscription channel
    EXPECT_EQ(hello.client_version[0], 4u);
    EXPECT_EQ(hello.client_version[3], 3u);
    EXPECT_EQ(hello.process_id, plat_process_id());
    EXPECT_EQ(hello.field_of_use, 1u);
    EXPECT_EQ(utf8_of(hello.executable_name), own_program_name());
    const std::string directory = utf8_of(hello.executable_directory);
    EXPECT_TRUE(!directory.empty() && (directory.back() == '/' || directory.back() == '\\')) << directory;
    EXPECT_EQ(directory.find(':'), std::string::npos) << "the drive is not sent";
    f.expect_clean();
}

TEST_P(connect_test, ARefusedConnectClosesEverythingAndNamesTheRefusal) {
    client_fixture f(GetParam());
    f.service->script(corlane_sim::command(CLP_COMMAND_ENUM_CONNECT), answer{.status = CLP_ERROR_ENUM_NOT_AVAILABLE});
    ASSERT_TRUE(f.service->start());
    EXPECT_EQ(f.create(), CLP_ERROR_ENUM_CONNECTION_FAILED);
    EXPECT_EQ(f.client, nullptr);
    EXPECT_TRUE(f.connects.empty());
    EXPECT_EQ(f.log.count_containing("CLP_ERROR_ENUM_NOT_AVAILABLE (0000000b)"), 1u);
    EXPECT_TRUE(f.service->wait_until([&] {
        return f.service->connected(TRANSPORT_CHANNEL_CLP_COMMAND) == 0 &&
               f.service->connected(TRANSPORT_CHANNEL_CLP_SUBSCRIPTION) == 0;
    }));
    f.expect_clean();
}

TEST_P(connect_test, AServiceThatDoesNotAnswerConnectFailsTheCreation) {
    client_fixture f(GetParam());
    f.response_timeout_us = 200000;
    f.service->script(corlane_sim::command(CLP_COMMAND_ENUM_CONNECT), answer{.silent = true});
    ASSERT_TRUE(f.service->start());
    EXPECT_EQ(f.create(), CLP_ERROR_ENUM_CONNECTION_FAILED);
    f.expect_clean();
}

TEST_P(connect_test, AnOverlongSubscriptionUrlIsRefused) {
    corlane_sim::options given;
    given.subscription_url_override = "zorva-clp://" + std::string(120, 'x');
    client_fixture f(GetParam(), given);
    ASSERT_TRUE(f.service->start());
    EXPECT_EQ(f.create(), CLP_ERROR_ENUM_CONNECTION_FAILED);
    EXPECT_TRUE(f.service->requests().empty());
    EXPECT_TRUE(f.service->wait_until([&] { return f.service->connected(TRANSPORT_CHANNEL_CLP_COMMAND) == 0; }));
    f.expect_clean();
}

TEST_P(connect_test, ASubscriptionChannelWithoutAClientIdFailsAndClosesBothChannels) {
    corlane_sim::options given;
    given.assign_subscription_id = false;
    client_fixture f(GetParam(), given);
    ASSERT_TRUE(f.service->start());
    EXPECT_EQ(f.create(), CLP_ERROR_ENUM_CONNECTION_FAILED);
    EXPECT_EQ(f.client, nullptr);
    EXPECT_TRUE(f.connects.empty());
    EXPECT_TRUE(f.service->requests().empty()) << "no CONNECT without a client id";
    EXPECT_EQ(f.service->connections(TRANSPORT_CHANNEL_CLP_SUBSCRIPTION), 1u);
    EXPECT_TRUE(f.service->wait_until([&] {
        return f.service->connected(TRANSPORT_CHANNEL_CLP_COMMAND) == 0 &&
               f.service->connected(TRANSPORT_CHANNEL_CLP_SUBSCRIPTION) == 0;
    }));
    f.expect_clean();
}

TEST_P(connect_test, WithoutATimesyncUrlOnlyTimeSynchronisationFails) {
    corlane_sim::options given;
    given.offer_timesync_url = false;
    client_fixture f(GetParam(), given);
    ASSERT_TRUE(f.service->start());
    ASSERT_EQ(f.create(), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_STREQ(f.client->timesync_url, "");
    clp_timesync_result result{};
    EXPECT_EQ(clp_client_timesync(f.client, &result), CLP_ERROR_ENUM_OPERATION_FAILED);
    EXPECT_EQ(clp_client_stream_start(f.client, CLP_STREAM_ENUM_GAZE_POINT), CLP_ERROR_ENUM_NO_ERROR);
    f.expect_clean();
}

TEST_P(connect_test, NoServiceMeansNoClient) {
    client_fixture f(GetParam());
    EXPECT_EQ(f.create(), CLP_ERROR_ENUM_CONNECTION_FAILED);
    EXPECT_EQ(f.log.count_containing("CLP_ERROR_ENUM_CONNECTION_FAILED (00000003)"), 2u); // connect, create
    for (const auto& line : f.log.lines()) {
        EXPECT_EQ(line.level, LOG_LEVEL_ERROR);
        EXPECT_EQ(line.source_tag, "clp-client");
        EXPECT_EQ(line.tags, std::vector<std::string>{"CLP"});
        ASSERT_GE(line.properties.size(), 2u);
        EXPECT_EQ(line.properties[0].first, "FileName");
        EXPECT_TRUE(std::regex_match(line.properties[0].second, std::regex(R"(clp_[a-z_]+\.cpp\([0-9]+\))")))
            << line.properties[0].second;
        EXPECT_EQ(line.properties[1].first, "Function");
    }
    f.expect_clean();
}

INSTANTIATE_TEST_SUITE_P(modes, connect_test, ::testing::Values(wire::serialized, wire::embedded), mode_name);

TEST(clp_client_create, RefusesTooLittleOrMisalignedMemoryWithoutTouchingIt) {
    client_fixture f(wire::serialized);
    const clp_client_config_t config = f.config();
    auto* bytes = reinterpret_cast<unsigned char*>(f.memory.get());
    std::memset(bytes, 0x5A, clp_client_memory_given);
    clp_client_t* out = nullptr;
    const custom_alloc alloc = f.allocator.triple();
    const log_sink sink = f.log.sink();
    EXPECT_EQ(clp_client_create(&out, bytes, clp_client_memory_bytes - 1, &config, &sink, &alloc, nullptr, nullptr),
              CLP_ERROR_ENUM_INVALID_PARAMETER);
    EXPECT_EQ(clp_client_create(&out, bytes + 4, clp_client_memory_bytes, &config, &sink, &alloc, nullptr, nullptr),
              CLP_ERROR_ENUM_INVALID_PARAMETER);
    EXPECT_TRUE(std::all_of(bytes, bytes + clp_client_memory_given, [](unsigned char b) { return b == 0x5A; }));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(f.log.count(), 0u);
}

TEST(clp_client_create, AnExternalServiceOnTheInternalSchemeIsServedSerialized) {
    corlane_sim::options given;
    given.scheme = "clp-internal://";
    client_fixture f(wire::serialized, given);
    ASSERT_TRUE(f.service->start());
    ASSERT_EQ(f.create(), CLP_ERROR_ENUM_NO_ERROR);
    EXPECT_EQ(f.client->embedded, 0);
    EXPECT_EQ(clp_client_stream_start(f.client, CLP_STREAM_ENUM_GAZE_POINT), CLP_ERROR_ENUM_NO_ERROR);
    f.expect_clean();
}

TEST(clp_client_split_path, TakesTheDirectoryWithoutDriveAndTheNameWithoutExtension) {
    struct split_case {
        const char* path;
        const char* directory;
        const char* name;
    };
    const split_case cases[] = {
        {"C:\\Program Files\\App\\game.exe", "\\Program Files\\App\\", "game"},
        {"/usr/local/bin/tracker.test.bin", "/usr/local/bin/", "tracker.test"},
        {"/opt/app/noextension", "/opt/app/", "noextension"},
        {"D:tool.exe", "", "tool"},
    };
    for (const auto& c : cases) {
        uint16_t directory[clp_client_executable_units];
        uint16_t name[clp_client_executable_units];
        uint32_t directory_bytes = 0;
        uint32_t name_bytes = 0;
        ASSERT_TRUE(clp_client_split_path(c.path, std::strlen(c.path), directory, &directory_bytes, name, &name_bytes))
            << c.path;
        const auto text = [](const uint16_t* units, uint32_t size) {
            std::string t;
            for (uint32_t i = 0; i < size / 2; ++i) t.push_back(static_cast<char>(units[i]));
            return t;
        };
        EXPECT_EQ(text(directory, directory_bytes), c.directory) << c.path;
        EXPECT_EQ(text(name, name_bytes), c.name) << c.path;
    }
    // Non-ASCII names arrive as UTF-16, surrogate pairs included; a part of 256 units does not fit.
    const char* accented = "/d/\xC3\xA9\xF0\x9F\x98\x80.exe";
    uint16_t directory[clp_client_executable_units];
    uint16_t name[clp_client_executable_units];
    uint32_t directory_bytes = 0;
    uint32_t name_bytes = 0;
    ASSERT_TRUE(clp_client_split_path(accented, std::strlen(accented), directory, &directory_bytes, name, &name_bytes));
    ASSERT_EQ(name_bytes, 6u);
    EXPECT_EQ(name[0], 0xE9);
    EXPECT_EQ(name[1], 0xD83D);
    EXPECT_EQ(name[2], 0xDE00);
    const std::string overlong = "/d/" + std::string(256, 'n');
    EXPECT_FALSE(
        clp_client_split_path(overlong.c_str(), overlong.size(), directory, &directory_bytes, name, &name_bytes));
    const std::string broken = "/d/\xC3";
    EXPECT_FALSE(clp_client_split_path(broken.c_str(), broken.size(), directory, &directory_bytes, name, &name_bytes));
}

} // namespace
