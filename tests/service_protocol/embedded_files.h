#pragma once
// Files carried inside the test program: payloads that flatc made from the JSON fixtures, and the fuzzer's saved
// corpus.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

struct embedded_file {
    const char* name; // the file's name without folder or extension
    const unsigned char* bytes;
    size_t size;

    std::span<const uint8_t> contents() const { return {bytes, size}; }
};

std::span<const embedded_file> onsp_fixture_files();
std::span<const embedded_file> onsp_corpus_files();
