#pragma once
// Callbacks for the module's slots that keep what they are given.

#include <cstdint>
#include <string>
#include <vector>

template <typename Record>
struct recorder {
    std::vector<Record> records;
    static void on(const Record* record, void* user) { static_cast<recorder*>(user)->records.push_back(*record); }
};

// The slots called with a plain value.
struct values {
    std::vector<uint32_t> got;
    static void on(uint32_t value, void* user) { static_cast<values*>(user)->got.push_back(value); }
};

// The receivers of names and of blocks.
struct texts {
    std::vector<std::string> got;
    static void on(const char* text, void* user) { static_cast<texts*>(user)->got.emplace_back(text); }
    static void on_block(const void* data, uint64_t size, void* user) {
        static_cast<texts*>(user)->got.emplace_back(static_cast<const char*>(data), size);
    }
};
