#pragma once
// Records what reaches the application's log callback, or a module's structured log sink.

#include <zorva/zorva.h>

#include <mutex>
#include <string>
#include <vector>

#include "context/log_sink.h"

struct recorded_line {
    uint32_t level;
    std::string source_tag; // empty for lines from the application's callback
    std::string text;
    std::vector<std::string> tags;
    std::vector<std::pair<std::string, std::string>> properties;
};

class log_recorder {
public:
    custom_log callback() { return {this, &on_text}; }
    log_sink sink(const char* source_tag = "test") { return {&on_structured, 0, source_tag, this}; }

    std::vector<recorded_line> lines() const;
    std::size_t count() const;
    // Lines whose text contains `fragment`.
    std::size_t count_containing(const std::string& fragment) const;
    void clear();

private:
    static void on_text(void* context, uint32_t level, const char* text);
    static void on_structured(uint32_t level, void* user, const char* source_tag, const char* text, log_tags tags,
                              const log_properties* properties);

    mutable std::mutex mutex_;
    std::vector<recorded_line> lines_;
};
