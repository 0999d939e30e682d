/*
 * Loads the regular files of a folder into memory as named byte strings and sorts them by name.
 */
#include "support/corpus.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>

std::vector<corpus_case> corpus_read(const char* folder) {
    std::vector<corpus_case> cases;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (!entry.is_regular_file()) continue;
        std::ifstream file(entry.path(), std::ios::binary);
        std::vector<uint8_t> bytes(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>{});
        cases.push_back({entry.path().filename().string(), std::move(bytes)});
    }
    // Directory iteration has no fixed order, so this sort is what makes the replay order the same
    // everywhere.
    std::sort(cases.begin(), cases.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return cases;
}
