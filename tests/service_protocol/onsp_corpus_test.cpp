#include <gtest/gtest.h>

#include "embedded_files.h"
#include "onsp_decoder_exercise.h"

namespace {

// The fuzzer's saved cases run with every test run, on every platform.
TEST(OnspCorpus, SavedFuzzCasesHoldEveryInvariant) {
    const auto files = onsp_corpus_files();
    ASSERT_GT(files.size(), 10u);
    for (const auto& file : files) {
        EXPECT_TRUE(onsp_decoder_exercise(file.bytes, file.size)) << file.name;
    }
}

} // namespace
