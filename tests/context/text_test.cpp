/*
 * Checks the bounded string copy and the base-name lookup with tables of inputs and expected
 * results. Null sources and paths are ordinary input here and act like empty ones.
 */
#include "context/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Text, CopyAlwaysTerminatesWithinTheField) {
    struct copy_case {
        const char* source;
        const char* expected;
        std::size_t copied;
    };
    const copy_case cases[] = {
        {"abc", "abc", 3},          {"abcdefg", "abcdefg", 7}, // exactly the field less its NUL
        {"abcdefgh", "abcdefg", 7}, {"", "", 0},
        {nullptr, "", 0},
    };
    for (const copy_case& c : cases) {
        char field[9];
        // Fills the field with marks and no NUL, so a terminator found later must come from
        // text_copy. The ninth byte lies outside the span of 8 and guards its end.
        std::string(sizeof field, '#').copy(field, sizeof field);
        const std::size_t copied = text_copy(std::span(field).first(8), c.source);
        EXPECT_EQ(copied, c.copied);
        EXPECT_STREQ(field, c.expected);
        EXPECT_EQ(field[8], '#') << "nothing written past the field";
    }
    char none[1] = {'#'};
    // A field of size zero has no room even for the NUL, so it must stay untouched.
    EXPECT_EQ(text_copy(std::span(none).first(0), "abc"), 0u);
    EXPECT_EQ(none[0], '#');
}

TEST(Text, BaseNameFollowsTheLastSeparatorOfEitherKind) {
    struct name_case {
        const char* path;
        const char* base;
    };
    // Whichever separator comes last counts: in the fourth path, stopping at the slash would leave
    // "src\mixed\device.cpp".
    const name_case cases[] = {
        {"src/client/api/lifecycle.cpp", "lifecycle.cpp"},
        {"C:\\build\\src\\device.cpp", "device.cpp"},
        {"C:\\build/src\\mixed/device.cpp", "device.cpp"},
        {"/src\\mixed\\device.cpp", "device.cpp"},
        {"device.cpp", "device.cpp"},
        {"src/", ""},
        {"", ""},
        {nullptr, ""},
    };
    for (const name_case& c : cases) EXPECT_STREQ(text_base_name(c.path), c.base) << (c.path ? c.path : "NULL");
}

} // namespace
