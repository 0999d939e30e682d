#pragma once
// A fuzzer's saved cases, read from its corpus folder so that the tests replay them on every platform.

#include <cstdint>
#include <string>
#include <vector>

struct corpus_case {
    std::string name; // the file's name
    std::vector<uint8_t> bytes;
};

// Every file of `folder`, in name order; none when the folder cannot be read.
std::vector<corpus_case> corpus_read(const char* folder);
