// The instance's creation, identity and error lines, without a tracker.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "context/api.h"
#include "legacy_ztp/platmod/platmod.h"
#include "legacy_ztp/platmod/platmod_instance.h"
#include "legacy_ztp/platmod/platmod_log.h"
#include "support/log_recorder.h"

namespace {

TEST(Identity, CreateTakesTextsUnder256CharactersAndTheWholeInstance) {
    // One word more than the instance needs, all filled with a pattern: the last word of the
    // instance shows that zeroing reached the end, and the extra word shows that it went no
    // further.
    std::vector<uint64_t> memory(platmod_memory_bytes / 8 + 1, 0x5A5A5A5A5A5A5A5AULL);
    const std::string longest(255, 'u');
    const std::string too_long(256, 'u');
    struct create_case {
        const char* url;
        const char* device_id;
        uint64_t size;
        // Each refused case breaks one condition and keeps the others valid, so its error can have
        // only that cause.
        uint32_t expected;
    } cases[] = {
        {longest.c_str(), "d", platmod_memory_bytes, 0},
        {too_long.c_str(), "d", platmod_memory_bytes, PLATMOD_ERROR_INVALID_PARAMETER},
        {"zorva-ztp://x", too_long.c_str(), platmod_memory_bytes, PLATMOD_ERROR_INVALID_PARAMETER},
        {nullptr, "d", platmod_memory_bytes, PLATMOD_ERROR_INVALID_PARAMETER},
        {"zorva-ztp://x", "d", platmod_memory_bytes - 1, PLATMOD_ERROR_INVALID_PARAMETER},
    };
    for (const create_case& c : cases) {
        // The accepted case zeroes the memory, so without a new fill the refused cases after it
        // would find zeros where they look for the pattern.
        std::fill(memory.begin(), memory.end(), 0x5A5A5A5A5A5A5A5AULL);
        platmod_t* p = nullptr;
        const platmod_create_params_t params{nullptr, {}, c.url, c.device_id, memory.data(), c.size};
        EXPECT_EQ(platmod_create(&p, &params), c.expected) << c.size;
        if (c.expected != 0) {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(memory.front(), 0x5A5A5A5A5A5A5A5AULL) << "a refused create writes nothing";
            continue;
        }
        // The instance lives in the caller's memory, which the vector keeps owning after the
        // destroy.
        ASSERT_EQ(static_cast<void*>(p), memory.data());
        EXPECT_EQ(p->url, longest);
        EXPECT_EQ(memory[platmod_memory_bytes / 8 - 1], 0U) << "the whole instance is zeroed";
        EXPECT_EQ(memory[platmod_memory_bytes / 8], 0x5A5A5A5A5A5A5A5AULL) << "and nothing past it";
        EXPECT_EQ(platmod_destroy(p), 0U);
    }
    EXPECT_EQ(platmod_create(nullptr, nullptr), PLATMOD_ERROR_INVALID_PARAMETER);
}

TEST(Identity, VersionsAndTheHandleOfNoDevice) {
    EXPECT_EQ(platmod_get_api_version(), 38);
    char text[32];
    // The text has 20 characters at indexes 0 to 19 and its terminator at 20, so index 21 is the
    // first that must keep its 'x'.
    std::memset(text, 'x', sizeof text);
    EXPECT_EQ(platmod_get_build_version(nullptr, text), 0U);
    EXPECT_STREQ(text, "Legacy ZTP (4.1.0/3)");
    EXPECT_EQ(text[21], 'x') << "21 bytes, terminator included";
    EXPECT_EQ(platmod_invalid_device_handle(nullptr), ~0ULL);
}

TEST(Identity, CodeNamesAndUnknownCodes) {
    EXPECT_STREQ(platmod_error_name(PLATMOD_ERROR_NO_ERROR), "PLATMOD_ERROR_NO_ERROR");
    EXPECT_STREQ(platmod_error_name(PLATMOD_ERROR_UNAUTHORIZED), "PLATMOD_ERROR_UNAUTHORIZED");
    // The unknown code appears in short hexadecimal, 12 as 0xc, while the error lines below pad
    // theirs to eight digits.
    EXPECT_STREQ(platmod_error_name(12), "Undefined platmod error (0xc).");
}

TEST(Identity, ErrorLinesNameFileLineCodeAndOperation) {
    log_recorder log;
    const custom_log sink = log.callback();
    zorva_api_t* api = nullptr;
    ASSERT_EQ(api_create(&api, nullptr, &sink), ZORVA_ERROR_NO_ERROR);
    // The function hands back the code it was given, so a caller can return its result directly.
    // The line it writes keeps only what follows the last backslash of the path.
    EXPECT_EQ(log_platmod_error(api, 0, "a\\b\\platmod_x.cpp", "op", 7), 0U);
    EXPECT_EQ(log.count(), 0U) << "success logs nothing";
    EXPECT_EQ(log_platmod_error(api, PLATMOD_ERROR_NOT_SUPPORTED, "a\\b\\platmod_x.cpp", "op", 7), 3U);
    EXPECT_EQ(log_api_error(api, ZORVA_ERROR_NO_ERROR, "f.cpp", "ztp_op", 9), ZORVA_ERROR_NO_ERROR);
    static platmod_t instance; // too large for a test thread's stack under Wine
    // The trampoline is given the instance and not the API, so this must be set for its line to
    // reach the recorder.
    instance.api = api;
    tracker_log_trampoline(7, &instance, "legacy-tracker", "from the tracker", {}, nullptr);
    const std::vector<recorded_line> lines = log.lines();
    // Four logging calls give three lines, because the first one reports success and stays silent.
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0].text, "platmod_x.cpp(7): error \"PLATMOD_ERROR_NOT_SUPPORTED\" (00000003) in function \"op\"");
    EXPECT_EQ(lines[1].text, "f.cpp(9): error \"ZORVA_ERROR_NO_ERROR\" (00000000) in function \"ztp_op\"")
        << "the legacy-only operations log every code they are given";
    EXPECT_EQ(lines[2].level, 0U) << "an unknown level becomes an error";
    EXPECT_EQ(lines[2].text, "from the tracker");
    api_destroy(api);
}

} // namespace
