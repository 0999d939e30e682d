/*
 * Drives the log sink and its helpers through a real API object and compares what arrives at the
 * application's callback, character by character. The fixture creates the API with a recorder as
 * its custom log, and most tests call sink(), which clears the recorder, logs once and returns the
 * one line received. Lines arrive without their 29 leading characters, the 28 of the time stamp
 * and a blank, so expected texts and offsets start at the level name. Further tests call the
 * forwarder, the stamp, the tag constructor and the service adapter directly.
 */
#include "context/log_line.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "support/log_recorder.h"

namespace {

// Characters of a line ahead of the message: stamp, blank, level, " [", tag field, "] \"".
constexpr std::size_t head_before_text = 28 + 1 + 5 + 2 + 10 + 3;
// ...and after it: "\" ".
constexpr std::size_t head_after_text = 2;

// Fills the record from the front and counts as it goes. The index is not checked, so pass no more
// pairs than the record has room for.
log_properties properties_of(std::initializer_list<log_property> pairs) {
    log_properties properties{};
    for (const log_property& pair : pairs) properties.pair[properties.count++] = pair;
    return properties;
}

// A null name takes a slot and is counted like the others, which the null tag case relies on. Pass
// at most five names.
log_tags tags_of(std::initializer_list<const char*> names) {
    log_tags tags{};
    for (const char* name : names) tags.tag[tags.count++] = name;
    return tags;
}

struct LogLine : ::testing::Test {
    void SetUp() override {
        const custom_log log = recorder.callback();
        ASSERT_EQ(api_create(&api, nullptr, &log), ZORVA_ERROR_NO_ERROR);
    }
    // Runs before the fixture's members are destroyed, so the recorder outlives the API that calls
    // into it.
    void TearDown() override { api_destroy(api); }

    // What the application receives of one sink call, if anything.
    std::optional<recorded_line> sink(uint32_t level, const char* tag, const char* text, log_tags tags = {},
                                      const log_properties* properties = nullptr) {
        // Without this, lines of an earlier call in the same test would be returned as the result
        // of this one.
        recorder.clear();
        api_log_sink(level, api, tag, text, tags, properties);
        const auto lines = recorder.lines();
        EXPECT_LE(lines.size(), 1u);
        if (lines.empty()) return std::nullopt;
        return lines[0];
    }
    // The tail after the message of a line whose message leaves `room` characters for it.
    std::string tail_with_room(std::size_t room, log_tags tags, const log_properties* properties) {
        // Works back from the 4095 characters a line may have. With room 100, the 49 characters
        // ahead of the message and the 2 after it leave a message of 4095 - 100 - 49 - 2 = 3944.
        const std::size_t text_length = 4095 - room - head_before_text - head_after_text;
        const std::string text(text_length, 'm');
        const auto line = sink(2, "room", text.c_str(), tags, properties);
        if (!line) return "<no line>";
        const std::string head_end = text + "\" ";
        // The message begins at index 20 of the received line: 49 characters of head less the 29
        // that forwarding skips. The tail starts right after the closing quote and blank.
        EXPECT_EQ(line->text.find(head_end), head_before_text - 29);
        return line->text.substr(head_before_text - 29 + head_end.size());
    }

    log_recorder recorder;
    zorva_api_t* api = nullptr;
};

TEST_F(LogLine, ReachesTheApplicationFromTheLevelNameOn) {
    const log_properties properties = properties_of({{"FileName", "clp_client.cpp(120)"}, {"Function", "connect"}});
    const auto line = sink(0, "clp-client", "Connection failed (00000004)", tags_of({"CLP"}), &properties);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->level, 0u);
    EXPECT_EQ(line->text,
              "ERROR [clp-client] \"Connection failed (00000004)\" "
              "{FileName:\"clp_client.cpp(120)\",Function:\"connect\",Tags:[\"CLP\"]}");

    const auto without_tags = sink(3, "OCL", "m", {}, &properties);
    ASSERT_TRUE(without_tags);
    EXPECT_EQ(without_tags->level, 3u);
    // Each pair brings its own trailing comma, so without a tag list the last comma stands
    // directly before the brace.
    EXPECT_EQ(without_tags->text, "DEBUG [OCL-------] \"m\" {FileName:\"clp_client.cpp(120)\",Function:\"connect\",}");

    const auto bare = sink(4, "OCL", "m");
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->text, "TRACE [OCL-------] \"m\" {}") << "the braces close around nothing";
}

TEST_F(LogLine, LevelNamesAndOnlyKnownLevels) {
    const char* names[] = {"ERROR", "WARN-", "INFO-", "DEBUG", "TRACE"};
    for (uint32_t level = 0; level < 5; ++level) {
        const auto line = sink(level, "t", "x");
        ASSERT_TRUE(line);
        EXPECT_EQ(line->text.substr(0, 6), std::string(names[level]) + " ");
        EXPECT_EQ(line->level, level);
    }
    // Levels from 5 up have no name and produce no line at all, rather than one with a substitute
    // name.
    for (uint32_t level : {5u, 7u, 0xFFFFFFFFu}) EXPECT_FALSE(sink(level, "t", "x")) << level;
}

TEST_F(LogLine, SourceTagFillsTenCharactersWithDashes) {
    struct tag_case {
        const char* tag;
        const char* field;
    };
    // Shorter tags are padded to ten characters and longer ones cut, so "legacy service" keeps
    // "legacy ser". A null tag looks the same as an empty one.
    const tag_case cases[] = {
        {"clp-client", "[clp-client]"},     {"OCL", "[OCL-------]"}, {"", "[----------]"}, {nullptr, "[----------]"},
        {"legacy service", "[legacy ser]"},
    };
    for (const tag_case& c : cases) {
        const auto line = sink(1, c.tag, "x");
        ASSERT_TRUE(line);
        // Index 6 skips the five-character level name and its blank; 12 is the ten-character field
        // with both brackets.
        EXPECT_EQ(line->text.substr(6, 12), c.field) << (c.tag ? c.tag : "NULL");
    }
}

TEST_F(LogLine, PropertiesWithoutKeyOrValueLeaveOnlyTheirComma) {
    // A null key or a null value drops the pair but keeps its comma, hence the two leading commas.
    // An empty value is not null, so C is written with empty quotes.
    const log_properties properties = properties_of({{"A", nullptr}, {nullptr, "v"}, {"B", "2"}, {"C", ""}});
    const auto line = sink(2, "t", "x", {}, &properties);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text, "INFO- [t---------] \"x\" {,,B:\"2\",C:\"\",}");

    log_properties overfull = properties_of({{"K", "v"}});
    overfull.count = 1000; // only the pairs the record holds are read
    const auto bounded = sink(2, "t", "x", {}, &overfull);
    ASSERT_TRUE(bounded);
    // The brace sits at 23: 20 characters of head, the message x, then its quote and blank. Only
    // the start of the tail is compared, so the test does not depend on how many slots the record
    // has.
    EXPECT_EQ(bounded->text.find("{K:\"v\","), 23u);
}

TEST_F(LogLine, TagsGoInWholeOrNotAtAll) {
    const auto five = sink(2, "t", "x", tags_of({"a", "b", "c", "d", "e"}));
    ASSERT_TRUE(five);
    EXPECT_EQ(five->text, "INFO- [t---------] \"x\" {Tags:[\"a\",\"b\",\"c\",\"d\",\"e\"]}");

    log_tags six = tags_of({"a", "b", "c", "d", "e"});
    // The count claims one tag more than was filled in. The whole list is then dropped, not
    // shortened to five, and the property's comma stays.
    six.count = 6;
    const log_properties properties = properties_of({{"K", "v"}});
    const auto too_many = sink(2, "t", "x", six, &properties);
    ASSERT_TRUE(too_many);
    EXPECT_EQ(too_many->text, "INFO- [t---------] \"x\" {K:\"v\",}");

    const auto null_tag = sink(2, "t", "x", tags_of({"a", nullptr}));
    ASSERT_TRUE(null_tag);
    EXPECT_EQ(null_tag->text, "INFO- [t---------] \"x\" {Tags:[\"a\",\"\"]}");
}

TEST_F(LogLine, TagListConstructorKeepsTheFirstFive) {
    log_tags tags;
    // The names end at the nullptr, which must therefore be passed even when the list is empty. Of
    // the seven names here, 6 and 7 are ignored.
    log_tags_create(&tags, 0, "1", "2", "3", "4", "5", "6", "7", nullptr);
    ASSERT_EQ(tags.count, 5u);
    EXPECT_STREQ(tags.tag[4], "5");
    // The same record is reused, so the constructor has to restart the count: 5 from before
    // becomes 1, then 0.
    EXPECT_EQ(log_tags_create(&tags, 0, "CLP", nullptr)->count, 1u);
    EXPECT_EQ(log_tags_create(&tags, 0, nullptr)->count, 0u);
}

// Near the end of the buffer each piece either fits whole or is left out; none is cut.
TEST_F(LogLine, PiecesThatDoNotFitAreLeftOutWhole) {
    // The brace, k:" and the closing quote take 1 + 3 + 1 = 5 characters, so 95 value characters
    // fill a room of 100. One more makes 101 and the pair is left out, though its comma still goes
    // in.
    const std::string fits(100 - 5, 'v'); // "{" + k:"...", exactly the room
    const std::string too_long(100 - 4, 'v');
    const log_properties exact = properties_of({{"k", fits.c_str()}});
    const log_properties over = properties_of({{"k", too_long.c_str()}, {"s", "1"}});
    EXPECT_EQ(tail_with_room(100, {}, &exact), "{k:\"" + fits + "\"") << "no room left for its comma or the brace";
    EXPECT_EQ(tail_with_room(100, {}, &over), "{,s:\"1\",}") << "a later pair that fits still goes in";

    // Tags:["CLP"] is 12 characters; the tag rule keeps one spare, and the brace needs one more.
    EXPECT_EQ(tail_with_room(13, tags_of({"CLP"}), nullptr), "{}");
    // With room 14 the opening brace leaves 13, which takes the 12 characters of the list plus the
    // spare; the 1 left is not enough for the closing brace. With 13 the list itself fails, and
    // the 2 characters room 15 leaves are enough for the brace.
    EXPECT_EQ(tail_with_room(14, tags_of({"CLP"}), nullptr), "{Tags:[\"CLP\"]");
    EXPECT_EQ(tail_with_room(15, tags_of({"CLP"}), nullptr), "{Tags:[\"CLP\"]}");

    EXPECT_EQ(tail_with_room(3, {}, nullptr), "{}");
    EXPECT_EQ(tail_with_room(2, {}, nullptr), "") << "too little room for any brace";
}

TEST_F(LogLine, LongMessageIsCutAt4095Characters) {
    const std::string text(5000, 'x');
    const log_properties properties = properties_of({{"K", "v"}});
    const auto line = sink(0, "t", text.c_str(), tags_of({"T"}), &properties);
    ASSERT_TRUE(line);
    // The cut applies to the line with its stamp, so 4095 - 29 = 4066 characters arrive, 20 of
    // head and 4046 of message. Closing quote, properties and tags are all lost.
    EXPECT_EQ(line->text.size(), 4095u - 29u);
    EXPECT_EQ(line->text.substr(0, 20), "ERROR [t---------] \"");
    EXPECT_EQ(line->text.find_first_not_of('x', 20), std::string::npos) << "nothing but the message after the head";
}

TEST_F(LogLine, ForwardingSkipsTheStampOnlyOfLongEnoughLines) {
    struct forward_case {
        std::string line;
        std::string received;
    };
    const std::string stamp(29, 's');
    // The limit is strict: exactly 29 characters pass unchanged, while 30 lose the first 29. An
    // empty line still reaches the callback once.
    const forward_case cases[] = {
        {stamp, stamp},     // 29 characters: whole
        {stamp + "L", "L"}, // 30: from index 29
        {stamp + "LINE", "LINE"},
        {"", ""},
    };
    for (const forward_case& c : cases) {
        recorder.clear();
        log_forward_to_api(c.line.c_str(), {api, 4});
        const auto lines = recorder.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.received);
        EXPECT_EQ(lines[0].level, 4u);
    }
    // A null API has nowhere to deliver to; the call merely has to return.
    log_forward_to_api("nowhere", {nullptr, 0});
}

TEST_F(LogLine, TimeStampIsLocalTimeWithItsOffset) {
    // 28 characters and the terminating NUL.
    char stamp[29];
    plat_calendar_time before{};
    ASSERT_TRUE(plat_local_time(&before));
    log_time_stamp(stamp);
    const std::string text(stamp);
    ASSERT_EQ(text.size(), 28u);
    // In this pattern d stands for a digit and s for a sign; other characters must match
    // literally, so the milliseconds are fixed at 000.
    const std::string shape = "dddd-dd-ddTdd:dd:dd.000sdddd";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        if (shape[i] == 'd') {
            EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(text[i]))) << text;
        } else if (shape[i] == 's') {
            EXPECT_TRUE(text[i] == '+' || text[i] == '-') << text;
        } else {
            EXPECT_EQ(text[i], shape[i]) << text;
        }
    }
    // The sign is printed on its own, so hours and minutes are taken from the absolute value: -90
    // gives "-0130". Dividing the negative number would put a minus into both fields.
    const int offset = before.utc_offset_minutes < 0 ? -before.utc_offset_minutes : before.utc_offset_minutes;
    char expected_offset[32];
    std::snprintf(expected_offset, sizeof expected_offset, "%c%02d%02d", before.utc_offset_minutes < 0 ? '-' : '+',
                  offset / 60, offset % 60);
    EXPECT_EQ(text.substr(23), expected_offset);
    EXPECT_EQ(std::stoi(text.substr(0, 4)), before.year);
}

TEST_F(LogLine, ServiceAdapterPassesOnlyErrorLines) {
    custom_log log = recorder.callback();
    // Of the five levels just 0 gets through. Its 12-character text arrives unchanged, as the
    // adapter is handed lines without a stamp.
    for (uint32_t level = 0; level < 5; ++level) device_service_log_adapter(&log, level, "service line");
    const auto lines = recorder.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, 0u);
    EXPECT_EQ(lines[0].text, "service line");

    device_service_log_adapter(nullptr, 0, "nowhere");
    log.log_func = nullptr;
    device_service_log_adapter(&log, 0, "nowhere");
    // The count is still the 1 from the loop, so neither a null log nor a null function added a
    // line.
    EXPECT_EQ(recorder.count(), 1u);
}

TEST_F(LogLine, SinksMayBeCalledFromSeveralThreadsAtOnce) {
    std::vector<std::thread> threads;
    const log_properties properties = properties_of({{"Function", "worker"}});
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop changes it while the threads run. The other
        // captures are references, valid until the joins below.
        threads.emplace_back([&, t] {
            const std::string text = "from " + std::to_string(t);
            for (int i = 0; i < 200; ++i) api_log_sink(1, api, "mt", text.c_str(), tags_of({"T"}), &properties);
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 4; ++t) {
        // Four threads write 200 lines each. Searching for the complete line from the level name
        // on means that a line mixed from two threads would be missing from its count.
        EXPECT_EQ(recorder.count_containing("WARN- [mt--------] \"from " + std::to_string(t) +
                                            "\" {Function:\"worker\",Tags:[\"T\"]}"),
                  200u);
    }
}

} // namespace
