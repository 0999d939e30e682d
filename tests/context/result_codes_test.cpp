/*
 * Checks the texts for public and device error codes against their tables and formats. The first
 * test walks the public family and compares the lookup functions with each entry. The others cover
 * unlisted codes, whose text is built at call time, first singly and then from two threads at
 * once.
 */
#include "context/result_codes.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <thread>

namespace {

TEST(ResultCodes, PublicCodesHaveNamesAndMessages) {
    std::set<std::string> names;
    for (const code_entry& entry : zorva_error_family.entries) {
        ASSERT_NE(entry.name, nullptr);
        ASSERT_NE(entry.message, nullptr);
        // rfind with position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(std::string(entry.name).rfind("ZORVA_ERROR_", 0), 0u) << entry.name;
        EXPECT_STREQ(zorva_error_name(entry.value), entry.name);
        EXPECT_STREQ(zorva_error_text(entry.value), entry.message);
        names.insert(entry.name);
    }
    // A set drops duplicates, so the size also proves the names distinct: 21 codes from 0 to 20
    // less the two gaps make 19.
    EXPECT_EQ(names.size(), 19u) << "codes 0 to 20 but 2 and 19";
    EXPECT_STREQ(zorva_error_name(ZORVA_ERROR_TIMED_OUT), "ZORVA_ERROR_TIMED_OUT");
    EXPECT_STREQ(zorva_error_text(ZORVA_ERROR_CALLBACK_IN_PROGRESS),
                 "API usage error: An API function was called from within an API callback.");
}

TEST(ResultCodes, UnlistedCodesAreNamedWithTheirValueInHexadecimal) {
    struct unlisted {
        const char* (*text)(uint32_t);
        uint32_t code;
        const char* expected;
    };
    // Covers a gap inside the range (2), the first code past its end (21) and the largest value.
    // For listed device codes the function returns the name, not a message.
    const unlisted cases[] = {
        {zorva_error_text, 21, "Undefined error (0x15). Please contact support."},
        {zorva_error_text, 2, "Undefined error (0x2). Please contact support."},
        {zorva_error_name, 0x4d, "Undefined zorva error (0x4d)."},
        {zorva_error_name, 0xFFFFFFFF, "Undefined zorva error (0xffffffff)."},
        {device_error_string, 12, "Undefined device error (0xc)."},
        {device_error_string, DEVICE_ERROR_TIMED_OUT, "DEVICE_ERROR_TIMED_OUT"},
        {device_error_string, DEVICE_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS, "DEVICE_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS"},
    };
    for (const unlisted& c : cases) EXPECT_STREQ(c.text(c.code), c.expected);
}

std::string hex(uint32_t value) {
    // A uint32_t needs at most 8 hexadecimal digits and a NUL.
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

// Each thread reads back the text of its own codes however the threads interleave.
TEST(ResultCodes, UnlistedTextsOfConcurrentThreadsStayApart) {
    auto hammer = [](uint32_t first, bool* intact) {
        for (uint32_t i = 0; i < 5000; ++i) {
            // Cycles through seven neighbouring codes, so the expected text changes with every
            // call and a stale one is noticed.
            const uint32_t code = first + (i % 7);
            if (zorva_error_text(code) != "Undefined error (0x" + hex(code) + "). Please contact support.") {
                *intact = false;
            }
            if (device_error_string(code) != "Undefined device error (0x" + hex(code) + ").") *intact = false;
        }
    };
    bool first_intact = true;
    bool second_intact = true;
    // The ranges 0x100 to 0x106 and 0x2000000 to 0x2000006 share no code and differ in length.
    // Each thread writes its own flag, which is read after the joins, so no lock is needed.
    std::thread a(hammer, 0x100u, &first_intact);
    std::thread b(hammer, 0x2000000u, &second_intact);
    a.join();
    b.join();
    EXPECT_TRUE(first_intact);
    EXPECT_TRUE(second_intact);
}

} // namespace
