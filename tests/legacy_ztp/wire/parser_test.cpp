#include <gtest/gtest.h>

#include <string>

#include "legacy_ztp/wire/key_values.h"
#include "legacy_ztp/wire/response_schema.h"
#include "parsed.h"

namespace {

struct Parser : testing::Test, parser_fixture {
    const ztp_param& param(int i) const { return message.params[i]; }
};

TEST_F(Parser, ResponsesDecodeByTheirSchemaRow) {
    ASSERT_EQ(
        parse_keep(frame('R', 3, 2110, u32f(1) + fx16f(0.5) + fx16f(-45) + point3d(1, 2, 3) + point3d(-1, 0, 0.5))),
        ZTP_PARSE_OK);
    EXPECT_EQ(message.kind, ZTP_KIND_RESPONSE);
    EXPECT_EQ(message.transaction_id, 3u);
    ASSERT_EQ(message.param_count, 5);
    EXPECT_EQ(param(0).value_type, ZTP_VALUE_U32);
    EXPECT_EQ(param(0).value.u32, 1u);
    EXPECT_EQ(param(2).value.f32, -45.0f);
    EXPECT_EQ(param(3).value_type, ZTP_VALUE_POINT3);
    EXPECT_EQ(param(3).value.point3[2], 3.0f);
    EXPECT_EQ(param(4).value.point3[2], 0.5f);

    ASSERT_EQ(parse_keep(frame('R', 4, 1900, u32f(10) + u32f(20) + blob_field(hex("aa bb")))), ZTP_PARSE_OK);
    ASSERT_EQ(message.param_count, 3);
    EXPECT_EQ(param(2).value.blob.size, 2u);
    EXPECT_EQ(param(2).value.blob.data[1], 0xbb);

    ASSERT_EQ(parse_keep(frame('R', 5, 1420,
                               string_field("a") + string_field("bb") + string_field("") + string_field("dddd"))),
              ZTP_PARSE_OK);
    EXPECT_STREQ(param(1).value.string, "bb");
    EXPECT_STREQ(param(2).value.string, "");
}

TEST_F(Parser, ResponsesWithoutARowCarryNoParameters) {
    EXPECT_EQ(parse(frame('R', 1, 1710, {})), ZTP_PARSE_OK);
    EXPECT_EQ(message.param_count, 0);
    EXPECT_EQ(parse(frame('R', 1, 1440, u32f(5))), ZTP_PARSE_OK); // trailing fields of a setter are not read
}

TEST_F(Parser, PayloadsThatDoNotMatchTheirRowAreMalformed) {
    const bytes cases[] = {
        frame('R', 1, 1090, struct_head(256, 1) + u32f(8000)), // refused whatever it holds
        frame('R', 1, 1000, s32f(1)),                          // wrong type
        frame('R', 1, 1600, u32f(1) + u32f(2)),                // missing parameter
        frame('R', 1, 1430, point3d(1, 2, 3) + fx16f(1) + point3d(1, 2, 3)),
        frame('Q', 1, 1000, u32f(1)),
        frame('L', 1, 1000, u32f(1)),
        frame('X', 1, 1000, u32f(1)),
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStdout();
        EXPECT_EQ(parse(c), ZTP_PARSE_MALFORMED);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(message.param_count, 0);
        EXPECT_EQ(message.params, nullptr);
    }
}

TEST_F(Parser, ATrackerStatusIsMappedWithoutReadingThePayload) {
    struct status_case {
        uint32_t status;
        ztp_parse_result result;
    };
    const status_case cases[] = {
        {0x20000402, ZTP_PARSE_STATUS_0402}, {0x20000407, ZTP_PARSE_STATUS_0502},
        {0x2000040A, ZTP_PARSE_STATUS_040A}, {0x20000500, ZTP_PARSE_STATUS_0500},
        {0x20000509, ZTP_PARSE_STATUS_0509}, {0x20000510, ZTP_PARSE_STATUS_0510},
        {0x20000512, ZTP_PARSE_STATUS_0502}, {0x20000516, ZTP_PARSE_STATUS_0516},
        {0x2000050A, ZTP_PARSE_MALFORMED},   {1, ZTP_PARSE_MALFORMED},
    };
    for (const auto& c : cases) {
        lines.clear();
        // The payload would not even parse.
        EXPECT_EQ(parse(frame('R', 8, 1000, hex("ff ff ff"), c.status)), c.result) << std::hex << c.status;
        EXPECT_EQ(message.transaction_id, 8u);
        ASSERT_EQ(lines.size(), 1u);
    }
    lines.clear();
    parse(frame('R', 8, 1000, {}, 0x20000509));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 2), "0 ");
    EXPECT_NE(lines[0].find("("), std::string::npos);
    EXPECT_NE(lines[0].find("): error \"ZTP protocol error\" (20000509) in function \"parse_message\""),
              std::string::npos)
        << lines[0];
    EXPECT_EQ(lines[0].find('/'), std::string::npos); // the file's base name only
}

TEST_F(Parser, NotificationsGetTheirIdAndSchemaParameters) {
    struct notification_case {
        uint32_t opcode;
        bytes payload;
        ztp_notification_id id;
        int32_t params;
    };
    const notification_case cases[] = {
        {1271, {}, ZTP_NOTIFICATION_EXCLUSIVE_MODE_ON, 0},
        {1450, point3d(1, 2, 3) + point3d(4, 5, 6) + point3d(7, 8, 9), ZTP_NOTIFICATION_DISPLAY_AREA, 3},
        {1240, {}, ZTP_NOTIFICATION_OPCODE_1240, 0},
        {1680, struct_head(11000, 2) + u32f(30) + u32f(60), ZTP_NOTIFICATION_FREQUENCIES, 1},
        {3200, string_field("fault"), ZTP_NOTIFICATION_FAULT, 1},
        {4242, u32f(1), ZTP_NOTIFICATION_NONE, 0},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(parse_keep(frame('N', 0, c.opcode, c.payload)), ZTP_PARSE_OK) << c.opcode;
        EXPECT_EQ(message.kind, ZTP_KIND_NOTIFICATION);
        EXPECT_EQ(message.notification_id, c.id) << c.opcode;
        EXPECT_EQ(message.param_count, c.params) << c.opcode;
    }
    ASSERT_EQ(parse_keep(frame('N', 0, 1450, point3d(1, 2, 3) + point3d(4, 5, 6) + point3d(7, 8, 9))), ZTP_PARSE_OK);
    EXPECT_EQ(param(2).value.point3[0], 7.0f);
}

TEST_F(Parser, ANotificationThatDoesNotParseIsLoggedAndCarriesNothing) {
    // A display area with its second corner a float: nothing of it may reach a receiver.
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse(frame('N', 0, 1450, point3d(1, 2, 3) + fx16f(1) + point3d(7, 8, 9))), ZTP_PARSE_MALFORMED);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(message.notification_id, ZTP_NOTIFICATION_DISPLAY_AREA);
    EXPECT_EQ(message.param_count, 0);
    EXPECT_EQ(message.params, nullptr);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("ZTP malformed notification\" (000005aa)"), std::string::npos) << lines[0];
    // A truncated one likewise.
    EXPECT_EQ(parse(frame('N', 0, 3110, {})), ZTP_PARSE_MALFORMED);
}

TEST_F(Parser, ListsFillThePartOfTheBufferResponsesHave) {
    auto stream_types = [](uint32_t n) {
        bytes payload = list_head(n, 5001);
        for (uint32_t i = 0; i < n; ++i) {
            payload = payload + struct_head(5001, 4) + u32f(i % 2 == 0 ? 1284 : 4000) + string_field("t") +
                      string_field("u") + u32f(i);
        }
        return frame('R', 1, 1200, payload);
    };
    ASSERT_EQ(parse_keep(stream_types(75)), ZTP_PARSE_OK);
    const auto& types = param(0).value.stream_types;
    ASSERT_EQ(types.count, 75u);
    EXPECT_EQ(types.items[0].stream_type, TRACKER_STREAM_PRESENCE); // the data opcode became its stream
    EXPECT_EQ(types.items[1].stream_type, TRACKER_STREAM_NONE);
    EXPECT_EQ(types.items[74].word, 74u);
    EXPECT_EQ(parse(stream_types(76)), ZTP_PARSE_NO_ROOM);

    auto key_values = [](uint32_t n) {
        bytes payload;
        for (uint32_t i = 0; i < n; ++i) payload = payload + key_value(i, "v");
        return frame('R', 1, 1330, payload);
    };
    ASSERT_EQ(parse(key_values(81)), ZTP_PARSE_OK);
    EXPECT_EQ(parse(key_values(82)), ZTP_PARSE_NO_ROOM);
}

TEST_F(Parser, KeyValueListsEndAtTheFirstRecordThatDoesNotRead) {
    testing::internal::CaptureStdout(); // the trailing u32 is reported as a field where a struct belongs
    ASSERT_EQ(parse_keep(frame('R', 1, 1490, key_value(1, "true") + key_value(7, "0x1F") + u32f(3))), ZTP_PARSE_OK);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "E: Expected field type 5, but got 2\n");
    std::vector<std::pair<uint32_t, std::string>> seen;
    EXPECT_EQ(ztp_for_each_key_value(param(0),
                                     [&](const ztp_key_value_record& r) {
                                         seen.emplace_back(r.key, r.text);
                                         return true;
                                     }),
              0);
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, std::string>>{{1, "true"}, {7, "0x1F"}}));
    EXPECT_EQ(ztp_for_each_key_value(param(0), [](const ztp_key_value_record&) { return false; }), 1);

    ASSERT_EQ(parse_keep(frame('R', 1, 1350, list_head(2, 10000) + key_value(3, "true") + key_value(4, "TRUE"))),
              ZTP_PARSE_OK);
    EXPECT_EQ(param(0).value_type, ZTP_VALUE_COUNTED_KEY_VALUE_LIST);
    EXPECT_EQ(ztp_parse_flag(param(0).value.key_values.items[0].text), ZTP_FLAG_TRUE);
    EXPECT_EQ(ztp_parse_flag(param(0).value.key_values.items[1].text), ZTP_FLAG_NOT_A_FLAG);
    EXPECT_EQ(ztp_parse_flag("false"), ZTP_FLAG_FALSE);
    EXPECT_EQ(ztp_parse_flag("true "), ZTP_FLAG_NOT_A_FLAG);
    ztp_param not_a_list{};
    not_a_list.value_type = ZTP_VALUE_U32;
    EXPECT_EQ(ztp_for_each_key_value(not_a_list, [](const ztp_key_value_record&) { return true; }), -1);
}

TEST_F(Parser, ArraysKeepTheirFirstTen) {
    std::vector<double> frequencies;
    for (int i = 1; i <= 12; ++i) frequencies.push_back(30.0 * i);
    ASSERT_EQ(parse_keep(frame('R', 1, 1630, float_array_field(frequencies))), ZTP_PARSE_OK);
    ASSERT_EQ(param(0).value.float_array.count, 10u);
    EXPECT_EQ(param(0).value.float_array.items[9], 300.0f);

    std::vector<std::string> faces;
    for (int i = 0; i < 12; ++i) faces.push_back("face" + std::to_string(i));
    ASSERT_EQ(parse_keep(frame('R', 1, 3320, string_array_field(faces))), ZTP_PARSE_OK);
    ASSERT_EQ(param(0).value.string_array.count, 10u);
    EXPECT_STREQ(param(0).value.string_array.items[9], "face9");
}

TEST_F(Parser, ConfigurationValuesFillTheirAreaAndZeroTheRest) {
    auto configuration = [](const bytes& value) {
        return frame('R', 1, 1310, struct_head(6000, 5) + string_field("key") + u32f(0) + u32f(0) + u32f(0) + value);
    };
    ASSERT_EQ(parse_keep(configuration(u32f(0x01020304))), ZTP_PARSE_OK);
    const unsigned char* area = param(0).value.configuration;
    uint32_t number = 0;
    std::memcpy(&number, area, sizeof number);
    EXPECT_EQ(number, 0x01020304u);
    for (std::size_t i = 4; i < ztp_value_bytes; ++i) ASSERT_EQ(area[i], 0) << i;

    const std::string long_text(600, 'c');
    ASSERT_EQ(parse_keep(configuration(string_field(long_text))), ZTP_PARSE_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(param(0).value.configuration)), long_text.substr(0, 511));

    const bytes no_value = frame('R', 1, 1310, struct_head(6000, 4) + string_field("k") + u32f(0) + u32f(0) + u32f(0));
    testing::internal::CaptureStdout();
    EXPECT_EQ(parse(no_value), ZTP_PARSE_MALFORMED);
    testing::internal::GetCapturedStdout();
}

TEST_F(Parser, TheLogHookDeliversOnlyLinesThatFit) {
    ztp_log({&on_log, static_cast<parser_fixture*>(this)}, 4, "%s", std::string(255, 'x').c_str());
    ztp_log({&on_log, static_cast<parser_fixture*>(this)}, 4, "%s", std::string(256, 'x').c_str());
    ztp_log({&on_log, static_cast<parser_fixture*>(this)}, 4, "%s", "");
    ztp_log({nullptr, nullptr}, 4, "%s", "nobody hears this");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "4 " + std::string(255, 'x'));
}

TEST_F(Parser, TheReaderRefusesFeedsWhileInputIsAttached) {
    const bytes two = frame('R', 1, 1000, u32f(1)) + frame('R', 2, 1000, u32f(2));
    ASSERT_EQ(ztp_message_reader_feed(*reader, two), ZTP_PARSE_OK);
    EXPECT_EQ(ztp_message_reader_feed(*reader, two), ZTP_PARSE_MALFORMED);
    EXPECT_EQ(ztp_message_reader_feed(*reader, {}), ZTP_PARSE_MALFORMED);
    ASSERT_EQ(ztp_message_reader_next(*reader, &message), ZTP_PARSE_OK);
    ASSERT_EQ(ztp_message_reader_next(*reader, &message), ZTP_PARSE_OK);
    EXPECT_EQ(message.transaction_id, 2u);
    EXPECT_EQ(ztp_message_reader_next(*reader, &message), ZTP_PARSE_INCOMPLETE);
    EXPECT_EQ(ztp_message_reader_feed(*reader, two), ZTP_PARSE_OK);
}

TEST_F(Parser, RefusedFramesKeepTheirHeaderFacts) {
    // An oversized response still names its request, so that a waiter need not wait for its deadline.
    bytes huge = frame('R', 12, 1100, {});
    huge[20] = 0x7F;
    ASSERT_EQ(ztp_message_reader_feed(*reader, huge), ZTP_PARSE_OK);
    EXPECT_EQ(ztp_message_reader_next(*reader, &message), ZTP_PARSE_INCOMPLETE); // skipping needs the bytes
    ztp_message_reader_release(*reader);
    allocator.fail_at(1);
    EXPECT_EQ(parse(frame('R', 13, 1100, blob_field(bytes(3000, 1)))), ZTP_PARSE_MALFORMED);
    EXPECT_EQ(message.transaction_id, 13u);
    EXPECT_EQ(message.kind, ZTP_KIND_RESPONSE);
    EXPECT_EQ(allocator.live_blocks(), 0);
}

TEST_F(Parser, MessagesCutAtEveryByteParseTheSame) {
    const bytes stream = frame('R', 1, 1700, string_field("tracker")) +
                         frame('S', 0, 1284, stream_record({column(1, s64f(9)), column(2, s32f(2))})) +
                         frame('N', 0, 1640, fx16f(120)) + frame('R', 2, 1100, blob_field(bytes(2000, 0x44)));
    auto collect = [&](std::size_t cut) {
        std::vector<std::string> seen;
        const std::size_t parts[][2] = {{0, cut}, {cut, stream.size() - cut}};
        for (const auto& part : parts) {
            if (part[1] == 0) continue;
            EXPECT_EQ(ztp_message_reader_feed(*reader, {stream.data() + part[0], part[1]}), ZTP_PARSE_OK);
            for (;;) {
                const ztp_parse_result result = ztp_message_reader_next(*reader, &message);
                if (result == ZTP_PARSE_INCOMPLETE) break;
                std::string line = std::to_string(result) + " " + std::to_string(message.kind) + " " +
                                   std::to_string(message.transaction_id) + " " + std::to_string(message.param_count);
                if (message.param_count == 1 && message.params[0].value_type == ZTP_VALUE_STRING) {
                    line += std::string(" ") + message.params[0].value.string;
                }
                if (message.param_count == 1 && message.params[0].value_type == ZTP_VALUE_BLOB) {
                    line += " " + std::to_string(message.params[0].value.blob.size) + " " +
                            std::to_string(message.params[0].value.blob.data[1999]);
                }
                seen.push_back(line);
            }
        }
        return seen;
    };
    const std::vector<std::string> whole = collect(stream.size());
    ASSERT_EQ(whole, (std::vector<std::string>{"0 2 1 1 tracker", "0 3 0 1", "0 6 0 1", "0 2 2 1 2000 68"}));
    for (std::size_t cut = 1; cut < stream.size(); ++cut) ASSERT_EQ(collect(cut), whole) << "cut at " << cut;
    EXPECT_EQ(allocator.live_blocks(), 0);
}

TEST_F(Parser, EachPayloadAllocationCanFailAlone) {
    const bytes stream = frame('R', 1, 1100, blob_field(bytes(1500, 1))) +
                         frame('R', 2, 1100, blob_field(bytes(2500, 2))) +
                         frame('R', 3, 1100, blob_field(bytes(3500, 3)));
    for (uint64_t failing = 1; failing <= 3; ++failing) {
        allocator.fail_never();
        const uint64_t before = allocator.requests();
        allocator.fail_at(before + failing);
        ASSERT_EQ(ztp_message_reader_feed(*reader, stream), ZTP_PARSE_OK);
        std::vector<uint32_t> parsed;
        for (;;) {
            const ztp_parse_result result = ztp_message_reader_next(*reader, &message);
            if (result == ZTP_PARSE_INCOMPLETE) break;
            if (result == ZTP_PARSE_OK) {
                parsed.push_back(message.transaction_id);
            } else {
                EXPECT_EQ(message.transaction_id, failing);
            }
        }
        std::vector<uint32_t> expected = {1, 2, 3};
        expected.erase(expected.begin() + static_cast<long>(failing - 1));
        EXPECT_EQ(parsed, expected) << failing;
        EXPECT_EQ(allocator.live_blocks(), 0) << failing;
    }
}

} // namespace
