// Replays the fuzzer's saved cases, so that every platform runs them with the tests.

#include <gtest/gtest.h>

#include "support/corpus.h"
#include "ztp_wire_fuzz_case.h"

namespace {

TEST(FuzzCorpus, SavedCasesRunClean) {
    const auto cases = corpus_read(ZTP_WIRE_CORPUS);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testing::internal::CaptureStdout(); // wrong field types are reported there
        ztp_wire_fuzz_one(c.bytes.data(), c.bytes.size());
        testing::internal::GetCapturedStdout();
    }
    EXPECT_GE(cases.size(), 10u) << "the corpus was not found in " << ZTP_WIRE_CORPUS;
}

} // namespace
