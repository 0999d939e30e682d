#pragma once
// Structs: a struct header field {id in bits 0-15, member count in bits 16-27} followed by the members as fields
// of their own. Each fixed-shape struct has one layout, member types in wire order with their places in a
// record, and that layout serves reading and writing.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

#include "legacy_ztp/wire/cursor.h"
#include "legacy_ztp/wire/fields.h"
#include "legacy_ztp/wire/opcodes.h"

enum ztp_struct_id : uint32_t {
    ZTP_STRUCT_LIST = 256,
    ZTP_STRUCT_STREAM_RECORD = 3000,
    ZTP_STRUCT_STREAM_COLUMN = 3001,
    ZTP_STRUCT_COLUMN_DESCRIPTION = 5000,
    ZTP_STRUCT_STREAM_TYPE_DESCRIPTION = 5001,
    ZTP_STRUCT_CONFIGURATION = 6000,
    ZTP_STRUCT_POINT2D = 8000,
    ZTP_STRUCT_POINT3D = 8001,
    ZTP_STRUCT_POINT3F = 8002,
    ZTP_STRUCT_EXTENSION = 9000,
    ZTP_STRUCT_KEY_VALUE = 10000,
    ZTP_STRUCT_U32_PAIR = 11000,
    ZTP_STRUCT_IMAGE_ENTRY = 12000,
    ZTP_STRUCT_IMAGE_ITEM = 13000,
};

constexpr uint32_t ztp_struct_word(uint32_t id, uint32_t field_count) {
    return id | field_count << 16;
}
constexpr uint32_t ztp_struct_id_of(uint32_t word) {
    return word & 0xFFFF;
}
constexpr uint32_t ztp_struct_field_count(uint32_t word) {
    return word >> 16 & 0xFFF;
}

// Text members of list records are copied, cut to their array's size minus one.
inline constexpr std::size_t ztp_short_text_bytes = 64;
inline constexpr std::size_t ztp_key_value_text_bytes = 120;

struct ztp_point2d {
    double x, y;
};
struct ztp_point3d {
    double x, y, z;
};
struct ztp_point3f {
    float x, y, z;
};
struct ztp_u32_pair {
    uint32_t first, second;
};
// A stream type the tracker offers. Its data opcode arrives in the first member and is kept as the stream.
struct ztp_stream_type_record {
    tracker_stream_type stream_type;
    uint32_t word;
    char text_1[ztp_short_text_bytes];
    char text_2[ztp_short_text_bytes];
};
// A column of a stream: its id as the stream's data messages carry it, two words and two texts.
struct ztp_stream_column_record {
    uint32_t column_id;
    uint32_t word_2;
    uint32_t word_3;
    char text_1[ztp_short_text_bytes];
    char text_2[ztp_short_text_bytes];
};
struct ztp_extension_record {
    uint32_t word_1;
    uint32_t word_2;
    char name[ztp_short_text_bytes];
    uint32_t word_3;
};
struct ztp_key_value_record {
    uint32_t key;
    char text[ztp_key_value_text_bytes];
};
struct ztp_image_entry_record {
    uint32_t words[3];
    float value;
};
struct ztp_image_item_record {
    uint32_t word;
    float values[2];
    uint32_t words[6];
};
static_assert(sizeof(ztp_stream_type_record) == 136 && sizeof(ztp_stream_column_record) == 140);
static_assert(sizeof(ztp_extension_record) == 76 && sizeof(ztp_key_value_record) == 124);
static_assert(sizeof(ztp_image_entry_record) == 16 && sizeof(ztp_image_item_record) == 36);

// One member: its field type and where its value lives in the record. A string member with a text capacity is
// copied into a char array there; without one the record holds the in-place pointer.
struct ztp_member {
    ztp_field_type type;
    uint16_t offset;
    uint16_t text_capacity;
};

template <typename Record>
struct ztp_struct_layout {
    ztp_struct_id id;
    std::span<const ztp_member> members;
    [[nodiscard]] constexpr uint32_t word() const { return ztp_struct_word(id, static_cast<uint32_t>(members.size())); }
};

namespace ztp_struct_detail {

// The width of a member's value in its record.
constexpr std::size_t member_width(ztp_field_type type) {
    switch (type) {
    case ZTP_FIELD_S32:
    case ZTP_FIELD_U32:
    case ZTP_FIELD_FIXED_FLOAT:
    case ZTP_FIELD_STRUCT: return 4;
    case ZTP_FIELD_FIXED_DOUBLE:
    case ZTP_FIELD_S64:
    case ZTP_FIELD_U64: return 8;
    case ZTP_FIELD_STRING: return sizeof(const char*);
    default: return 0;
    }
}

inline uint32_t be32_at(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
           p[3];
}

inline uint64_t be64_at(const uint8_t* p) {
    return static_cast<uint64_t>(be32_at(p)) << 32 | be32_at(p + 4);
}

// A field's head where it lies: its type byte and a length word of `width`.
inline bool head_is(const uint8_t* p, ztp_field_type type, uint32_t width) {
    return p[0] == type && be32_at(p + 1) == width;
}

// Nearly every struct of a stream sample is whole in the frame with every head as its layout says: then its
// members are taken where they lie, as the careful road would store them, and true comes back. Anything else (a
// text member, a struct cut short, a head that differs) consumes nothing and gives false, and the careful road
// reads it, or fails it as it always has. It lives here, inline, so that the points and column headers of a
// sample are read without a call each.
inline bool read_in_place(ztp_cursor& cursor, uint32_t word, std::span<const ztp_member> members,
                          unsigned char* record) {
    constexpr uint32_t header_bytes = ztp_field_head_bytes + 4;
    const uint8_t* at = ztp_cursor_read_pointer(cursor);
    const uint8_t* const end = at + cursor.readable;
    if (cursor.readable < header_bytes || !head_is(at, ZTP_FIELD_STRUCT, 4) ||
        be32_at(at + ztp_field_head_bytes) != word) {
        return false;
    }
    at += header_bytes;
    for (const ztp_member& member : members) {
        const auto width = static_cast<uint32_t>(member_width(member.type));
        if (member.type == ZTP_FIELD_STRING || width == 0 ||
            static_cast<std::size_t>(end - at) < std::size_t{ztp_field_head_bytes} + width ||
            !head_is(at, member.type, width)) {
            return false;
        }
        const uint8_t* value = at + ztp_field_head_bytes;
        unsigned char* place = record + member.offset;
        switch (member.type) {
        case ZTP_FIELD_FIXED_FLOAT: {
            const float f =
                static_cast<float>(static_cast<int32_t>(be32_at(value))) * (1.0f / ztp_cursor_detail::fixed16_scale);
            std::memcpy(place, &f, sizeof f);
            break;
        }
        case ZTP_FIELD_FIXED_DOUBLE: {
            const double d =
                static_cast<double>(static_cast<int64_t>(be64_at(value))) * (1.0 / ztp_cursor_detail::fixed42_scale);
            std::memcpy(place, &d, sizeof d);
            break;
        }
        case ZTP_FIELD_S64:
        case ZTP_FIELD_U64: {
            const uint64_t v = be64_at(value);
            std::memcpy(place, &v, sizeof v);
            break;
        }
        default: { // the four-byte words
            const uint32_t v = be32_at(value);
            std::memcpy(place, &v, sizeof v);
            break;
        }
        }
        at = value + width;
    }
    (void)ztp_cursor_skip(cursor, static_cast<uint32_t>(at - ztp_cursor_read_pointer(cursor)));
    return true;
}

} // namespace ztp_struct_detail

// Reads a struct whose header word is exactly the layout's and all of whose members read.
[[nodiscard]] int ztp_struct_read_members(ztp_cursor& cursor, uint32_t word, std::span<const ztp_member> members,
                                          void* record);
[[nodiscard]] int ztp_struct_write_members(ztp_cursor& cursor, uint32_t word, std::span<const ztp_member> members,
                                           const void* record);

template <typename Record>
[[nodiscard]] int ztp_struct_read(ztp_cursor& cursor, const ztp_struct_layout<Record>& layout, Record* record) {
    if (ztp_struct_detail::read_in_place(cursor, layout.word(), layout.members,
                                         reinterpret_cast<unsigned char*>(record))) {
        return 0;
    }
    return ztp_struct_read_members(cursor, layout.word(), layout.members, record);
}

template <typename Record>
[[nodiscard]] int ztp_struct_write(ztp_cursor& cursor, const ztp_struct_layout<Record>& layout, const Record& record) {
    return ztp_struct_write_members(cursor, layout.word(), layout.members, &record);
}

namespace ztp_layout_detail {
constexpr ztp_member member(ztp_field_type type, std::size_t offset, std::size_t text_capacity = 0) {
    return {type, static_cast<uint16_t>(offset), static_cast<uint16_t>(text_capacity)};
}
using R2 = ztp_point2d;
using R3 = ztp_point3d;
using R3F = ztp_point3f;
using Pair = ztp_u32_pair;
using Type = ztp_stream_type_record;
using Column = ztp_stream_column_record;
using Ext = ztp_extension_record;
using Kv = ztp_key_value_record;
using Entry = ztp_image_entry_record;
using Item = ztp_image_item_record;
constexpr auto D = ZTP_FIELD_FIXED_DOUBLE;
constexpr auto F = ZTP_FIELD_FIXED_FLOAT;
constexpr auto U = ZTP_FIELD_U32;
constexpr auto T = ZTP_FIELD_STRING;
constexpr std::size_t text = ztp_short_text_bytes;

inline constexpr ztp_member point2d[] = {member(D, offsetof(R2, x)), member(D, offsetof(R2, y))};
inline constexpr ztp_member point3d[] = {member(D, offsetof(R3, x)), member(D, offsetof(R3, y)),
                                         member(D, offsetof(R3, z))};
inline constexpr ztp_member point3f[] = {member(F, offsetof(R3F, x)), member(F, offsetof(R3F, y)),
                                         member(F, offsetof(R3F, z))};
inline constexpr ztp_member u32_pair[] = {member(U, offsetof(Pair, first)), member(U, offsetof(Pair, second))};
inline constexpr ztp_member stream_type[] = {member(U, offsetof(Type, stream_type)),
                                             member(T, offsetof(Type, text_1), text),
                                             member(T, offsetof(Type, text_2), text), member(U, offsetof(Type, word))};
inline constexpr ztp_member stream_column[] = {
    member(U, offsetof(Column, column_id)), member(T, offsetof(Column, text_1), text),
    member(T, offsetof(Column, text_2), text), member(U, offsetof(Column, word_2)),
    member(U, offsetof(Column, word_3))};
inline constexpr ztp_member extension[] = {member(U, offsetof(Ext, word_1)), member(U, offsetof(Ext, word_2)),
                                           member(T, offsetof(Ext, name), text), member(U, offsetof(Ext, word_3))};
inline constexpr ztp_member key_value[] = {member(U, offsetof(Kv, key)),
                                           member(T, offsetof(Kv, text), ztp_key_value_text_bytes)};
inline constexpr ztp_member image_entry[] = {member(U, offsetof(Entry, words)), member(U, offsetof(Entry, words) + 4),
                                             member(U, offsetof(Entry, words) + 8), member(F, offsetof(Entry, value))};
inline constexpr ztp_member image_item[] = {
    member(U, offsetof(Item, word)),       member(F, offsetof(Item, values)),
    member(F, offsetof(Item, values) + 4), member(U, offsetof(Item, words)),
    member(U, offsetof(Item, words) + 4),  member(U, offsetof(Item, words) + 8),
    member(U, offsetof(Item, words) + 12), member(U, offsetof(Item, words) + 16),
    member(U, offsetof(Item, words) + 20)};
} // namespace ztp_layout_detail

inline constexpr ztp_struct_layout<ztp_point2d> ztp_point2d_layout{ZTP_STRUCT_POINT2D, ztp_layout_detail::point2d};
inline constexpr ztp_struct_layout<ztp_point3d> ztp_point3d_layout{ZTP_STRUCT_POINT3D, ztp_layout_detail::point3d};
inline constexpr ztp_struct_layout<ztp_point3f> ztp_point3f_layout{ZTP_STRUCT_POINT3F, ztp_layout_detail::point3f};
inline constexpr ztp_struct_layout<ztp_u32_pair> ztp_u32_pair_layout{ZTP_STRUCT_U32_PAIR, ztp_layout_detail::u32_pair};
inline constexpr ztp_struct_layout<ztp_stream_type_record> ztp_stream_type_layout{ZTP_STRUCT_STREAM_TYPE_DESCRIPTION,
                                                                                  ztp_layout_detail::stream_type};
inline constexpr ztp_struct_layout<ztp_stream_column_record> ztp_stream_column_layout{ZTP_STRUCT_COLUMN_DESCRIPTION,
                                                                                      ztp_layout_detail::stream_column};
inline constexpr ztp_struct_layout<ztp_extension_record> ztp_extension_layout{ZTP_STRUCT_EXTENSION,
                                                                              ztp_layout_detail::extension};
inline constexpr ztp_struct_layout<ztp_key_value_record> ztp_key_value_layout{ZTP_STRUCT_KEY_VALUE,
                                                                              ztp_layout_detail::key_value};
inline constexpr ztp_struct_layout<ztp_image_entry_record> ztp_image_entry_layout{ZTP_STRUCT_IMAGE_ENTRY,
                                                                                  ztp_layout_detail::image_entry};
inline constexpr ztp_struct_layout<ztp_image_item_record> ztp_image_item_layout{ZTP_STRUCT_IMAGE_ITEM,
                                                                                ztp_layout_detail::image_item};

// A counted list: struct 256 {u32 item type}, then the items as the caller's structs. Reading fails for another
// id or a member count of 0; *count is the member count minus one.
[[nodiscard]] int ztp_field_read_list_header(ztp_cursor& cursor, uint32_t* count, uint32_t* item_type);
[[nodiscard]] int ztp_field_write_list_header(ztp_cursor& cursor, uint32_t count, uint32_t item_type);
// The header of a stream-data record (3000), giving its column count.
[[nodiscard]] int ztp_field_read_stream_record_header(ztp_cursor& cursor, uint32_t* columns);
// The header of one column (3001) and its id; the column's value field follows for the caller.
[[nodiscard]] int ztp_field_read_stream_column_header_carefully(ztp_cursor& cursor, uint32_t* column_id);
[[nodiscard]] inline int ztp_field_read_stream_column_header(ztp_cursor& cursor, uint32_t* column_id) {
    // Read in place when whole and as expected, as a struct's members are; the careful road reads or fails the rest.
    using namespace ztp_struct_detail;
    constexpr uint32_t whole_bytes = 2 * ztp_field_head_bytes + 8;
    const uint8_t* at = ztp_cursor_read_pointer(cursor);
    if (cursor.readable >= whole_bytes && head_is(at, ZTP_FIELD_STRUCT, 4) &&
        be32_at(at + ztp_field_head_bytes) == ztp_struct_word(ZTP_STRUCT_STREAM_COLUMN, 2) &&
        head_is(at + ztp_field_head_bytes + 4, ZTP_FIELD_U32, 4)) {
        *column_id = be32_at(at + 2 * ztp_field_head_bytes + 4);
        return ztp_cursor_skip(cursor, whole_bytes);
    }
    return ztp_field_read_stream_column_header_carefully(cursor, column_id);
}

enum ztp_configuration_kind : uint32_t {
    ZTP_CONFIGURATION_NONE = 0,
    ZTP_CONFIGURATION_U32 = 1,
    ZTP_CONFIGURATION_S32 = 2,
    ZTP_CONFIGURATION_DOUBLE = 3,
    ZTP_CONFIGURATION_TEXT = 4,
};

// A configuration node (6000): {name, three u32, then a value or nested nodes}. Nested nodes are passed over.
struct ztp_configuration {
    const char* name;
    uint32_t words[3];
    ztp_configuration_kind value_kind;
    union {
        uint32_t u32;
        int32_t s32;
        double f64;
        const char* text;
    } value;
};

[[nodiscard]] int ztp_field_read_configuration(ztp_cursor& cursor, ztp_configuration* node);
// Passes over a configuration node and its whole subtree, checking each nested node's shape; any depth.
[[nodiscard]] int ztp_field_skip_configuration(ztp_cursor& cursor);
