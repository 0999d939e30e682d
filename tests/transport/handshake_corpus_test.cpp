// The handshake fuzzer's saved cases, replayed on every platform the tests run on.

#include <gtest/gtest.h>

#include "handshake_check.h"
#include "support/corpus.h"

namespace {

TEST(HandshakeCorpus, EverySavedCaseReadsSoundly) {
    const auto cases = corpus_read(HANDSHAKE_CORPUS);
    for (const auto& c : cases) {
        const char* fault = handshake_check(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(fault, nullptr) << c.name << ": " << fault;
    }
    EXPECT_GE(cases.size(), 20u) << "the corpus was not found in " << HANDSHAKE_CORPUS;
}

} // namespace
