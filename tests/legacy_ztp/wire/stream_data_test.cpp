/*
 * Feeds stream frames to the parser and checks the column tree that comes out, the refusals, and
 * the memory taken on the way. The tests compose a record from columns, wrap it in a frame with
 * the stream's opcode, parse it through the fixture and then look at the message the fixture
 * holds. The opcode decides which column ids are known and what field type each must have. The
 * last test needs no parser: it checks the conversions between stream types, opcodes and
 * enumerated types.
 */
#include <gtest/gtest.h>

#include "parsed.h"

namespace {

// Both accessors go straight to the first parameter, so a test must first assert that the parse
// succeeded; after a refusal message.params is null.
struct StreamData : testing::Test, parser_fixture {
    const ztp_column_tree& tree() const { return message.params[0].value.columns; }
    // The index is the column's position in the record, not its id. In the full gaze record, for
    // instance, value(19) is column 15.
    const ztp_param& value(int i) const { return tree().columns[i].value; }
};

// Every column the gaze stream defines, and some it does not.
bytes full_gaze() {
    std::vector<bytes> columns = {column(1, s64f(-123456789))};
    // The eye value is an id offset: 0 gives columns 2 to 7 and 6 gives columns 8 to 13.
    for (uint32_t eye : {0u, 6u}) {
        columns.push_back(column(2 + eye, point3d(1, 2, 3)));
        columns.push_back(column(3 + eye, point3d(0.25, 0.5, 0.75)));
        columns.push_back(column(4 + eye, point3d(-1, -2, -3)));
        columns.push_back(column(5 + eye, point2d(0.125, 0.875)));
        columns.push_back(column(6 + eye, fx16f(3.5)));
        columns.push_back(column(7 + eye, u32f(eye)));
    }
    // These ids are delivered as u32 values, while those of the next line are kept in the tree
    // without a value. Being grouped this way they are out of numeric order, and the indexes used
    // in the test below depend on that order.
    for (uint32_t id : {14u, 17u, 20u, 21u, 22u, 27u}) columns.push_back(column(id, u32f(id)));
    for (uint32_t id : {15u, 16u, 18u, 19u, 25u, 26u}) columns.push_back(column(id, u32f(99)));
    columns.push_back(column(23, point3d(4, 5, 6)));
    columns.push_back(column(24, point3d(7, 8, 9)));
    columns.push_back(column(28, point2d(1, 2)));
    return stream_record(columns);
}

TEST_F(StreamData, AFullGazeRecordParses) {
    const bytes payload = full_gaze();
    ASSERT_EQ(parse_keep(frame('S', 0, 1280, payload)), ZTP_PARSE_OK);
    EXPECT_EQ(message.kind, ZTP_KIND_STREAM);
    EXPECT_EQ(message.data_id, TRACKER_STREAM_GAZE);
    ASSERT_EQ(message.param_count, 1);
    EXPECT_EQ(message.params[0].value_type, ZTP_VALUE_COLUMN_TREE);
    // One time stamp, two eyes with 6 columns each, 6 + 6 single words and 3 points make 28.
    // Columns without a delivered value count too.
    ASSERT_EQ(tree().count, 28);
    EXPECT_EQ(value(0).value.s64, -123456789);
    EXPECT_EQ(value(1).value_type, ZTP_VALUE_POINT3);
    // Coordinates are sent as fixed doubles but delivered as floats. The test values are exact
    // binary fractions, so they can be compared for equality.
    EXPECT_EQ(value(2).value.point3[2], 0.75f);
    EXPECT_EQ(value(4).value_type, ZTP_VALUE_POINT2);
    EXPECT_EQ(value(4).value.point2[1], 0.875f);
    EXPECT_EQ(value(5).value.f32, 3.5f);
    EXPECT_EQ(value(12).value_type, ZTP_VALUE_U32);
    // Index 18 is the last of the delivered words: 13 columns come before that group, and 27 is
    // its sixth id.
    EXPECT_EQ(tree().columns[18].column_id, 27u);
    EXPECT_EQ(tree().columns[19].column_id, 15u);
    EXPECT_EQ(value(19).value_type, ZTP_VALUE_NONE); // 15 is not delivered
    EXPECT_EQ(value(27).value.point2[0], 1.0f);
    // Only the payload itself, above the inline size, took memory; parsing took none.
    ASSERT_GT(payload.size() + 2, ztp_inline_payload_bytes);
    EXPECT_EQ(allocator.requests(), 1u);
}

TEST_F(StreamData, AnOrdinaryGazeRecordTakesNoMemory) {
    // Both eyes' origin, position, 2-D point, pupil and validity, the time stamp, sync word and the rest.
    std::vector<bytes> columns = {column(1, s64f(1))};
    for (uint32_t eye : {0u, 6u}) {
        columns.push_back(column(2 + eye, point3d(1, 2, 3)));
        columns.push_back(column(3 + eye, point3d(1, 2, 3)));
        columns.push_back(column(5 + eye, point2d(1, 2)));
        columns.push_back(column(6 + eye, fx16f(3)));
        columns.push_back(column(7 + eye, u32f(0)));
    }
    // With 1 time stamp and 2 * 5 eye columns before them, these 11 bring the record to 22
    // columns.
    for (uint32_t id : {14u, 17u, 20u, 21u, 22u, 27u, 15u, 16u, 18u, 19u, 25u}) columns.push_back(column(id, u32f(id)));
    ASSERT_EQ(columns.size(), 22u);
    const bytes payload = stream_record(columns);
    ASSERT_LE(payload.size() + 2, ztp_inline_payload_bytes);
    // Parsing several times shows that storage is reused between messages, since the request count
    // must still be 0 after the third.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(parse(frame('S', 0, 1280, payload)), ZTP_PARSE_OK);
        EXPECT_EQ(message.params[0].value.columns.count, 22);
    }
    EXPECT_EQ(allocator.requests(), 0u);
}

TEST_F(StreamData, ColumnsUpToTheLimitParseAndMoreAreRefused) {
    auto columns = [](uint32_t n) {
        std::vector<bytes> c;
        // All columns share id 7, so this also shows that duplicates are kept as separate entries
        // and not merged. The value is the position, which lets the check below recognise the last
        // one.
        for (uint32_t i = 0; i < n; ++i) c.push_back(column(7, u32f(i)));
        return frame('S', 0, 1280, stream_record(c));
    };
    ASSERT_EQ(parse_keep(columns(ztp_stream_columns_max)), ZTP_PARSE_OK);
    EXPECT_EQ(tree().count, static_cast<int32_t>(ztp_stream_columns_max));
    // Index 63 exists only while the limit is at least 64, so lowering ztp_stream_columns_max
    // means changing this line as well.
    EXPECT_EQ(value(63).value.u32, 63u);
    // One column too many fails the whole message with NO_ROOM; the tree is not cut to the limit,
    // and no parameters are left behind.
    EXPECT_EQ(parse(columns(ztp_stream_columns_max + 1)), ZTP_PARSE_NO_ROOM);
    EXPECT_EQ(message.params, nullptr);
}

TEST_F(StreamData, StreamsDecodeByTheirOwnColumns) {
    struct stream_case {
        uint32_t opcode;
        tracker_stream_type type;
        bytes record;
        std::vector<ztp_value_type> types;
    };
    // The same id means different things in different streams: column 7 is a u32 for 1280 and a
    // blob for 1286. A column the stream does not deliver gives ZTP_VALUE_NONE but keeps its
    // place. Points of floats and of doubles are not told apart by the value type alone, an empty
    // blob is still a blob, and a record without columns is valid.
    const stream_case cases[] = {
        {1280,
         TRACKER_STREAM_GAZE,
         stream_record({column(1, s64f(5)), column(7, u32f(1)), column(15, u32f(2))}),
         {ZTP_VALUE_S64, ZTP_VALUE_U32, ZTP_VALUE_NONE}},
        {1282,
         TRACKER_STREAM_CLEAN_IR,
         stream_record({column(6, string_field("anything")), column(5, blob_field({}))}),
         {ZTP_VALUE_S32, ZTP_VALUE_BLOB}},
        {1284,
         TRACKER_STREAM_PRESENCE,
         stream_record({column(2, s32f(-1)), column(3, u32f(1))}),
         {ZTP_VALUE_S32, ZTP_VALUE_NONE}},
        {1285,
         TRACKER_STREAM_WEARABLE,
         stream_record({column(2, point3f(1, 2, 3)), column(16, point2d(1, 2)), column(6, fx16f(1))}),
         {ZTP_VALUE_POINT3, ZTP_VALUE_POINT2, ZTP_VALUE_FLOAT}},
        {1286,
         TRACKER_STREAM_DIAGNOSTICS_IMAGE,
         stream_record({column(6, u32f(1)), column(7, blob_field(hex("01")))}),
         {ZTP_VALUE_U32, ZTP_VALUE_BLOB}},
        {1287, TRACKER_STREAM_DIGITAL_SYNCPORT, stream_record({column(2, u32f(0xFFFFFFFF))}), {ZTP_VALUE_U32}},
        {6000,
         TRACKER_STREAM_CUSTOM,
         stream_record({column(2, u32f(1)), column(1, blob_field(hex("0a 0b")))}),
         {ZTP_VALUE_NONE, ZTP_VALUE_BLOB}},
        {1281, TRACKER_STREAM_IMAGE, stream_record({}), {}},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(parse_keep(frame('S', 0, c.opcode, c.record)), ZTP_PARSE_OK) << c.opcode;
        EXPECT_EQ(message.data_id, c.type);
        ASSERT_EQ(tree().count, static_cast<int32_t>(c.types.size())) << c.opcode;
        for (std::size_t i = 0; i < c.types.size(); ++i) EXPECT_EQ(value(int(i)).value_type, c.types[i]) << c.opcode;
    }
    // This and the lookup of cases[6] depend on the order of the table above, so new rows belong
    // at its end.
    ASSERT_EQ(parse_keep(frame('S', 0, 1282, cases[1].record)), ZTP_PARSE_OK);
    // Column 6 of this stream is text on the wire but is delivered as a number, here 1 for
    // "anything".
    EXPECT_EQ(value(0).value.s32, 1);
    ASSERT_EQ(parse_keep(frame('S', 0, 6000, cases[6].record)), ZTP_PARSE_OK);
    EXPECT_EQ(value(1).value.blob.size, 2u);
    EXPECT_EQ(value(1).value.blob.data[1], 0x0b);
}

TEST_F(StreamData, MalformedOrUndecodedRecordsAreRefused) {
    // Opcodes 1283 and 1290 have a stream type of their own, as the numbering test shows, yet
    // their records are refused like those of 1279 and 6001. Column 99 is unknown and would be
    // skipped, but its struct announces two members and holds one, so the skip runs out of data.
    const bytes cases[] = {
        frame('S', 0, 1280, stream_record({column(2, point3f(1, 2, 3))})), // a gaze point must be of doubles
        frame('S', 0, 1280, stream_record({column(7, s32f(1))})),
        frame('S', 0, 1280, struct_head(3000, 2) + column(1, s64f(1))), // a column missing
        frame('S', 0, 1280, struct_head(3001, 2) + u32f(1) + s64f(1)),  // no record header
        frame('S', 0, 1290, stream_record({})),
        frame('S', 0, 1283, stream_record({})),
        frame('S', 0, 1279, stream_record({})),
        frame('S', 0, 6001, stream_record({})),
        frame('S', 0, 1280, stream_record({column(99, struct_head(1, 2) + u32f(1))})), // a skip past the end
    };
    for (const auto& c : cases) {
        // Output printed during the parse is captured and dropped, so the test does not depend on
        // its wording.
        testing::internal::CaptureStdout();
        EXPECT_EQ(parse(c), ZTP_PARSE_MALFORMED);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(message.param_count, 0);
        EXPECT_EQ(message.params, nullptr);
    }
}

TEST_F(StreamData, ImageCollectionListsFollowTheColumns) {
    // Each item has nine members: the position as its first word, two fixed floats and six further
    // words. items(3) therefore ends with an item whose word is 2 and whose words[5] is 6.
    auto items = [](uint32_t n) {
        bytes list = list_head(n, 13000);
        for (uint32_t i = 0; i < n; ++i) {
            list = list + struct_head(13000, 9) + u32f(i) + fx16f(0.5) + fx16f(1.5) + u32f(1) + u32f(2) + u32f(3) +
                   u32f(4) + u32f(5) + u32f(6);
        }
        return list;
    };
    const bytes entries = list_head(2, 12000) + struct_head(12000, 4) + u32f(1) + u32f(2) + u32f(3) + fx16f(4) +
                          struct_head(12000, 4) + u32f(5) + u32f(6) + u32f(7) + fx16f(8);
    ASSERT_EQ(
        parse_keep(frame('S', 0, 1288,
                         stream_record({column(8, items(3)), column(14, entries), column(15, blob_field(hex("ff")))}))),
        ZTP_PARSE_OK);
    EXPECT_EQ(message.data_id, TRACKER_STREAM_IMAGE_COLLECTION);
    ASSERT_EQ(value(0).value_type, ZTP_VALUE_IMAGE_ITEM_LIST);
    ASSERT_EQ(value(0).value.image_items.count, 3u);
    EXPECT_EQ(value(0).value.image_items.items[2].word, 2u);
    EXPECT_EQ(value(0).value.image_items.items[2].words[5], 6u);
    ASSERT_EQ(value(1).value.image_entries.count, 2u);
    EXPECT_EQ(value(1).value.image_entries.items[1].value, 8.0f);

    // The lists' room is what stays behind the columns: a list too long for it is refused.
    const std::size_t room = ztp_parse_buffer_bytes - sizeof(ztp_param) - sizeof(ztp_column);
    // Division rounds down to the number of items that fit, so adding 1 gives the smallest count
    // that does not.
    const auto too_many = static_cast<uint32_t>(room / sizeof(ztp_image_item_record) + 1);
    ASSERT_LT(too_many, 4095u);
    EXPECT_EQ(parse(frame('S', 0, 1288, stream_record({column(8, items(too_many))}))), ZTP_PARSE_NO_ROOM);
}

TEST_F(StreamData, StreamNumberingsConvert) {
    struct numbering {
        tracker_stream_type type;
        uint32_t opcode;
        tracker_enumerated_stream_type enumerated;
    };
    const numbering table[] = {
        {TRACKER_STREAM_NONE, 0, TRACKER_ENUMERATED_STREAM_NONE},
        {TRACKER_STREAM_GAZE, 1280, TRACKER_ENUMERATED_STREAM_GAZE},
        {TRACKER_STREAM_OPCODE_1283, 1283, TRACKER_ENUMERATED_STREAM_OPCODE_1283},
        {TRACKER_STREAM_PRESENCE, 1284, TRACKER_ENUMERATED_STREAM_PRESENCE},
        {TRACKER_STREAM_OPCODE_1290, 1290, TRACKER_ENUMERATED_STREAM_OPCODE_1290},
        {TRACKER_STREAM_CUSTOM, 6000, TRACKER_ENUMERATED_STREAM_CUSTOM},
        {TRACKER_STREAM_DIGITAL_SYNCPORT, 1287, TRACKER_ENUMERATED_STREAM_DIGITAL_SYNCPORT},
        {TRACKER_STREAM_IMAGE_COLLECTION, 1288, TRACKER_ENUMERATED_STREAM_IMAGE_COLLECTION},
    };
    for (const auto& n : table) {
        EXPECT_EQ(ztp_stream_type_to_opcode(n.type), n.opcode);
        EXPECT_EQ(ztp_stream_type_from_opcode(n.opcode), n.type);
        EXPECT_EQ(ztp_stream_type_to_enumerated(n.type), n.enumerated);
    }
    EXPECT_EQ(ztp_stream_type_to_opcode(static_cast<tracker_stream_type>(12)), 0u);
    // An unknown type does not become NONE in this direction: 40 maps to the enumerated value for
    // 1283. In the other direction unknown numbers do give NONE, so an unknown type does not
    // survive the way there and back.
    EXPECT_EQ(ztp_stream_type_to_enumerated(static_cast<tracker_stream_type>(40)),
              TRACKER_ENUMERATED_STREAM_OPCODE_1283);
    EXPECT_EQ(ztp_stream_type_from_enumerated(TRACKER_ENUMERATED_STREAM_PRESENCE), TRACKER_STREAM_PRESENCE);
    EXPECT_EQ(ztp_stream_type_from_enumerated(TRACKER_ENUMERATED_STREAM_DIGITAL_SYNCPORT),
              TRACKER_STREAM_DIGITAL_SYNCPORT);
    for (uint32_t none : {0u, 10u, 12u, 13u}) {
        EXPECT_EQ(ztp_stream_type_from_enumerated(static_cast<tracker_enumerated_stream_type>(none)),
                  TRACKER_STREAM_NONE)
            << none;
    }
}

} // namespace
