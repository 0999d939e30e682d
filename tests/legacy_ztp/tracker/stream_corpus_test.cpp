// Replays the stream converters' saved fuzz cases, so that every platform runs them with the tests.

#include <gtest/gtest.h>

#include "support/corpus.h"
#include "ztp_stream_fuzz_case.h"

namespace {

TEST(StreamFuzzCorpus, SavedCasesRunClean) {
    const auto cases = corpus_read(ZTP_STREAM_CORPUS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout(); // wrong field types are reported there
        ztp_stream_fuzz_one(c.bytes.data(), c.bytes.size());
        testing::internal::GetCapturedStdout();
    }
    // One well-formed case per stream kind at least.
    EXPECT_GE(cases.size(), 9u) << "the corpus was not found in " << ZTP_STREAM_CORPUS;
}

} // namespace
