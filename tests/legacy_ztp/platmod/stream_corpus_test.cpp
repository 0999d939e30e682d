// Replays the module's saved fuzz cases, so that every platform feeds it those bytes with the tests.

#include <gtest/gtest.h>

#include "platmod_stream_fuzz_case.h"
#include "support/corpus.h"

namespace {

TEST(PlatmodStreamFuzzCorpus, SavedCasesRunClean) {
    const auto cases = corpus_read(PLATMOD_STREAM_CORPUS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout(); // wrong field types are reported there
        platmod_stream_fuzz_one(c.bytes.data(), c.bytes.size());
        testing::internal::GetCapturedStdout();
    }
    // Time at the ends of its range for gaze, presence and notifications, and one case per stream kind.
    EXPECT_GE(cases.size(), 15u) << "the corpus was not found in " << PLATMOD_STREAM_CORPUS;
}

} // namespace
