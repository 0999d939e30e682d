#include "context/codes.h"

#include <cstdio>

namespace {
// One buffer per thread, so that two threads naming unlisted codes never see each other's text. A plain array
// has no destructor, which keeps the DLL unloadable.
thread_local char undefined_text[64];
} // namespace

const code_entry* code_find(const code_family& family, uint32_t value) {
    for (const auto& entry : family.entries) {
        if (entry.value == value) return &entry;
    }
    return nullptr;
}

const char* code_undefined_text(const char* format, uint32_t value) {
    std::snprintf(undefined_text, sizeof undefined_text, format, value);
    undefined_text[sizeof undefined_text - 1] = '\0';
    return undefined_text;
}

const char* code_name(const code_family& family, uint32_t value) {
    const code_entry* entry = code_find(family, value);
    return entry != nullptr ? entry->name : code_undefined_text(family.undefined_format, value);
}
