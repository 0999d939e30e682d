// Records against bytes worked out by hand, one or more of each family; a round trip alone would hide a mistake
// that the writer and the reader share.

#include <gtest/gtest.h>

#include <string>

#include "clp_test_support.h"

namespace {

// The tests fill a packet, spell out its frame word by word, and check the codec against that. A
// record is a fixed part followed by a variable part. Both open with their own length in bytes,
// that word included, so 24 heads a fixed part of six words and a lone 4 is an empty variable
// part. Offsets held in a fixed part count from the variable part's size word, so the first byte
// behind that word is at 4.
struct ClpRecordBytes : codec_fixture, testing::Test {
    // Encodes, compares with the expected frame, and decodes the expected frame back.
    clp_packet both_ways(const clp_packet& packet, const wire& payload) {
        // Blobs in the decoded packet point into this local frame, which is gone once the function
        // returns. Callers may look at the size of a returned blob but not at its bytes; a test
        // that needs the bytes decodes a frame it holds itself.
        const bytes expected = framed(payload);
        // EXPECT and not ASSERT, because a failing ASSERT leaves with a bare return, which does
        // not compile in a function that returns a value.
        EXPECT_EQ(encode(packet), expected);
        clp_packet decoded;
        EXPECT_EQ(decode(expected, decoded), CLP_ERROR_NO_ERROR);
        // The reader has to stop exactly at the end of the frame, the closing zero word included.
        EXPECT_EQ(last_consumed, expected.size());
        return decoded;
    }
    // The comparison covers padding and members the record does not use, so decoding must leave
    // all of those as they are in the packet the test built. Blob pointers are compared as
    // addresses, so a packet with filled blobs cannot be checked this way.
    static bool same(const clp_packet& a, const clp_packet& b) { return std::memcmp(&a, &b, sizeof a) == 0; }
};

// Two records with empty variable parts, the status standing before the id in the second. The
// arguments (6, 0, 11) give 12, 1, 6, 4 and then 12, 0, 11, 4. An operation record with further
// fields does not fit this helper and has to be spelled out in its test.
wire response_opening(uint32_t operation, uint32_t status, uint32_t id) {
    return wire().words({12, 1, operation, 4, 12, status, id, 4});
}

// The two halves of the timestamp differ, so a swap would show: 0x0000000100000002 must appear as
// 1, then 2.
TEST_F(ClpRecordBytes, GazePointPutsTheTimestampsHighWordFirst) {
    clp_packet packet = empty_packet(CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_GAZE_POINT);
    auto& gaze = packet.record.stream.gaze_point;
    gaze.timestamp_us = 0x0000000100000002;
    gaze.valid = 1;
    gaze.point[0] = 0.5f;
    gaze.point[1] = -2.0f;
    // The validity takes a whole word, and the floats travel as their bit patterns: 0.5 is
    // 0x3F000000 and -2.0 is 0xC0000000.
    const clp_packet decoded = both_ways(packet, opening(CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_GAZE_POINT)
                                                     .words({24, 1, 2, 1, 0x3F000000, 0xC0000000, 4})
                                                     .words({0}));
    EXPECT_TRUE(same(decoded, packet));
}

// On the wire the three rotation validities stand together, ahead of the three rotations. The
// third validity stays 0 while its rotation is set to -0.5, which must arrive all the same.
TEST_F(ClpRecordBytes, HeadPoseKeepsEachRotationValidityBesideItsAxis) {
    clp_packet packet = empty_packet(CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_HEADPOSE);
    auto& pose = packet.record.stream.headpose;
    pose.timestamp_us = 0x0000000300000004;
    pose.position_valid = 1;
    pose.position[0] = 1.0f;
    pose.position[1] = 2.0f;
    pose.position[2] = -1.0f;
    pose.rotation_valid[0] = 1;
    pose.rotation_valid[1] = 1;
    pose.rotation[0] = 0.5f;
    pose.rotation[1] = 0.25f;
    pose.rotation[2] = -0.5f;
    const clp_packet decoded = both_ways(packet, opening(CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_HEADPOSE)
                                                     .words({52, 3, 4, 1, 0x3F800000, 0x40000000, 0xBF800000, 1, 1, 0,
                                                             0x3F000000, 0x3E800000, 0xBF000000, 4})
                                                     .words({0}));
    EXPECT_TRUE(same(decoded, packet));
}

// The values are plain words that no conversion may touch. Their consecutive numbers make a
// skipped or swapped one visible; the size is 4 + 8 + 11 * 4 = 56.
TEST_F(ClpRecordBytes, FoveatedGazeCopiesItsElevenWordsInOrder) {
    clp_packet packet = empty_packet(CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_WEARABLE_FOVEATED);
    auto& foveated = packet.record.stream.wearable_foveated;
    foveated.timestamp_us = 9;
    for (uint32_t i = 0; i < 11; ++i) foveated.values[i] = 0x100 + i;
    const clp_packet decoded = both_ways(
        packet, opening(CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_WEARABLE_FOVEATED)
                    .words({56, 0, 9, 0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106, 0x107, 0x108, 0x109, 0x10A, 4})
                    .words({0}));
    EXPECT_TRUE(same(decoded, packet));
}

TEST_F(ClpRecordBytes, BlobsArePaddedWithZeros) {
    // The fixed part gives the true byte count, 5, and the offset 4. The padding shows up only in
    // the variable part's size: 4 + 8 = 12.
    clp_packet packet = empty_packet(CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_CUSTOM);
    const uint8_t sample[] = {'a', 'b', 'c', 'd', 'e'};
    packet.record.stream.custom = {0x77, {sample, sizeof sample}};
    const bytes expected = framed(opening(CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_CUSTOM)
                                      .words({16, 0x77, 5, 4})
                                      .words({12})
                                      .chars(std::string("abcde\0\0\0", 8))
                                      .words({0}));
    // Old memory in the buffer must not reach the peer.
    bytes buffer(expected.size() + 4, 0xA5);
    uint64_t size = 0;
    // The buffer has four bytes to spare, so the size handed back must be the length written and
    // not the capacity passed in.
    ASSERT_EQ(clp_serialize(&sink, &packet, buffer.size(), buffer.data(), &size), CLP_ERROR_NO_ERROR);
    ASSERT_EQ(size, expected.size());
    EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size)), expected);

    clp_packet decoded;
    ASSERT_EQ(decode(expected, decoded), CLP_ERROR_NO_ERROR);
    const auto& custom = decoded.record.stream.custom;
    EXPECT_EQ(custom.custom_stream_id, 0x77u);
    ASSERT_EQ(custom.data.size, 5u);
    // Header, first record, operation record, the fixed part and the variable part's size word.
    EXPECT_EQ(custom.data.data, expected.data() + 12 + 16 + 12 + 16 + 4) << "blobs point into the frame";
}

// The region is sent twice in version 1: words 3, 4 and 0 of it in the fixed part, where version 0
// has them too, and the whole region behind the image.
TEST_F(ClpRecordBytes, DiagnosticsImageGainedRegionsInVersionOne) {
    clp_packet packet = empty_packet(CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE);
    auto& image = packet.record.stream.diagnostics_image;
    const uint8_t pixels[] = {'h', 'i'};
    image.timestamp_us = 5;
    image.first_word = 0x11;
    image.second_word = 0x22;
    image.region_count = 1;
    for (uint32_t i = 0; i < 7; ++i) image.regions[0][i] = 0x100 + i;
    image.image_type = 3;
    image.image = {pixels, sizeof pixels};
    const wire head = opening(CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE);

    // The last three fixed words are the second word, the region count and the regions' offset.
    // That offset is 8: the size word plus the two image bytes padded to four. The variable part
    // is 4 + 4 + 28 = 36 bytes.
    const bytes latest = framed(wire(head)
                                    .words({52, 0, 5, 0x11, 0x103, 0x104, 0x100, 3, 2, 4, 0x22, 1, 8})
                                    .words({36})
                                    .chars(std::string("hi\0\0", 4))
                                    .words({0x100, 0x101, 0x102, 0x103, 0x104, 0x105, 0x106})
                                    .words({0}));
    EXPECT_EQ(encode(packet), latest);

    // Version 0 had three words of the one region in the fixed part, and nothing behind the image.
    const bytes first = framed(wire(head)
                                   .words({40, 0, 5, 0x11, 0x103, 0x104, 0x100, 3, 2, 4})
                                   .words({8})
                                   .chars(std::string("hi\0\0", 4))
                                   .words({0}));
    EXPECT_EQ(encode(packet, 0), first);
    clp_packet decoded;
    // No version is passed here. From the shorter record the reader must rebuild one region, with
    // the three words it has at places 0, 3 and 4 and zeros elsewhere.
    ASSERT_EQ(decode(first, decoded), CLP_ERROR_NO_ERROR);
    const auto& old = decoded.record.stream.diagnostics_image;
    EXPECT_EQ(old.region_count, 1);
    const uint32_t region[7] = {0x100, 0, 0, 0x103, 0x104, 0, 0};
    EXPECT_EQ(std::memcmp(old.regions, region, sizeof region), 0);
    EXPECT_EQ(old.second_word, 0u);
    EXPECT_EQ(old.image_type, 3u);
    EXPECT_EQ(old.image.size, 2u);
}

// A timestamp of -1 sets all 64 bits, so both of its words must be 0xFFFFFFFF.
TEST_F(ClpRecordBytes, UserPositionGuideIsACompoundOfTwoEyes) {
    clp_packet packet =
        empty_packet(CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE, CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ);
    auto& guide = packet.record.compound_stream.user_position_guide_xyz;
    guide.timestamp_us = -1;
    guide.left_valid = 1;
    guide.left[0] = 1.0f;
    guide.left[1] = 2.0f;
    guide.left[2] = 4.0f;
    guide.right[2] = 8.0f; // carried even when invalid
    // The id is written as the number 2 and not by its enumerator, so a renumbered enumeration
    // fails here. Other tests below do the same with operations, ids and statuses.
    const clp_packet decoded = both_ways(
        packet, opening(CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE, 2)
                    .words({44, 0xFFFFFFFF, 0xFFFFFFFF, 1, 0x3F800000, 0x40000000, 0x40800000, 0, 0, 0, 0x41000000, 4})
                    .words({0}));
    EXPECT_TRUE(same(decoded, packet));
}

TEST_F(ClpRecordBytes, DeviceNameIsAStringInTheVariablePart) {
    clp_packet packet = empty_packet(CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, CLP_PROPERTY_ENUM_DEVICE_NAME);
    // The terminator is not copied, so this relies on the rest of the name being zero already. In
    // the frame the string has an offset but, unlike a blob, no length beside it.
    std::memcpy(packet.record.property.device_name, "Lab", 3);
    const clp_packet decoded = both_ways(packet, opening(CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, 8)
                                                     .words({8, 4})
                                                     .words({8})
                                                     .chars(std::string("Lab\0", 4))
                                                     .words({0}));
    EXPECT_TRUE(same(decoded, packet));
}

TEST_F(ClpRecordBytes, UserPresenceAndEmptyValues) {
    clp_packet presence = response_packet(CLP_OPERATION_ENUM_PROPERTY_GET_RESPONSE, 0, CLP_PROPERTY_ENUM_USER_PRESENCE);
    presence.record.property.user_presence.timestamp_us = 0x0000000A0000000B;
    presence.record.property.user_presence.status = 1;
    EXPECT_TRUE(same(both_ways(presence, response_opening(6, 0, 11).words({16, 0xA, 0xB, 1, 4}).words({0})), presence));

    // A refused get still carries the value record of its property.
    const clp_packet refused =
        response_packet(CLP_OPERATION_ENUM_PROPERTY_GET_RESPONSE, CLP_ERROR_ENUM_NOT_SUPPORTED, 0);
    // Such an empty value is still a record of two parts, each holding nothing but its size word:
    // {4, 4}.
    EXPECT_TRUE(same(both_ways(refused, response_opening(6, 2, 0).words({4, 4}).words({0})), refused));
}

// The values are stored as raw words, hence float_bits: 60.0 becomes 0x42700000.
TEST_F(ClpRecordBytes, EnumerationElementsAreRecordsOfTheirOwn) {
    clp_packet packet = response_packet(CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_RESPONSE, 0,
                                        CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY);
    packet.record.enumeration.count = 2;
    packet.record.enumeration.values[0] = float_bits(60.0f);
    packet.record.enumeration.values[1] = float_bits(120.0f);
    // The operation record carries the count after the id, so its fixed part is 16 bytes and
    // response_opening does not fit. Each element follows as {8, value, 4}.
    const clp_packet decoded = both_ways(
        packet,
        wire().words({12, 1, 8, 4, 16, 0, 9, 2, 4}).words({8, 0x42700000, 4}).words({8, 0x42F00000, 4}).words({0}));
    EXPECT_TRUE(same(decoded, packet));
}

// The fixed part lists the directory first (6 bytes at offset 8), then the name (4 bytes at offset
// 4), while their bytes lie the other way round. Sizes count bytes, not characters, and both texts
// together are padded once: 4 + 4 + 6 + 2 = 16.
TEST_F(ClpRecordBytes, ConnectRequestPutsTheNameBeforeTheDirectory) {
    clp_packet packet = empty_packet(CLP_OPERATION_ENUM_COMMAND_REQUEST, CLP_COMMAND_ENUM_CONNECT);
    auto& connect = packet.record.command_request.connect;
    const uint8_t directory[] = {'d', 0, 'i', 0, 'r', 0};
    const uint8_t name[] = {'a', 0, 'p', 0};
    connect.subscription_client_id = 3;
    connect.client_version[0] = 4;
    connect.client_version[1] = 1;
    connect.client_version[3] = 3;
    connect.executable_directory = {directory, sizeof directory};
    connect.executable_name = {name, sizeof name};
    connect.process_id = 0x1234;
    connect.field_of_use = 2;
    const wire head = opening(CLP_OPERATION_ENUM_COMMAND_REQUEST, CLP_COMMAND_ENUM_CONNECT);
    const clp_packet decoded = both_ways(packet, wire(head)
                                                     .words({64, 3, 0, 0, 0, 0, 4, 1, 0, 3, 6, 8, 4, 4, 0x1234, 2})
                                                     .words({16})
                                                     .chars(std::string("a\0p\0d\0i\0r\0\0\0", 12))
                                                     .words({0}));
    EXPECT_EQ(decoded.record.command_request.connect.process_id, 0x1234u);
    EXPECT_EQ(decoded.record.command_request.connect.field_of_use, 2u);
    EXPECT_EQ(decoded.record.command_request.connect.executable_name.size, 4u);
    EXPECT_EQ(decoded.record.command_request.connect.executable_directory.size, 6u);

    // Version 0 knew no field of use.
    EXPECT_EQ(encode(packet, 0), framed(wire(head)
                                            .words({60, 3, 0, 0, 0, 0, 4, 1, 0, 3, 6, 8, 4, 4, 0x1234})
                                            .words({16})
                                            .chars(std::string("a\0p\0d\0i\0r\0\0\0", 12))
                                            .words({0})));
}

// Empty lists and texts still take part in the offsets. A list with no ids points to where its ids
// would begin, which is why 16 occurs four times, and each of the eleven empty texts takes four
// zero bytes, at offsets 36 to 76. The total is 4 + 4 + 12 + 16 + 44 = 80.
TEST_F(ClpRecordBytes, ConnectResponseListsItsTextsAndIdsInOrder) {
    clp_packet packet = response_packet(CLP_OPERATION_ENUM_COMMAND_RESPONSE, 0, CLP_COMMAND_ENUM_CONNECT);
    auto& connect = packet.record.command_response.connect;
    std::memcpy(connect.build_version, "v1", 2);
    connect.firmware_upgrade_in_progress = 1;
    connect.gettable_properties[0] = 1;
    connect.gettable_properties[1] = 8;
    connect.gettable_property_count = 2;
    connect.streams[0] = 3;
    connect.stream_count = 1;
    // The element is three words at offset 20: id, count and the offset 32, where its one stream,
    // 12, follows directly.
    connect.compound_streams[0].id = 1;
    connect.compound_streams[0].streams[0] = 12;
    connect.compound_streams[0].stream_count = 1;
    connect.compound_stream_count = 1;
    for (uint32_t i = 0; i < 9; ++i) connect.geometry_mounting[i] = i + 1;
    const clp_packet decoded =
        both_ways(packet, response_opening(CLP_OPERATION_ENUM_COMMAND_RESPONSE, 0, CLP_COMMAND_ENUM_CONNECT)
                              .words({168, 4, 1})                               // build version, firmware upgrade
                              .words({2, 8, 0, 16, 0, 16, 0, 16, 1, 16, 0, 20}) // the six id lists
                              .words({1, 20})                                   // the compound streams
                              .words({36, 40, 44, 48, 52, 56, 60}) // texts 1 to 4 and 9, the internal texts
                              .words({1, 2, 3, 4, 5, 6, 7, 8, 9})  // the geometry mounting
                              .words({0, 0, 0, 0, 0})              // reserved
                              .words({64, 68, 72, 76})             // texts 5 to 8
                              .words({80})
                              .chars(std::string("v1\0\0", 4))
                              .words({1, 8, 3})
                              .words({1, 1, 32, 12}) // one compound element, then its member streams
                              .chars(std::string(44, '\0'))
                              .words({0}));
    EXPECT_TRUE(same(decoded, packet));
}

// Two records follow the opening. The first names the property, 16, and the second holds its
// value; nothing else in the frame tells which layout that value has.
TEST_F(ClpRecordBytes, NotificationStartAnswersWithTheCurrentValueBehind) {
    clp_packet packet =
        response_packet(CLP_OPERATION_ENUM_COMMAND_RESPONSE, 0, CLP_COMMAND_ENUM_PROPERTY_NOTIFICATION_START);
    packet.record.command_response.notification_start.property = CLP_PROPERTY_ENUM_ENABLED_EYE;
    packet.record.command_response.notification_start.value.enabled_eye = 2;
    const clp_packet decoded =
        both_ways(packet, response_opening(10, 0, 5).words({8, 16, 4}).words({8, 2, 4}).words({0}));
    EXPECT_TRUE(same(decoded, packet));
}

// Unlike enumeration values, the files lie inside the variable part, as three words each: name
// offset, contents size, contents offset. Two of them end at 4 + 24 = 28, where the first name
// begins. The second file has no contents, so its size and offset are both 0, and it must decode
// to a null pointer.
TEST_F(ClpRecordBytes, LogFilesAreNamedElementsWithTheirBytesBehind) {
    clp_packet packet = response_packet(CLP_OPERATION_ENUM_COMMAND_RESPONSE, 0, CLP_COMMAND_ENUM_LOGS_RETRIEVE);
    auto& logs = packet.record.command_response.logs;
    const uint8_t contents[] = {'x', 'y', 'z'};
    logs.count = 2;
    std::memcpy(logs.files[0].name, "a.log", 5);
    logs.files[0].contents = {contents, sizeof contents};
    logs.files[1].name[0] = 'b';
    const bytes expected = framed(response_opening(10, 0, 25)
                                      .words({12, 2, 4})
                                      .words({44, 28, 3, 36, 40, 0, 0})
                                      .chars(std::string("a.log\0\0\0xyz\0b\0\0\0", 16))
                                      .words({0}));
    EXPECT_EQ(encode(packet), expected);
    // Decoded directly and not through both_ways, because the contents are read below and the
    // frame has to be alive then.
    clp_packet decoded;
    ASSERT_EQ(decode(expected, decoded), CLP_ERROR_NO_ERROR);
    const auto& got = decoded.record.command_response.logs;
    ASSERT_EQ(got.count, 2);
    EXPECT_STREQ(got.files[0].name, "a.log");
    ASSERT_EQ(got.files[0].contents.size, 3u);
    EXPECT_EQ(std::memcmp(got.files[0].contents.data, "xyz", 3), 0);
    EXPECT_STREQ(got.files[1].name, "b");
    EXPECT_EQ(got.files[1].contents.data, nullptr);
    EXPECT_EQ(got.files[1].contents.size, 0u);
}

// The time uses the same two words, high one first, as the timestamps in the stream records.
TEST_F(ClpRecordBytes, TimesyncAnswersWithTheTrackersTime) {
    clp_packet packet = response_packet(CLP_OPERATION_ENUM_COMMAND_RESPONSE, 0, CLP_COMMAND_ENUM_TIMESYNC);
    packet.record.command_response.tracker_time_us = 0x0000000100000002;
    EXPECT_TRUE(same(both_ways(packet, response_opening(10, 0, 22).words({12, 1, 2, 4}).words({0})), packet));
}

// Both directions are checked: a request, and a response that carries a refusal status. In either
// case the command's record must be present even though it has no fields.
TEST_F(ClpRecordBytes, UnassignedCommandsHaveEmptyRecords) {
    for (uint32_t command : {19u, 20u}) {
        const clp_packet request = empty_packet(CLP_OPERATION_ENUM_COMMAND_REQUEST, command);
        EXPECT_TRUE(same(both_ways(request, opening(9, command).words({4, 4}).words({0})), request));
        const clp_packet response =
            response_packet(CLP_OPERATION_ENUM_COMMAND_RESPONSE, CLP_ERROR_ENUM_NOT_SUPPORTED, command);
        EXPECT_TRUE(same(both_ways(response, response_opening(10, 2, command).words({4, 4}).words({0})), response));
    }
}

// The point is three bare floats without a validity word: 4 + 3 * 4 = 16 bytes.
TEST_F(ClpRecordBytes, CalibrationPointsAreFloatsInTheFixedPart) {
    clp_packet packet = empty_packet(CLP_OPERATION_ENUM_COMMAND_REQUEST, CLP_COMMAND_ENUM_CALIBRATION_COLLECT_DATA_3D);
    packet.record.command_request.point_3d[0] = 1.0f;
    packet.record.command_request.point_3d[1] = 0.5f;
    packet.record.command_request.point_3d[2] = -1.0f;
    EXPECT_TRUE(
        same(both_ways(packet, opening(9, 12).words({16, 0x3F800000, 0x3F000000, 0xBF800000, 4}).words({0})), packet));
}

} // namespace
