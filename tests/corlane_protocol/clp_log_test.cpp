/*
 * Checks the client's logging function by sending lines through a sink that records them and
 * reading back level, source tag, text, tags and properties. One test covers a full line and the
 * limit on its properties, the other a text that is too long, null arguments and sinks that cannot
 * take a line.
 */
#include "corlane_protocol/clp_log.h"

#include <gtest/gtest.h>

#include <string>

#include "support/log_recorder.h"

namespace {

TEST(ClpLog, WritesOneLineWithItsPlaceAndExtraProperties) {
    log_recorder recorder;
    const log_sink sink = recorder.sink("clp-client");
    log_tags tags;
    log_tags_create(&tags, 0, "CLP", nullptr);
    log_properties extra{};
    // FileName and Function come first, so 31 extra pairs make 33, one more than a line keeps.
    for (uint32_t i = 0; i < 31; ++i) extra.pair[extra.count++] = {"Key", "Value"};
    clp_client_log(&sink, LOG_LEVEL_WARNING, &tags, &extra, "C:\\work\\src/clp_client.cpp", "connect", 42, "%s (%08x)",
                   "CLP_ERROR_ENUM_CONNECTION_FAILED", 3u);
    const auto lines = recorder.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LOG_LEVEL_WARNING);
    EXPECT_EQ(lines[0].source_tag, "clp-client");
    EXPECT_EQ(lines[0].text, "CLP_ERROR_ENUM_CONNECTION_FAILED (00000003)");
    EXPECT_EQ(lines[0].tags, std::vector<std::string>{"CLP"});
    ASSERT_EQ(lines[0].properties.size(), 32u) << "extra pairs beyond 32 are dropped";
    // The path mixes both kinds of separator; what follows the last one is kept.
    EXPECT_EQ(lines[0].properties[0], (std::pair<std::string, std::string>{"FileName", "clp_client.cpp(42)"}));
    EXPECT_EQ(lines[0].properties[1], (std::pair<std::string, std::string>{"Function", "connect"}));
}

TEST(ClpLog, CutsLongTextsAndKeepsQuietWithoutASink) {
    log_recorder recorder;
    const log_sink sink = recorder.sink();
    const std::string long_text(2000, 'w');
    clp_client_log(&sink, LOG_LEVEL_ERROR, nullptr, nullptr, nullptr, nullptr, 0, "%s", long_text.c_str());
    const auto lines = recorder.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, long_text.substr(0, 1024));
    // With null file and function the two place properties are left out, not written empty.
    EXPECT_TRUE(lines[0].properties.empty());
    EXPECT_TRUE(lines[0].tags.empty());

    const log_sink silent{};
    clp_client_log(&silent, LOG_LEVEL_ERROR, nullptr, nullptr, "file.cpp", "f", 1, "%s", "nothing");
    clp_client_log(nullptr, LOG_LEVEL_ERROR, nullptr, nullptr, "file.cpp", "f", 1, "%s", "nothing");
    EXPECT_EQ(recorder.count(), 1u);
}

} // namespace
