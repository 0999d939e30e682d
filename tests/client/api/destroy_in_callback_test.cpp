/*
 * Checks that a context under a callback_guard refuses to be destroyed, that the refusal writes
 * one log line and leaves the context working, and that a second context is unaffected. The
 * guard's block has to end before the final destroy can succeed.
 */
#include <zorva/zorva.h>

#include <gtest/gtest.h>

#include "context/api.h"
#include "support/counting_allocator.h"
#include "support/log_recorder.h"

namespace {

TEST(ApiDestroy, RefusesFromInsideACallbackOfTheSameContext) {
    counting_allocator allocator;
    log_recorder recorder;
    const custom_alloc triple = allocator.triple();
    const custom_log log = recorder.callback();
    zorva_api_t* api = nullptr;
    zorva_api_t* other = nullptr;
    ASSERT_EQ(zorva_api_create(&api, &triple, &log), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_api_create(&other, &triple, &log), ZORVA_ERROR_NO_ERROR);
    {
        const callback_guard delivering(api);
        EXPECT_EQ(zorva_api_destroy(api), ZORVA_ERROR_CALLBACK_IN_PROGRESS);
        const auto lines = recorder.lines();
        // ASSERT, because the checks below read lines[0].
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, 0u);
        EXPECT_EQ(lines[0].text.rfind("lifecycle.cpp(", 0), 0u) << lines[0].text;
        EXPECT_NE(lines[0].text.find("): error \"ZORVA_ERROR_CALLBACK_IN_PROGRESS\" (00000010) in function "
                                     "\"zorva_api_destroy\""),
                  std::string::npos)
            << lines[0].text;
        // Another context is not inside a callback.
        EXPECT_EQ(zorva_api_destroy(other), ZORVA_ERROR_NO_ERROR);
    }
    // The refused context is whole and still usable.
    api_log(api, 2, "still here");
    EXPECT_EQ(recorder.count_containing("still here"), 1u);
    EXPECT_EQ(zorva_api_destroy(api), ZORVA_ERROR_NO_ERROR);
    // Both contexts took their memory from this allocator, so zero live blocks show that the
    // refused destroy did not keep the later one from giving everything back.
    EXPECT_EQ(allocator.live_blocks(), 0);
}

} // namespace
