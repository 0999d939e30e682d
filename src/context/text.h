#pragma once
// Text in fixed-size fields: copies that always end in a NUL, and the file name a log line shows.

#include <cstddef>
#include <span>

// Copies at most out.size() - 1 characters of `source` (NULL reads as empty) and always terminates; returns the
// characters copied. An empty `out` receives nothing.
std::size_t text_copy(std::span<char> out, const char* source);

// The part of `path` after its last '/' or '\\': the whole path when it has neither, "" for NULL. Points into
// `path`.
[[nodiscard]] const char* text_base_name(const char* path);
