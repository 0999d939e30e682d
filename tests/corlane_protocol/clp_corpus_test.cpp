// The decoder fuzzer's saved cases, replayed on every platform the tests run on.

#include <gtest/gtest.h>

#include "clp_decoder_check.h"
#include "support/corpus.h"

namespace {

TEST(ClpCorpus, EverySavedCaseDecodesSoundly) {
    const auto cases = corpus_read(CLP_DECODER_CORPUS);
    for (const auto& c : cases) {
        const char* fault = clp_decoder_check(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(fault, nullptr) << c.name << ": " << fault;
    }
    EXPECT_GT(cases.size(), 50u) << "the corpus was not found in " << CLP_DECODER_CORPUS;
}

} // namespace
