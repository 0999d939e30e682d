#pragma once
// Result-code families: one table gives each code its value, name and message, and one table maps the codes
// of one layer onto the next.

#include <cstddef>
#include <cstdint>
#include <span>

struct code_entry {
    uint32_t value;
    const char* name;
    const char* message; // NULL where the family has no messages
};

// A family of codes and the printf format ("...(0x%x).") that names a code the table does not list.
struct code_family {
    std::span<const code_entry> entries;
    const char* undefined_format;
};

// The entry for `value`, or NULL when the family does not list it.
[[nodiscard]] const code_entry* code_find(const code_family& family, uint32_t value);

// The code's name, or the family's undefined-code text formatted into a buffer of the calling thread that the
// thread's next such call overwrites.
[[nodiscard]] const char* code_name(const code_family& family, uint32_t value);

// Formats `format` with `value` into the calling thread's 64-byte buffer for unlisted codes.
[[nodiscard]] const char* code_undefined_text(const char* format, uint32_t value);

template <typename From, typename To>
struct code_map {
    From from;
    To to;
};

// Looks `value` up in a mapping table; codes the table does not list become `otherwise`.
template <typename From, typename To, std::size_t N>
[[nodiscard]] constexpr To map_code(const code_map<From, To> (&table)[N], From value, To otherwise) {
    for (const auto& entry : table) {
        if (entry.from == value) return entry.to;
    }
    return otherwise;
}
