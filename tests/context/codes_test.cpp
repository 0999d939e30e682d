/*
 * Checks code lookup on a two-entry family that lists 0 and 4. Listed codes give their stored
 * name, while others fill the family's format text with their value. A separate table test covers
 * mapping an enum to an int.
 */
#include "context/codes.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

constexpr code_entry sample_entries[] = {
    {0, "SAMPLE_NO_ERROR", "No error."},
    {4, "SAMPLE_LOST", "Lost."},
};
constexpr code_family sample{sample_entries, "Undefined sample error (0x%x)."};

enum class from_code : uint32_t {
    a,
    b,
    c
};

TEST(Codes, NamesListedAndUnlistedCodes) {
    EXPECT_STREQ(code_name(sample, 4), "SAMPLE_LOST");
    EXPECT_STREQ(code_name(sample, 0x4d), "Undefined sample error (0x4d).");
    EXPECT_EQ(code_find(sample, 3), nullptr);
    ASSERT_NE(code_find(sample, 0), nullptr);
    EXPECT_STREQ(code_find(sample, 0)->message, "No error.");
}

TEST(Codes, UnlistedTextBelongsToTheCallingThread) {
    const char* mine = code_name(sample, 7);
    std::string other;
    // Formatting 9 on a second thread, joined before the checks, must leave the text for 7 behind
    // `mine` intact.
    std::thread([&] { other = code_name(sample, 9); }).join();
    EXPECT_STREQ(mine, "Undefined sample error (0x7).");
    EXPECT_EQ(other, "Undefined sample error (0x9).");
}

TEST(Codes, MapsThroughATableWithAFallback) {
    constexpr code_map<from_code, int> table[] = {{from_code::a, 10}, {from_code::b, 20}};
    static_assert(map_code(table, from_code::b, -1) == 20);
    // c has no row, so the given fallback -1 comes back.
    EXPECT_EQ(map_code(table, from_code::c, -1), -1);
}

} // namespace
