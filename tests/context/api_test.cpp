/*
 * Exercises the context through which other code allocates memory, writes log lines, reports
 * errors and marks a callback in progress. Most tests share a fixture whose context is built on a
 * counting allocator and a log recorder, so effects are read back from those two and not from the
 * context itself. Tests of failed creation, missing callbacks and long texts build their own
 * context, as they need different callbacks. A context has to be destroyed before live blocks are
 * compared with zero, since it occupies allocated memory itself.
 */
#include "context/api.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "support/counting_allocator.h"
#include "support/log_recorder.h"

namespace {

struct Api : ::testing::Test {
    void SetUp() override {
        // These two structs end with SetUp, whereas the allocator and recorder behind them are
        // members and outlive the context, which is destroyed in TearDown.
        const custom_alloc triple = allocator.triple();
        const custom_log log = recorder.callback();
        ASSERT_EQ(api_create(&api, &triple, &log), ZORVA_ERROR_NO_ERROR);
    }
    void TearDown() override {
        api_destroy(api);
        EXPECT_EQ(allocator.live_blocks(), 0);
    }
    counting_allocator allocator;
    log_recorder recorder;
    zorva_api_t* api = nullptr;
};

TEST(ApiCreate, FailedAllocationLeavesNoContext) {
    counting_allocator allocator;
    allocator.fail_at(1);
    const custom_alloc triple = allocator.triple();
    // The pointer starts out as a non-null value that is never dereferenced. Finding null
    // afterwards proves that the failing api_create wrote to it, which an initial nullptr could
    // not show.
    zorva_api_t* api = reinterpret_cast<zorva_api_t*>(&allocator);
    EXPECT_EQ(api_create(&api, &triple, nullptr), ZORVA_ERROR_ALLOCATION_FAILED);
    EXPECT_EQ(api, nullptr);
    EXPECT_EQ(allocator.live_blocks(), 0);
}

TEST(ApiCreate, RuntimeHeapAndSilenceStandInForMissingCallbacks) {
    zorva_api_t* api = nullptr;
    ASSERT_EQ(api_create(&api, nullptr, nullptr), ZORVA_ERROR_NO_ERROR);
    ASSERT_NE(api->log.log_func, nullptr);
    // At 400 characters the text is beyond the length that is handled without an allocation, so
    // the heap path runs even though no callback was supplied.
    api_log(api, 0, "%s", std::string(400, 'x').c_str()); // goes nowhere, through the heap
    void* block = api_alloc_zeroed(api, 64);
    ASSERT_NE(block, nullptr);
    // The last of the 64 bytes is checked, as clearing too short a range would miss it first.
    EXPECT_EQ(static_cast<unsigned char*>(block)[63], 0);
    api_free(api, block);
    EXPECT_GT(sif_clock_us(api->sif), 0u);
    api_destroy(api);
}

TEST_F(Api, AllocatesThroughTheApplicationsAllocator) {
    const int64_t before = allocator.live_blocks();
    void* zeroed = api_alloc_zeroed(api, 100);
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(static_cast<unsigned char*>(zeroed)[i], 0) << i;
    EXPECT_EQ(allocator.live_blocks(), before + 1);
    api_free(api, zeroed);
    // Freeing null is allowed and must not change the count of live blocks.
    api_free(api, nullptr);
    EXPECT_EQ(allocator.live_blocks(), before);
    allocator.fail_at(allocator.requests() + 1);
    EXPECT_EQ(api_alloc_zeroed(api, 100), nullptr);
}

// What the log callback sees of a long text, and what was allocated while it ran.
struct delivery {
    std::string text;
    // The initial -1 means that the callback never ran; 0 would be mistaken for a call during
    // which nothing was allocated.
    int64_t extra_bytes_during_call = -1;
};

struct allocation_watch {
    counting_allocator* allocator;
    int64_t bytes_before;
    delivery seen;
    // The log callback is a plain function pointer, so this is a static member and finds its
    // object through the context argument. The text is copied into a string because the block
    // holding a long text is freed once the callback returns.
    static void on_text(void* context, uint32_t /*level*/, const char* text) {
        auto* self = static_cast<allocation_watch*>(context);
        self->seen.text = text;
        self->seen.extra_bytes_during_call = self->allocator->live_bytes() - self->bytes_before;
    }
};

TEST(ApiLog, LongTextsTakeOneAllocationOfTheirLengthPlusOneFreedAfterTheCallback) {
    counting_allocator allocator;
    allocation_watch watch{&allocator, 0, {}};
    const custom_alloc triple = allocator.triple();
    const custom_log log{&watch, &allocation_watch::on_text};
    zorva_api_t* api = nullptr;
    ASSERT_EQ(api_create(&api, &triple, &log), ZORVA_ERROR_NO_ERROR);

    struct length_case {
        std::size_t length;
        int64_t allocated; // bytes held during the callback
    };
    // These lengths sit around the limit. A text of 254 characters needs no allocation, while 255
    // already takes 255 + 1 = 256 bytes, the extra one being the terminator; 300 and 5000 follow
    // the same rule with 301 and 5001.
    for (const length_case c :
         {length_case{254, 0}, length_case{255, 256}, length_case{300, 301}, length_case{5000, 5001}}) {
        const std::string text(c.length, 't');
        // The baseline is taken anew for each case, so the context's own memory is left out and
        // only what the log call holds is measured.
        watch.bytes_before = allocator.live_bytes();
        const uint64_t requests = allocator.requests();
        api_log(api, 2, "%s", text.c_str());
        EXPECT_EQ(watch.seen.text, text) << c.length;
        EXPECT_EQ(watch.seen.extra_bytes_during_call, c.allocated) << c.length;
        EXPECT_EQ(allocator.requests() - requests, c.allocated == 0 ? 0u : 1u) << c.length;
        EXPECT_EQ(allocator.live_bytes(), watch.bytes_before) << "freed after the callback";
    }

    // Running out of memory must not lose the line: the callback still runs, with the 300
    // characters cut short.
    allocator.fail_at(allocator.requests() + 1);
    api_log(api, 2, "%s", std::string(300, 'c').c_str());
    EXPECT_EQ(watch.seen.text, std::string(255, 'c')) << "without memory the text is cut to 255 characters";

    // Logging without a context is allowed and does nothing, so callers need no check of their
    // own.
    api_log(nullptr, 0, "nowhere to go");
    api_destroy(api);
    EXPECT_EQ(allocator.live_blocks(), 0);
}

TEST_F(Api, ErrorReportNamesFileLineCodeAndFunction) {
    // Code 0 comes back as 0 without a line, so a result can be passed through the report function
    // whether or not it is an error.
    EXPECT_EQ(api_log_error(api, 0, 0, "a.cpp", "f", 1), 0u);
    EXPECT_EQ(device_log_error(api, 0, 0, "a.cpp", "f", 1), 0u);
    EXPECT_EQ(recorder.count(), 0u) << "success writes nothing";

    // Both report functions have the same signature, so one table and one loop cover them.
    struct report {
        uint32_t (*log)(zorva_api_t*, uint32_t, uint32_t, const char*, const char*, int32_t);
        uint32_t code;
        uint32_t level;
        const char* file;
        const char* expected;
    };
    // The rows mix listed and unlisted codes with different path styles. Code 16 appears as
    // 00000010 and 77 as 0000004d, both in hexadecimal, while the line number 42 stays decimal.
    // Only the name after the last separator is kept, and either slash counts as one:
    // "x/y\device.cpp" becomes "device.cpp".
    const report reports[] = {
        {api_log_error, 16, 0, "C:\\work\\src\\client\\api\\lifecycle.cpp",
         "lifecycle.cpp(42): error \"ZORVA_ERROR_CALLBACK_IN_PROGRESS\" (00000010) in function \"fn\""},
        {api_log_error, 77, 1, "/work/src/device.cpp",
         "device.cpp(42): error \"Undefined zorva error (0x4d).\" (0000004d) in function \"fn\""},
        {device_log_error, DEVICE_ERROR_CONNECTION_FAILED, 3, "device.cpp",
         "device.cpp(42): error \"DEVICE_ERROR_CONNECTION_FAILED\" (00000004) in function \"fn\""},
        {device_log_error, 0xABCDEF12, 0, "x/y\\device.cpp",
         "device.cpp(42): error \"Undefined device error (0xabcdef12).\" (abcdef12) in function \"fn\""},
    };
    for (const report& r : reports) {
        // Earlier rows are cleared away, or the check for exactly one line would fail from the
        // second row on.
        recorder.clear();
        EXPECT_EQ(r.log(api, r.code, r.level, r.file, "fn", 42), r.code);
        const auto lines = recorder.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, r.level);
        EXPECT_EQ(lines[0].text, r.expected);
    }
}

TEST_F(Api, ErrorReportLeavesTheThreadsTextOfAnUnlistedCodeAlone) {
    // The returned pointer refers to text kept for the thread, not to a copy. Reporting another
    // unlisted code, 99, must not overwrite it: the message still has to read 0x15, which is 21.
    const char* message = zorva_error_text(21);
    (void)api_log_error(api, 99, 0, "a.cpp", "f", 1);
    EXPECT_STREQ(message, "Undefined error (0x15). Please contact support.");
}

// The device short form is given this type directly, so a member called api is all it requires of
// a device.
struct fake_device {
    zorva_api_t* api;
};

TEST_F(Api, DeviceShortFormsReportAtErrorLevel) {
    const fake_device* none = nullptr;
    // Without a device there is no context to log to, so nothing is written and the result is
    // INVALID_PARAMETER in place of the code passed in.
    EXPECT_EQ(device_log_error_on_device(none, DEVICE_ERROR_TIMED_OUT, "d.cpp", "f", 1),
              DEVICE_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(recorder.count(), 0u);
    const fake_device device{api};
    EXPECT_EQ(device_log_error_on_device(&device, DEVICE_ERROR_TIMED_OUT, "d.cpp", "f", 1), DEVICE_ERROR_TIMED_OUT);
    EXPECT_EQ(DEVICE_LOG_ERROR(api, DEVICE_ERROR_INTERNAL), DEVICE_ERROR_INTERNAL);
    const auto lines = recorder.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, 0u);
    EXPECT_EQ(lines[0].text, "d.cpp(1): error \"DEVICE_ERROR_TIMED_OUT\" (00000009) in function \"f\"");
    EXPECT_EQ(lines[1].level, 0u);
    // rfind with position 0 can match only at the start, which makes this a prefix test. The line
    // number is left out because it changes whenever the file is edited.
    EXPECT_EQ(lines[1].text.rfind("api_test.cpp(", 0), 0u) << lines[1].text;
    // TestBody is the name of the method that googletest's TEST_F macro generates, so the short
    // form has picked up the function it was used in.
    EXPECT_NE(lines[1].text.find("in function \"TestBody\""), std::string::npos) << lines[1].text;
}

TEST_F(Api, DiscoveryLinesReachTheApplicationAtDebugLevel) {
    // Each pair holds the level of a discovery line and the level the application sees. Levels 0
    // to 3 all become 3, 4 stays 4, and anything above, such as 5 or 0xFFFFFFFF, becomes 0.
    const uint32_t shown_as[][2] = {{0, 3}, {1, 3}, {2, 3}, {3, 3}, {4, 4}, {5, 0}, {0xFFFFFFFF, 0}};
    for (const auto& level : shown_as) {
        recorder.clear();
        api_discovery_log_func(api, level[0], "probe");
        const auto lines = recorder.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, level[1]) << level[0];
        EXPECT_EQ(lines[0].text, "probe");
    }
    api_discovery_log_func(nullptr, 0, "nowhere");
}

TEST_F(Api, CallbackMarkBelongsToOneThreadAndOneContext) {
    // The second context uses the runtime heap, so it does not enter the block count that TearDown
    // checks.
    zorva_api_t* other = nullptr;
    ASSERT_EQ(api_create(&other, nullptr, nullptr), ZORVA_ERROR_NO_ERROR);
    EXPECT_FALSE(api_callback_in_progress(api));
    EXPECT_FALSE(api_callback_in_progress(nullptr));
    {
        const callback_guard guard(api);
        EXPECT_TRUE(api_callback_in_progress(api));
        EXPECT_FALSE(api_callback_in_progress(other));
        // Starting from true makes the false below proof that the other thread really stored its
        // answer; the join makes that answer visible before it is read.
        bool seen_elsewhere = true;
        std::thread([&] { seen_elsewhere = api_callback_in_progress(api); }).join();
        EXPECT_FALSE(seen_elsewhere);
    }
    EXPECT_FALSE(api_callback_in_progress(api)) << "the scope's end cleared the mark";

    // The mark can also be set and released by hand, with the same effect as a guard's scope.
    ASSERT_TRUE(api_callback_mark_set(api));
    callback_guard_release(api);
    EXPECT_FALSE(api_callback_in_progress(api));
    api_destroy(other);
}

// The inner scope finds the mark already set on this thread. Its end has to restore that earlier
// state rather than simply clear it, or the rest of the outer callback would appear to be outside
// any callback.
TEST_F(Api, AnInnerCallbackScopeGivesBackTheOuterMark) {
    {
        const callback_guard outer(api);
        {
            const callback_guard inner(api);
            EXPECT_TRUE(api_callback_in_progress(api));
        }
        EXPECT_TRUE(api_callback_in_progress(api)) << "the inner scope must not end the outer one's mark";
    }
    EXPECT_FALSE(api_callback_in_progress(api));
}

} // namespace
