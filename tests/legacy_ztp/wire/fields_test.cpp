#include "legacy_ztp/wire/fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "legacy_ztp/wire/cursor.h"
#include "legacy_ztp/wire/message_writer.h"
#include "wire_bytes.h"

namespace {

// A cursor over a copy of `data`, ready to read it.
struct reading {
    explicit reading(bytes data) : memory(std::move(data)) {
        ztp_cursor_init_filled(cursor, memory.data(), static_cast<uint32_t>(memory.size()));
    }
    bytes memory;
    ztp_cursor cursor{};
};

// A cursor over `size` bytes to write into.
struct writing {
    explicit writing(std::size_t size = 256) : memory(size, 0xEE) {
        ztp_cursor_init(cursor, memory.data(), static_cast<uint32_t>(size));
    }
    bytes written() const { return bytes(memory.begin(), memory.begin() + cursor.write_pos); }
    bytes memory;
    ztp_cursor cursor{};
};

TEST(Cursor, FixedPointFormsMatchTheirBytes) {
    struct sample {
        double value;
        bytes fixed16; // empty where the form cannot hold the value
        bytes fixed42;
    };
    const sample samples[] = {
        {1.5, hex("00 01 80 00"), hex("00 00 06 00 00 00 00 00")},
        {-1.0, hex("ff ff 00 00"), hex("ff ff fc 00 00 00 00 00")},
        {1.0, hex("00 01 00 00"), hex("00 00 04 00 00 00 00 00")},
        {-0.5, hex("ff ff 80 00"), hex("ff ff fe 00 00 00 00 00")},
        {32767.0, hex("7f ff 00 00"), hex("01 ff fc 00 00 00 00 00")},
        {-32768.0, hex("80 00 00 00"), hex("fe 00 00 00 00 00 00 00")},
        {32768.0, {}, hex("02 00 00 00 00 00 00 00")},
        {2097151.0, {}, hex("7f ff fc 00 00 00 00 00")},
        {-2097152.0, {}, hex("80 00 00 00 00 00 00 00")},
        {2097152.0, {}, {}},
        {std::nan(""), {}, {}},
        {std::numeric_limits<double>::infinity(), {}, {}},
        {-std::numeric_limits<double>::infinity(), {}, {}},
    };
    for (const auto& s : samples) {
        writing w16;
        const int put16 = ztp_cursor_put_fixed16(w16.cursor, static_cast<float>(s.value));
        EXPECT_EQ(put16, s.fixed16.empty() ? -1 : 0) << s.value;
        EXPECT_EQ(w16.written(), s.fixed16) << s.value;
        writing w42;
        EXPECT_EQ(ztp_cursor_put_fixed42(w42.cursor, s.value), s.fixed42.empty() ? -1 : 0) << s.value;
        EXPECT_EQ(w42.written(), s.fixed42) << s.value;
        if (!s.fixed16.empty()) {
            reading r(s.fixed16);
            float back = 0;
            ASSERT_EQ(ztp_cursor_get_fixed16(r.cursor, &back), 0);
            EXPECT_EQ(back, static_cast<float>(s.value));
        }
        if (!s.fixed42.empty()) {
            reading r(s.fixed42);
            double back = 0;
            ASSERT_EQ(ztp_cursor_get_fixed42(r.cursor, &back), 0);
            EXPECT_EQ(back, s.value);
        }
    }
}

TEST(Cursor, FixedPointTruncatesTowardZero) {
    writing w;
    // 1/65536 * 1.75 lies between the first and second step above and below zero.
    ASSERT_EQ(ztp_cursor_put_fixed16(w.cursor, 1.75f / 65536.0f), 0);
    ASSERT_EQ(ztp_cursor_put_fixed16(w.cursor, -1.75f / 65536.0f), 0);
    EXPECT_EQ(w.written(), hex("00 00 00 01 ff ff ff ff"));
}

TEST(Cursor, OperationsThatDoNotFitChangeNothing) {
    uint8_t memory[6] = {};
    ztp_cursor cursor{};
    ztp_cursor_init(cursor, memory, sizeof memory);
    ASSERT_EQ(ztp_cursor_put_u32(cursor, 0x01020304), 0);
    const ztp_cursor before = cursor;
    EXPECT_EQ(ztp_cursor_put_u32(cursor, 5), -1);
    EXPECT_EQ(ztp_cursor_put_fixed42(cursor, 1.0), -1);
    EXPECT_EQ(std::memcmp(&before, &cursor, sizeof cursor), 0);
    uint64_t wide = 0;
    EXPECT_EQ(ztp_cursor_get_u64(cursor, &wide), -1);
    uint32_t word = 0;
    ASSERT_EQ(ztp_cursor_get_u32(cursor, &word), 0);
    EXPECT_EQ(word, 0x01020304u);
    EXPECT_EQ(cursor.readable, 0u);
    EXPECT_EQ(cursor.read_pos + cursor.readable, cursor.write_pos);
    EXPECT_EQ(cursor.write_pos + cursor.free, cursor.capacity);
}

TEST(Fields, FixedSizeFieldsReadTheirValue) {
    reading r(hex("02 00 00 00 04 00 00 00 07") + s32f(-2) + s64f(-3) + u64f(0xFFFFFFFFFFFFFFFF) + fx16f(2.5) +
              fx42f(-0.25) + struct_head(9000, 4));
    uint32_t u32 = 0;
    int32_t s32 = 0;
    int64_t s64 = 0;
    uint64_t u64 = 0;
    float f = 0;
    double d = 0;
    uint32_t word = 0;
    ASSERT_EQ(ztp_field_read_u32(r.cursor, &u32), 0);
    ASSERT_EQ(ztp_field_read_s32(r.cursor, &s32), 0);
    ASSERT_EQ(ztp_field_read_s64(r.cursor, &s64), 0);
    ASSERT_EQ(ztp_field_read_u64(r.cursor, &u64), 0);
    ASSERT_EQ(ztp_field_read_fixed_float(r.cursor, &f), 0);
    ASSERT_EQ(ztp_field_read_fixed_double(r.cursor, &d), 0);
    ASSERT_EQ(ztp_field_read_struct_header(r.cursor, &word), 0);
    EXPECT_EQ(u32, 7u);
    EXPECT_EQ(s32, -2);
    EXPECT_EQ(s64, -3);
    EXPECT_EQ(u64, 0xFFFFFFFFFFFFFFFFu);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(d, -0.25);
    EXPECT_EQ(word, 0x42328u);
    EXPECT_EQ(r.cursor.readable, 0u);
}

TEST(Fields, AnotherTypeIsReportedAndAWrongLengthIsNot) {
    uint32_t value = 0;
    {
        reading r(s32f(5));
        testing::internal::CaptureStdout();
        EXPECT_EQ(ztp_field_read_u32(r.cursor, &value), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "E: Expected field type 2, but got 1\n");
        EXPECT_EQ(r.cursor.read_pos, 0u);
    }
    {
        reading r(hex("01 00 00 00 04 00 00")); // another type, and cut short as well
        testing::internal::CaptureStdout();
        EXPECT_EQ(ztp_field_read_u32(r.cursor, &value), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "E: Expected field type 2, but got 1\n");
        EXPECT_EQ(r.cursor.read_pos, 0u);
    }
    {
        reading r(hex("02 00 00 00 08 00 00 00 07 00 00 00 00"));
        testing::internal::CaptureStdout();
        EXPECT_EQ(ztp_field_read_u32(r.cursor, &value), -1);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(r.cursor.read_pos, 0u);
    }
    {
        reading r(hex("02 00 00 00 04 00 00 07")); // value cut short
        EXPECT_EQ(ztp_field_read_u32(r.cursor, &value), -1);
        EXPECT_EQ(r.cursor.read_pos, 0u);
    }
}

TEST(Fields, StringsAreTerminatedInPlace) {
    reading r(hex("14 00 00 00 07 00 00 00 03 61 62 63") + u32f(9) + string_field(""));
    const char* abc = nullptr;
    ASSERT_EQ(ztp_field_read_string(r.cursor, &abc), 0);
    EXPECT_EQ(abc, reinterpret_cast<const char*>(r.memory.data() + 8)); // the count's last byte
    EXPECT_STREQ(abc, "abc");
    uint32_t next = 0;
    ASSERT_EQ(ztp_field_read_u32(r.cursor, &next), 0); // the field behind is untouched
    EXPECT_EQ(next, 9u);
    const char* empty = nullptr;
    ASSERT_EQ(ztp_field_read_string(r.cursor, &empty), 0);
    EXPECT_STREQ(empty, "");
}

TEST(Fields, CountsBeyondThePayloadFail) {
    const char* text = nullptr;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    reading s(hex("14 00 00 00 07 00 00 00 04 61 62 63"));
    EXPECT_EQ(ztp_field_read_string(s.cursor, &text), -1);
    reading b(hex("15 00 00 00 07 00 00 00 04 61 62 63"));
    EXPECT_EQ(ztp_field_read_blob(b.cursor, &data, &size), -1);
    reading good(blob_field(hex("01 02 03")));
    ASSERT_EQ(ztp_field_read_blob(good.cursor, &data, &size), 0);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(data, good.memory.data() + 9);
}

TEST(Fields, ArraysKeepWhatFitsOrRefuse) {
    std::vector<double> twelve;
    for (int i = 0; i < 12; ++i) twelve.push_back(i + 0.5);
    reading floats(float_array_field(twelve) + u32f(1));
    float kept[10] = {};
    uint32_t count = 0;
    ASSERT_EQ(ztp_field_read_fixed_float_array(floats.cursor, kept, &count), 0);
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(kept[9], 9.5f);
    uint32_t behind = 0;
    EXPECT_EQ(ztp_field_read_u32(floats.cursor, &behind), 0);

    std::vector<std::string> eleven(11, "x");
    const char* texts[10] = {};
    reading strict(string_array_field(eleven));
    EXPECT_EQ(ztp_field_read_string_array(strict.cursor, texts, &count), -1);
    EXPECT_EQ(count, 11u);
    EXPECT_EQ(texts[0], nullptr); // refused before any item was read

    eleven[10] = "last";
    reading head(string_array_field(eleven) + u32f(2));
    ASSERT_EQ(ztp_field_read_string_array_head(head.cursor, texts, &count), 0);
    EXPECT_EQ(count, 10u);
    EXPECT_STREQ(texts[9], "x");
    EXPECT_EQ(ztp_field_read_u32(head.cursor, &behind), 0);
    EXPECT_EQ(behind, 2u);
}

TEST(Fields, PeekNeedsNineBytesAndDoesNotMove) {
    reading short_field(hex("02 00 00 00 00 01 02 03"));
    ztp_field_info info{};
    EXPECT_EQ(ztp_field_peek(short_field.cursor, &info), -1);
    reading structure(struct_head(5001, 4));
    ASSERT_EQ(ztp_field_peek(structure.cursor, &info), 0);
    EXPECT_EQ(info.type, ZTP_FIELD_STRUCT);
    EXPECT_EQ(info.struct_id, 5001);
    EXPECT_EQ(info.field_count, 4);
    EXPECT_EQ(structure.cursor.read_pos, 0u);
}

TEST(Fields, SkipPassesOverNestedStructsOfAnyDepth) {
    // A struct nested three levels deep inside a struct body, then a field that must be next.
    const bytes nested =
        struct_head(1, 2) + u32f(1) + struct_head(2, 2) + string_field("a") + struct_head(3, 1) + blob_field(hex("01"));
    reading r(nested + u32f(77));
    ASSERT_EQ(ztp_field_skip(r.cursor), 0);
    uint32_t next = 0;
    ASSERT_EQ(ztp_field_read_u32(r.cursor, &next), 0);
    EXPECT_EQ(next, 77u);

    // Far deeper than any stack would take by recursion.
    bytes deep;
    constexpr int depth = 200000;
    const bytes level = struct_head(7, 1);
    for (int i = 0; i < depth; ++i) deep.insert(deep.end(), level.begin(), level.end());
    deep = deep + u32f(1);
    reading d(deep);
    ASSERT_EQ(ztp_field_skip(d.cursor), 0);
    EXPECT_EQ(d.cursor.readable, 0u);

    // A member count that runs past the end fails and leaves the cursor where it was.
    reading cut(struct_head(7, 3) + u32f(1));
    EXPECT_EQ(ztp_field_skip(cut.cursor), -1);
    EXPECT_EQ(cut.cursor.read_pos, 0u);
}

TEST(Fields, WritersProduceTheirBytes) {
    writing w;
    const uint32_t versions[] = {0x10000, 0x10001};
    ASSERT_EQ(ztp_field_write_u32(w.cursor, 7), 0);
    ASSERT_EQ(ztp_field_write_string(w.cursor, "abc"), 0);
    ASSERT_EQ(ztp_field_write_blob(w.cursor, nullptr, 0), 0);
    ASSERT_EQ(ztp_field_write_u32_array(w.cursor, versions), 0);
    ASSERT_EQ(ztp_field_write_fixed_float(w.cursor, 1.5f), 0);
    EXPECT_EQ(w.written(), hex("02 00 00 00 04 00 00 00 07"
                               " 14 00 00 00 07 00 00 00 03 61 62 63"
                               " 15 00 00 00 04 00 00 00 00"
                               " 17 00 00 00 0c 00 00 00 02 00 01 00 00 00 01 00 01"
                               " 03 00 00 00 04 00 01 80 00"));
}

TEST(Fields, WritersThatFailLeaveNothingBehind) {
    // Every room short of a whole field: no byte of a partial field may count as written.
    const bytes whole = hex("15 00 00 00 07 00 00 00 03 61 62 63");
    for (std::size_t room = 0; room < whole.size(); ++room) {
        writing w(room);
        EXPECT_EQ(ztp_field_write_blob(w.cursor, "abc", 3), -1) << room;
        EXPECT_EQ(w.cursor.write_pos, 0u) << room;
    }
    writing w;
    EXPECT_EQ(ztp_field_write_blob(w.cursor, nullptr, 5), -1);
    EXPECT_EQ(ztp_field_write_blob(w.cursor, "x", uint64_t{0xFFFFFFFF} - 3), -1); // length word overflows
    EXPECT_EQ(ztp_field_write_fixed_double(w.cursor, std::nan("")), -1);
    EXPECT_EQ(w.cursor.write_pos, 0u);
}

TEST(MessageWriter, LaysOutHeaderPrefixAndFields) {
    bytes buffer(64, 0xEE);
    ztp_message_writer writer{};
    ASSERT_EQ(ztp_writer_init(writer, buffer), 0);
    EXPECT_EQ(ztp_writer_payload_size(writer), 0u);
    ASSERT_EQ(ztp_field_write_u32(writer.payload_cursor, 7), 0);
    EXPECT_EQ(ztp_writer_payload_size(writer), 11u);
    ASSERT_EQ(ztp_writer_write_header(writer, {'Q', 1, 0, 1230, 0, 11}), 0);
    EXPECT_EQ(ztp_writer_write_header(writer, {'Q', 1, 0, 1230, 0, 11}), -1);
    EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + 35),
              hex("00 00 00 51 00 00 00 01 00 00 00 00 00 00 04 ce 00 00 00 00 00 00 00 0b 00 00"
                  " 02 00 00 00 04 00 00 00 07"));
}

TEST(MessageWriter, AcceptsOnlyAHeaderOrRoomForFields) {
    struct size_case {
        std::size_t size;
        int result;
    };
    for (const auto& c : {size_case{23, -1}, size_case{24, 0}, size_case{25, -1}, size_case{26, 0}}) {
        bytes buffer(c.size, 0xEE);
        ztp_message_writer writer{};
        EXPECT_EQ(ztp_writer_init(writer, buffer), c.result) << c.size;
        if (c.result == 0) {
            EXPECT_EQ(ztp_field_write_u32(writer.payload_cursor, 1), -1) << c.size;
        }
    }
}

} // namespace
