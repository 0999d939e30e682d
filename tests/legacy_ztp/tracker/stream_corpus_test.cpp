// Replays the stream converters' saved fuzz cases, so that every platform runs them with the tests.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "ztp_stream_fuzz_case.h"

namespace {

TEST(StreamFuzzCorpus, SavedCasesRunClean) {
    const std::filesystem::path folder = ZTP_STREAM_CORPUS;
    ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
    int cases = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(entry.path().filename().string());
        testing::internal::CaptureStdout(); // wrong field types are reported there
        ztp_stream_fuzz_one(data.data(), data.size());
        testing::internal::GetCapturedStdout();
        ++cases;
    }
    // One well-formed case per stream kind at least.
    EXPECT_GE(cases, 9);
}

} // namespace
