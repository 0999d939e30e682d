/*
 * Checks requests and time sync messages against their expected wire bytes. The build helper runs
 * ztp_build into a marked buffer and trims it to the returned length, and header supplies the 24
 * bytes that open a request, so most tests spell out just the fields behind them. A returned
 * length of 0 is the sign of failure, both for arguments that do not match and for a buffer that
 * is too small. One test passes a built request to the response parser, and the last covers the
 * separate 18-byte time sync messages.
 */
#include "legacy_ztp/wire/requests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "parsed.h"

namespace {

// A failed build comes back as an empty vector, because the buffer is resized to the returned 0.
// The same happens when room is too small for the request.
bytes build(const ztp_request& request, uint32_t id, std::initializer_list<ztp_arg> args, std::size_t room = 256) {
    // The 0xEE fill exposes a byte that is counted in the length but was not written. With a zero
    // fill it would pass for one of the many zeros in the format.
    bytes buffer(room, 0xEE);
    const uint64_t length = ztp_build(request, id, args, buffer);
    buffer.resize(length);
    return buffer;
}

// Words are big-endian. payload_size includes the two zero bytes in front of the fields, so a
// request with one u32 field has 11: 2, then a tag byte, a 4-byte length and the 4-byte value.
bytes header(uint32_t id, uint32_t opcode, uint32_t payload_size) {
    return hex("00 00 00 51") + be32(id) + be32(0) + be32(opcode) + be32(0) + be32(payload_size);
}

TEST(Requests, BuildTheirBytes) {
    struct request_case {
        const char* name;
        bytes built;
        bytes expected;
    };
    // As a fixed double 0.5 is 0.5 * 2^42 = 2^41, and as a fixed float 60.5 is 60.5 * 65536 =
    // 0x003c8000. The text "abc" has length 7, a 4-byte count and three characters without a
    // terminator. Stream number 12 has no opcode, so the unsubscribe carries 0 instead of failing.
    // Some fields are filled in without an argument: the final 3 of add point, the empty list of
    // subscribe and the nine words of hello.
    const request_case cases[] = {
        {"calibration start", build(ztp_request_calibration_start, 7, {}),
         hex("00 00 00 51 00 00 00 07 00 00 00 00 00 00 03 f2 00 00 00 00 00 00 00 00")},
        {"subscribe gaze", build(ztp_request_subscribe, 2, {ztp_arg_stream(TRACKER_STREAM_GAZE)}),
         hex("00 00 00 51 00 00 00 02 00 00 00 00 00 00 04 c4 00 00 00 00 00 00 00 14 00 00"
             " 02 00 00 00 04 00 00 05 00 17 00 00 00 04 00 00 00 00")},
        {"unsubscribe of a number without a stream",
         build(ztp_request_unsubscribe, 3, {ztp_arg_stream(static_cast<tracker_stream_type>(12))}),
         header(3, 1230, 11) + hex("00 00 02 00 00 00 04 00 00 00 00")},
        {"pause", build(ztp_request_set_paused, 4, {ztp_arg_u32(1)}),
         header(4, 3100, 11) + hex("00 00 02 00 00 00 04 00 00 00 01")},
        {"add point",
         build(ztp_request_calibration_add_point, 5, {ztp_arg_fixed_double(0.5), ztp_arg_fixed_double(0.25)}),
         header(5, 1030, 37) + hex("00 00 04 00 00 00 08 00 00 02 00 00 00 00 00 04 00 00 00 08 00 00 01 00 00 00 00 00"
                                   " 02 00 00 00 04 00 00 00 03")},
        {"output frequency", build(ztp_request_set_output_frequency, 6, {ztp_arg_fixed_float(60.5f)}),
         header(6, 1620, 11) + hex("00 00 03 00 00 00 04 00 3c 80 00")},
        {"frequencies", build(ztp_request_set_frequencies, 7, {ztp_arg_u32_pair(7, 120)}),
         header(7, 1660, 29) +
             hex("00 00 05 00 00 00 04 00 02 2a f8 02 00 00 00 04 00 00 00 07 02 00 00 00 04 00 00 00 78")},
        {"device name", build(ztp_request_set_device_name, 8, {ztp_arg_string("abc")}),
         header(8, 1710, 14) + hex("00 00 14 00 00 00 07 00 00 00 03 61 62 63")},
        {"open realm", build(ztp_request_open_realm, 9, {ztp_arg_u32(7)}),
         header(9, 1900, 24) + hex("00 00 02 00 00 00 04 00 00 00 07 17 00 00 00 08 00 00 00 01 00 00 00 00")},
        {"hello", build(ztp_request_hello, 1, {}),
         header(1, 1000, 47) + hex("00 00 17 00 00 00 28 00 00 00 09") + be32(0x10000) + be32(0x10001) + be32(0x10002) +
             be32(0x10003) + be32(0x10004) + be32(0x10005) + be32(0x10006) + be32(0x10007) + be32(0x10008)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.built, c.expected) << c.name;
}

TEST(Requests, SetDisplayAreaCarriesThreeCornersAndAnEmptyList) {
    const bytes built = build(ztp_request_set_display_area, 11,
                              {ztp_arg_point3(-100, 200, 0), ztp_arg_point3(100, 200, 0), ztp_arg_point3(-100, 0, 0)});
    const bytes fields = point3d(-100, 200, 0) + point3d(100, 200, 0) + point3d(-100, 0, 0) + list_head(0, 12345);
    // A point takes 48 bytes, a 9-byte struct head and three 13-byte doubles, and the list head
    // takes 18. The payload is therefore 2 + 3 * 48 + 18 = 164 bytes.
    EXPECT_EQ(built, header(11, 1440, static_cast<uint32_t>(fields.size() + 2)) + hex("00 00") + fields);
    // The list head is also compared with literal bytes, independent of the list_head helper. An
    // empty list still has a member count of 1, because the item type, 12345 or 0x3039, is itself
    // a member.
    EXPECT_EQ(bytes(built.end() - 18, built.end()), hex("05 00 00 00 04 00 01 01 00 02 00 00 00 04 00 00 30 39"));
}

TEST(Requests, RealmResponseEchoesTheWordsAndCarriesTheDigest) {
    const uint8_t digest[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const bytes built =
        build(ztp_request_realm_response, 12, {ztp_arg_u32(5), ztp_arg_u32(6), ztp_arg_blob(digest, 16)});
    // The 45 is made of 2 leading bytes, two u32 fields of 9 and a blob field of 25, which is 9
    // bytes of framing around the 16 of the digest.
    EXPECT_EQ(built, header(12, 1910, 45) + hex("00 00") + u32f(5) + u32f(6) + blob_field(bytes(digest, digest + 16)));
}

TEST(Requests, ArgumentsThatDoNotMatchFailTheRequest) {
    bytes buffer(256);
    const uint32_t many[2] = {1, 2};
    struct failing {
        const char* name;
        uint64_t length;
    };
    const double huge = 4194304.0; // 2^22, beyond fixed double
    // The bad coordinate comes first in the NaN case and second in the range case, so both
    // positions are checked. 40000 does not fit a signed 16.16 number, which ends just below
    // 32768. A blob size of 2^32 would turn into 0 if cut to 32 bits, and as only 256 bytes stand
    // behind the pointer, it has to be refused before anything is copied.
    const failing cases[] = {
        {"too few", ztp_build(ztp_request_set_paused, 1, {}, buffer)},
        {"too many", ztp_build(ztp_request_set_paused, 1, {ztp_arg_u32(1), ztp_arg_u32(2)}, buffer)},
        {"wrong kind", ztp_build(ztp_request_set_paused, 1, {ztp_arg_fixed_float(1)}, buffer)},
        {"argument for a fixed field", ztp_build(ztp_request_hello, 1, {ztp_arg_u32_array(many)}, buffer)},
        {"NaN", ztp_build(ztp_request_calibration_add_point, 1,
                          {ztp_arg_fixed_double(std::nan("")), ztp_arg_fixed_double(0)}, buffer)},
        {"out of range", ztp_build(ztp_request_calibration_add_point, 1,
                                   {ztp_arg_fixed_double(0), ztp_arg_fixed_double(huge)}, buffer)},
        {"out of range float", ztp_build(ztp_request_set_output_frequency, 1, {ztp_arg_fixed_float(40000.0f)}, buffer)},
        {"infinite corner",
         ztp_build(ztp_request_set_display_area, 1,
                   {ztp_arg_point3(0, 0, 0), ztp_arg_point3(0, std::numeric_limits<double>::infinity(), 0),
                    ztp_arg_point3(0, 0, 0)},
                   buffer)},
        {"null text", ztp_build(ztp_request_set_device_name, 1, {ztp_arg_string(nullptr)}, buffer)},
        {"null blob", ztp_build(ztp_request_calibration_apply, 1, {ztp_arg_blob(nullptr, 4)}, buffer)},
        {"blob beyond 32 bits",
         ztp_build(ztp_request_calibration_apply, 1, {ztp_arg_blob(buffer.data(), uint64_t{1} << 32)}, buffer)},
    };
    for (const auto& c : cases) EXPECT_EQ(c.length, 0u) << c.name;
}

TEST(Requests, EveryBufferShortOfTheRequestFails) {
    // Each put counts, not only the last: no shorter buffer may yield a length.
    const bytes name(300, 'n');
    const std::string text(name.begin(), name.end());
    const bytes whole = build(ztp_request_set_display_area, 1,
                              {ztp_arg_point3(1, 2, 3), ztp_arg_point3(4, 5, 6), ztp_arg_point3(7, 8, 9)}, 512);
    ASSERT_FALSE(whole.empty());
    // The whole request is 24 + 164 = 188 bytes, so this tries each room from 0 to 187.
    for (std::size_t room = 0; room < whole.size(); ++room) {
        bytes buffer(room);
        EXPECT_EQ(ztp_build(ztp_request_set_display_area, 1,
                            {ztp_arg_point3(1, 2, 3), ztp_arg_point3(4, 5, 6), ztp_arg_point3(7, 8, 9)}, buffer),
                  0u)
            << room;
    }
    // A buffer of exactly the right size must do, which rules out a bounds check that asks for a
    // spare byte.
    bytes exact(whole.size());
    EXPECT_EQ(ztp_build(ztp_request_set_display_area, 1,
                        {ztp_arg_point3(1, 2, 3), ztp_arg_point3(4, 5, 6), ztp_arg_point3(7, 8, 9)}, exact),
              whole.size());
    EXPECT_EQ(exact, whole);
    // A request without fields is the header alone, without the two zero bytes, so 24 bytes are
    // enough for it.
    bytes header_only(24);
    EXPECT_EQ(ztp_build(ztp_request_get_status, 1, {}, header_only), 24u);
    EXPECT_EQ(ztp_build(ztp_request_set_device_name, 1, {ztp_arg_string(text.c_str())}, header_only), 0u);
}

TEST(Requests, WhatIsBuiltParsesBackAsTheSameFields) {
    // The request side of the codec read by its response side: the same bytes whichever way.
    const bytes built = build(ztp_request_diagnostics_dump_images, 42, {ztp_arg_u32(3), ztp_arg_u32(4)});
    bytes as_response = built;
    // The first word of a request ends in 0x51, the letter Q. Changing it to R is all it takes for
    // the parser to accept the frame as a response.
    as_response[3] = 'R';
    parser_fixture parser;
    ASSERT_EQ(parser.parse_keep(as_response), ZTP_PARSE_OK);
    EXPECT_EQ(parser.message.transaction_id, 42u);
    EXPECT_EQ(parser.message.opcode, 1500u);
    // Offset 26 skips the 24-byte header and the two zero bytes, leaving the bare fields.
    EXPECT_EQ(bytes(built.begin() + 26, built.end()), u32f(3) + u32f(4));
}

TEST(Timesync, RequestAndReplies) {
    uint8_t request[ztp_timesync_bytes];
    EXPECT_EQ(ztp_build_timesync_request(5, request), 18u);
    EXPECT_EQ(bytes(request, request + 18), hex("01 00 00 00 05 00 00 00 00 00 00 00 00 00 00 00 00 00"));

    ztp_timesync_reply reply{};
    // These words are little-endian, unlike those of the requests. The time is 2 seconds and 0x1f4
    // = 500 microseconds, so 2 * 1000000 + 500 = 2000500. The two trailing bytes need not be zero.
    const bytes success = hex("01 00 00 00 05 00 00 00 02 00 00 00 f4 01 00 00 ee ee");
    ASSERT_EQ(ztp_parse_timesync_reply(success, &reply), ZTP_TIMESYNC_OK);
    EXPECT_EQ(reply.kind, ZTP_TIMESYNC_SUCCESS);
    EXPECT_EQ(reply.sequence, 5u);
    EXPECT_EQ(ztp_timesync_tracker_time_us(reply), 2000500u);
    const bytes failure = hex("02 00 00 00 06 00 00 00 de ad be ef 00 00 00 00 00 00");
    // A failure reply still parses as OK: the status tells whether the reply could be read, and
    // reply.kind tells what it says. Callers have to look at both.
    ASSERT_EQ(ztp_parse_timesync_reply(failure, &reply), ZTP_TIMESYNC_OK);
    EXPECT_EQ(reply.kind, ZTP_TIMESYNC_FAILURE);
    EXPECT_EQ(reply.seconds, 0xefbeaddeu);

    // One byte less than 18 is refused, even though the missing byte is one of the two trailing
    // ones.
    EXPECT_EQ(ztp_parse_timesync_reply({success.data(), 17}, &reply), ZTP_TIMESYNC_REFUSED);
    bytes other_kind = success;
    other_kind[0] = 3;
    EXPECT_EQ(ztp_parse_timesync_reply(other_kind, &reply), ZTP_TIMESYNC_REFUSED);
    EXPECT_EQ(ztp_parse_timesync_reply(success, nullptr), ZTP_TIMESYNC_NULL);
    // An empty span has a null data pointer, so it reports the null status and not the refusal
    // that a short reply gets.
    EXPECT_EQ(ztp_parse_timesync_reply({}, &reply), ZTP_TIMESYNC_NULL);
}

} // namespace
