// The decoder fuzzer's saved cases, replayed on every platform the tests run on.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "clp_decoder_check.h"

namespace {

TEST(ClpCorpus, EverySavedCaseDecodesSoundly) {
    const std::filesystem::path corpus = CLP_DECODER_CORPUS;
    std::size_t replayed = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::vector<char> data{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        const char* fault = clp_decoder_check(reinterpret_cast<const uint8_t*>(data.data()), data.size());
        EXPECT_EQ(fault, nullptr) << entry.path().filename().string() << ": " << fault;
        ++replayed;
    }
    EXPECT_GT(replayed, 50u) << "the corpus was not found in " << corpus.string();
}

} // namespace
