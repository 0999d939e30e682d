/*
 * Gathers log lines in memory so that tests can search them afterwards. The sink carries a pointer
 * to the recorder, through which a static callback appends each line; appending and reading take
 * the same mutex, so lines may arrive from other threads.
 */
#pragma once
// Records the lines that reach a clis_log_sink.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "context/log_sink.h"

class clis_sink_recorder {
public:
    // The sink holds `this`, so the recorder must outlive whatever logs through it.
    clis_log_sink sink() { return {&on_line, 0, this}; }

    std::size_t count_containing(const std::string& fragment) const {
        std::lock_guard<std::mutex> guard(mutex_);
        std::size_t count = 0;
        for (const auto& line : lines_) {
            // Counts lines, not occurrences: a fragment found twice in one line adds 1.
            count += line.second.find(fragment) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    // The level of the first line that contains `fragment`, or -1.
    int level_of(const std::string& fragment) const {
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& line : lines_) {
            if (line.second.find(fragment) != std::string::npos) {
                return static_cast<int>(line.first);
            }
        }
        return -1;
    }
    std::vector<std::pair<uint32_t, std::string>> lines() const {
        std::lock_guard<std::mutex> guard(mutex_);
        // Returns a copy, which the caller can walk without the lock.
        return lines_;
    }

private:
    static void on_line(void* user, uint32_t level, const char* text) {
        auto* self = static_cast<clis_sink_recorder*>(user);
        std::lock_guard<std::mutex> guard(self->mutex_);
        // Stores the text as a std::string, so the sender may reuse its buffer.
        self->lines_.emplace_back(level, text);
    }

    mutable std::mutex mutex_;
    std::vector<std::pair<uint32_t, std::string>> lines_;
};
