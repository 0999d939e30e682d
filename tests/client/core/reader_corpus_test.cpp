// The saved cases of the fuzzers of the calibration blob and of the query pipe's reply, replayed on every
// platform the tests run on.

#include <gtest/gtest.h>

#include "calibration_blob_check.h"
#include "discovery_reply_check.h"
#include "support/corpus.h"

namespace {

TEST(ReaderCorpus, EverySavedCaseReadsSoundly) {
    struct corpus {
        const char* folder;
        const char* (*check)(const uint8_t* data, size_t size);
    } corpora[] = {
        {CALIBRATION_BLOB_CORPUS, calibration_blob_check},
        {DISCOVERY_REPLY_CORPUS, discovery_reply_check},
    };
    for (const auto& corpus : corpora) {
        const auto cases = corpus_read(corpus.folder);
        for (const auto& c : cases) {
            const char* fault = corpus.check(c.bytes.data(), c.bytes.size());
            EXPECT_EQ(fault, nullptr) << c.name << ": " << fault;
        }
        EXPECT_GE(cases.size(), 5u) << "the corpus was not found in " << corpus.folder;
    }
}

} // namespace
