/*
 * Reads and writes the structured fields directly through a cursor, without a frame around them.
 * Records are composed with the wire helpers and read through a layout, which fixes the expected
 * struct head and the order of the members. Several tests put a second record or a marker word
 * behind the first, which proves that a read consumed exactly its own bytes. The later tests do
 * this for configuration nodes, whose nested children are skipped instead of delivered.
 */
#include "legacy_ztp/wire/structs.h"

#include <gtest/gtest.h>

#include <string>

#include "wire_bytes.h"

namespace {

// Keeps the bytes together with the cursor that reads them. The cursor is set up on memory's
// buffer, so memory must not be resized or replaced while the cursor is in use.
struct reading {
    explicit reading(bytes data) : memory(std::move(data)) {
        ztp_cursor_init_filled(cursor, memory.data(), static_cast<uint32_t>(memory.size()));
    }
    bytes memory;
    ztp_cursor cursor{};
};

TEST(Structs, LayoutsReadTheirRecordsInWireOrder) {
    // The three records stand back to back, so a layout that read too little or too much would
    // make the next read fail.
    reading r(struct_head(9000, 4) + u32f(1) + u32f(2) + string_field("ext") + u32f(4) + //
              struct_head(5000, 5) + u32f(7) + string_field("a") + string_field("b") + u32f(8) + u32f(9) +
              struct_head(13000, 9) + u32f(1) + fx16f(0.5) + fx16f(1.5) + u32f(2) + u32f(3) + u32f(4) + u32f(5) +
              u32f(6) + u32f(7));
    ztp_extension_record extension{};
    ASSERT_EQ(ztp_struct_read(r.cursor, ztp_extension_layout, &extension), 0);
    EXPECT_EQ(extension.word_1, 1u);
    EXPECT_EQ(extension.word_2, 2u);
    EXPECT_STREQ(extension.name, "ext");
    EXPECT_EQ(extension.word_3, 4u);
    ztp_stream_column_record column{};
    ASSERT_EQ(ztp_struct_read(r.cursor, ztp_stream_column_layout, &column), 0);
    EXPECT_EQ(column.column_id, 7u);
    EXPECT_STREQ(column.text_1, "a");
    EXPECT_STREQ(column.text_2, "b");
    EXPECT_EQ(column.word_2, 8u);
    EXPECT_EQ(column.word_3, 9u);
    ztp_image_item_record item{};
    ASSERT_EQ(ztp_struct_read(r.cursor, ztp_image_item_layout, &item), 0);
    EXPECT_EQ(item.word, 1u);
    // The wire order is one word, two fixed floats and six words, so values[1] is the third member
    // and words[5] the ninth.
    EXPECT_EQ(item.values[1], 1.5f);
    EXPECT_EQ(item.words[0], 2u);
    EXPECT_EQ(item.words[5], 7u);
}

TEST(Structs, AHeaderWordOtherThanTheLayoutsFails) {
    // Five members where four belong, though the first four would read.
    reading five(struct_head(9000, 5) + u32f(1) + u32f(2) + string_field("x") + u32f(4) + u32f(5));
    ztp_extension_record extension{};
    EXPECT_EQ(ztp_struct_read(five.cursor, ztp_extension_layout, &extension), -1);
    // A refused head leaves the cursor where it was, at 0.
    EXPECT_EQ(five.cursor.read_pos, 0u);
    // A point of floats where one of doubles belongs.
    reading floats(point3f(1, 2, 3));
    ztp_point3d point{};
    EXPECT_EQ(ztp_struct_read(floats.cursor, ztp_point3d_layout, &point), -1);
}

TEST(Structs, TextMembersOfListRecordsAreCut) {
    const std::string long_text(200, 'k');
    reading r(key_value(3, long_text));
    ztp_key_value_record record{};
    ASSERT_EQ(ztp_struct_read(r.cursor, ztp_key_value_layout, &record), 0);
    EXPECT_EQ(record.key, 3u);
    // Text that is too long does not fail the read. It is cut to one less than the array size,
    // which leaves room for the terminator.
    EXPECT_EQ(std::string(record.text), long_text.substr(0, ztp_key_value_text_bytes - 1));
}

TEST(Structs, WritersGiveTheBytesOfPointsPairsAndLists) {
    bytes memory(256, 0xEE);
    ztp_cursor cursor{};
    ztp_cursor_init(cursor, memory.data(), static_cast<uint32_t>(memory.size()));
    // Each double is scaled by 2^42, so 1 becomes 00 00 04 00 and four zero bytes. The struct head
    // packs the member count above the type: 00 03 1f 41 is 3 members of type 8001.
    ASSERT_EQ(ztp_struct_write(cursor, ztp_point3d_layout, ztp_point3d{1, 2, 3}), 0);
    ASSERT_EQ(ztp_struct_write(cursor, ztp_u32_pair_layout, ztp_u32_pair{7, 120}), 0);
    ASSERT_EQ(ztp_field_write_list_header(cursor, 0, 12345), 0);
    const bytes expected =
        hex("05 00 00 00 04 00 03 1f 41"
            " 04 00 00 00 08 00 00 04 00 00 00 00 00"
            " 04 00 00 00 08 00 00 08 00 00 00 00 00"
            " 04 00 00 00 08 00 00 0c 00 00 00 00 00"
            " 05 00 00 00 04 00 02 2a f8 02 00 00 00 04 00 00 00 07 02 00 00 00 04 00 00 00 78"
            " 05 00 00 00 04 00 01 01 00 02 00 00 00 04 00 00 30 39");
    // Comparing up to write_pos checks the length too: 48 bytes for the point, 27 for the pair and
    // 18 for the list head, 93 in all.
    EXPECT_EQ(bytes(memory.begin(), memory.begin() + cursor.write_pos), expected);
}

TEST(Structs, ListHeadersCountTheirItems) {
    uint32_t count = 99;
    uint32_t item_type = 0;
    // A list's member count includes its item type, so the number of items is the count minus 1. A
    // count of 0 must be refused, or the subtraction would wrap around to a huge number.
    reading empty_members(struct_head(256, 0) + u32f(1));
    EXPECT_EQ(ztp_field_read_list_header(empty_members.cursor, &count, &item_type), -1);
    reading none(list_head(0, 10000));
    ASSERT_EQ(ztp_field_read_list_header(none.cursor, &count, &item_type), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(item_type, 10000u);
    // 256 is the type of a list, so a struct of type 257 is refused even with a plausible count.
    reading other(struct_head(257, 2) + u32f(1));
    EXPECT_EQ(ztp_field_read_list_header(other.cursor, &count, &item_type), -1);
}

// Gives the head and the node's own four members, a name and three words. children_fields only
// raises the announced count; the caller has to append that many fields, or the node is
// incomplete.
bytes node(const std::string& name, uint32_t children_fields) {
    return struct_head(6000, 4 + children_fields) + string_field(name) + u32f(1) + u32f(2) + u32f(3);
}

TEST(Structs, ConfigurationNodesReadTheirValue) {
    struct value_case {
        bytes value;
        ztp_configuration_kind kind;
        int result;
    };
    // A node may carry one plain value or nested nodes. Nested nodes are accepted but give the
    // kind NONE, just like no value at all, while a u64 is not an accepted value and fails the
    // read.
    const value_case cases[] = {
        {{}, ZTP_CONFIGURATION_NONE, 0},
        {u32f(5), ZTP_CONFIGURATION_U32, 0},
        {s32f(-5), ZTP_CONFIGURATION_S32, 0},
        {fx42f(2.5), ZTP_CONFIGURATION_DOUBLE, 0},
        {string_field("on"), ZTP_CONFIGURATION_TEXT, 0},
        {u64f(5), ZTP_CONFIGURATION_NONE, -1},
        {node("nested", 0) + node("also", 0), ZTP_CONFIGURATION_NONE, 0},
    };
    for (const auto& c : cases) {
        // The count has to match what is appended: 0 for nothing, 2 for the pair of nested nodes,
        // 1 for a single value, including the refused u64.
        const uint32_t extra = c.value.empty() ? 0 : (c.kind == ZTP_CONFIGURATION_NONE && c.result == 0 ? 2 : 1);
        reading r(node("key", extra) + c.value + u32f(42));
        ztp_configuration read{};
        ASSERT_EQ(ztp_field_read_configuration(r.cursor, &read), c.result);
        if (c.result != 0) continue;
        EXPECT_STREQ(read.name, "key");
        EXPECT_EQ(read.words[2], 3u);
        EXPECT_EQ(read.value_kind, c.kind);
        uint32_t behind = 0;
        EXPECT_EQ(ztp_field_read_u32(r.cursor, &behind), 0); // the node was read completely
        EXPECT_EQ(behind, 42u);
    }
}

TEST(Structs, ConfigurationSubtreesAreSkippedWhole) {
    // Two nested nodes with nodes and other fields of their own, one of them a struct with a body.
    const bytes first = node("a", 2) + node("a1", 0) + (node("a2", 1) + u32f(9));
    // Inside a nested node a struct of another type is skipped along with its body. Directly below
    // the node being read it is an error, as the end of this test shows.
    const bytes second = node("b", 2) + (struct_head(77, 2) + u32f(1) + string_field("s")) + node("b1", 0);
    reading r(node("root", 2) + first + second + u32f(42));
    ztp_configuration read{};
    ASSERT_EQ(ztp_field_read_configuration(r.cursor, &read), 0);
    EXPECT_EQ(read.value_kind, ZTP_CONFIGURATION_NONE);
    uint32_t behind = 0;
    ASSERT_EQ(ztp_field_read_u32(r.cursor, &behind), 0);
    EXPECT_EQ(behind, 42u);

    // Deeper than recursion would survive.
    bytes deep;
    constexpr int depth = 50000;
    const bytes level = node("n", 1);
    // Appending in place avoids building a new buffer for each of the 50000 levels. Each level
    // announces one child, which is the next level, and the leaf closes them all.
    for (int i = 0; i < depth; ++i) deep.insert(deep.end(), level.begin(), level.end());
    deep = deep + node("leaf", 0) + u32f(7);
    reading d(deep);
    ASSERT_EQ(ztp_field_skip_configuration(d.cursor), 0);
    ASSERT_EQ(ztp_field_read_u32(d.cursor, &behind), 0);
    // Finding the 7 shows that the skip ended right behind the leaf, with all open levels
    // completed.
    EXPECT_EQ(behind, 7u);

    // A nested struct that is not a node, where nodes belong, fails.
    reading wrong(node("root", 1) + struct_head(77, 0));
    EXPECT_EQ(ztp_field_read_configuration(wrong.cursor, &read), -1);
}

} // namespace
