#pragma once
// Typed fields: one type byte, a big-endian length word counting the value bytes, then the value. Readers and
// writers work on any ztp_cursor; a reader that fails leaves the cursor where it was, a writer that fails leaves
// nothing of its field behind.

#include <cstdint>
#include <span>

#include "legacy_ztp/wire/cursor.h"

enum ztp_field_type : uint32_t {
    ZTP_FIELD_S32 = 1,
    ZTP_FIELD_U32 = 2,
    ZTP_FIELD_FIXED_FLOAT = 3,
    ZTP_FIELD_FIXED_DOUBLE = 4,
    ZTP_FIELD_STRUCT = 5, // the value is a struct header word; the members follow as fields of their own
    ZTP_FIELD_S64 = 6,
    ZTP_FIELD_U64 = 7,
    ZTP_FIELD_STRING = 20,
    ZTP_FIELD_BLOB = 21,
    ZTP_FIELD_U32_ARRAY = 23,
    ZTP_FIELD_FIXED_FLOAT_ARRAY = 24,
    ZTP_FIELD_STRING_ARRAY = 26,
};

// Type byte and length word.
inline constexpr uint32_t ztp_field_head_bytes = 5;

// What ztp_field_peek sees; struct_id and field_count only for a struct field.
struct ztp_field_info {
    uint8_t type;
    uint16_t struct_id;
    uint16_t field_count;
};

// Fixed-size fields. A field of another type prints "E: Expected field type %d, but got %d\n" on the standard
// output; a length word other than the type's width fails silently.
[[nodiscard]] int ztp_field_read_s32(ztp_cursor& cursor, int32_t* value);
[[nodiscard]] int ztp_field_read_u32(ztp_cursor& cursor, uint32_t* value);
[[nodiscard]] int ztp_field_read_fixed_float(ztp_cursor& cursor, float* value);
[[nodiscard]] int ztp_field_read_fixed_double(ztp_cursor& cursor, double* value);
[[nodiscard]] int ztp_field_read_struct_header(ztp_cursor& cursor, uint32_t* word);
[[nodiscard]] int ztp_field_read_s64(ztp_cursor& cursor, int64_t* value);
[[nodiscard]] int ztp_field_read_u64(ztp_cursor& cursor, uint64_t* value);
// Any of the fixed-size types, and a string (into a const char*), into the object at `out` of the matching C++
// type; the one routine behind struct members and stream columns.
[[nodiscard]] int ztp_field_read_as(ztp_cursor& cursor, ztp_field_type type, void* out);

// The text is terminated in place, without a copy: its bytes move one position back over the last byte of the
// count word. The pointer stays valid while the cursor's memory does.
[[nodiscard]] int ztp_field_read_string(ztp_cursor& cursor, const char** text);
// Points into the cursor's memory.
[[nodiscard]] int ztp_field_read_blob(ztp_cursor& cursor, const uint8_t** data, uint32_t* size);
// Keeps the first out.size() values and passes over the rest; *count is the number kept.
[[nodiscard]] int ztp_field_read_fixed_float_array(ztp_cursor& cursor, std::span<float> out, uint32_t* count);
// *count is the array's length; fails before reading any item when that exceeds out.size().
[[nodiscard]] int ztp_field_read_string_array(ztp_cursor& cursor, std::span<const char*> out, uint32_t* count);
// Keeps the first out.size() items and passes over the rest, each terminated in place; *count is the number kept.
[[nodiscard]] int ztp_field_read_string_array_head(ztp_cursor& cursor, std::span<const char*> out, uint32_t* count);

// Looks at the next field without moving: needs 9 readable bytes, the most a field head with a struct word takes.
[[nodiscard]] int ztp_field_peek(const ztp_cursor& cursor, ztp_field_info* info);
// Passes over one whole field, a struct with all its members. Nesting depth costs no stack.
[[nodiscard]] int ztp_field_skip(ztp_cursor& cursor);
// Passes over `count` whole fields, as after a struct header that announced them.
[[nodiscard]] int ztp_field_skip_fields(ztp_cursor& cursor, uint64_t count);

[[nodiscard]] int ztp_field_write_u32(ztp_cursor& cursor, uint32_t value);
[[nodiscard]] int ztp_field_write_fixed_float(ztp_cursor& cursor, float value);
[[nodiscard]] int ztp_field_write_fixed_double(ztp_cursor& cursor, double value);
[[nodiscard]] int ztp_field_write_struct_header(ztp_cursor& cursor, uint32_t word);
// NUL-terminated text; fails when its length does not fit the length word.
[[nodiscard]] int ztp_field_write_string(ztp_cursor& cursor, const char* text);
// Fails when the size does not fit the length word, and for null data with a nonzero size.
[[nodiscard]] int ztp_field_write_blob(ztp_cursor& cursor, const void* data, uint64_t size);
[[nodiscard]] int ztp_field_write_u32_array(ztp_cursor& cursor, std::span<const uint32_t> values);
