// What the decoded records can hold: longer lists and texts are cut, unknown ids dropped, versioned groups read
// only when both the record and the version reach them; and what the writer refuses.

#include <gtest/gtest.h>

#include <string>

#include "clp_record_samples.h"
#include "clp_test_support.h"

namespace {

// The tests decode into this one packet repeatedly, so a reference taken into it shows the newest
// message: check it before the next decode.
struct ClpLimits : codec_fixture, testing::Test {
    clp_packet decoded;
    // framed supplies a valid header, so a refusal comes from the records. The frame is a
    // temporary, and decoded blobs point into the frame they came from, so they must not be read
    // after this returns; texts and arrays held in the packet itself can be.
    clp_error decode_payload(const wire& payload, int32_t version = clp_protocol_version) {
        return decode(framed(payload), decoded, version);
    }
};

// `count` elements of `words` 32-bit values each, numbered from 1.
wire numbered(uint32_t count, uint32_t words) {
    wire w;
    // Word k of element e, both from 0, holds e * words + k + 1, so a value read back tells which
    // element it came from.
    for (uint32_t i = 0; i < count * words; ++i) w.words({i + 1});
    return w;
}

TEST_F(ClpLimits, ArraysKeepWhatTheRecordHolds) {
    // 100 faces of three floats.
    ASSERT_EQ(decode_payload(wire()
                                 .words({12, 1, 1, 4, 8, CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION, 4})
                                 .words({20, 0, 1, 100, 4, 4 + 1200})
                                 .raw(numbered(100, 3).get())
                                 .words({0})),
              CLP_ERROR_NO_ERROR);
    // The variable part is 4 bytes of size word plus 100 * 3 * 4 = 1200 bytes of elements. The
    // reader takes the first 64 faces and still accepts the message.
    const auto& faces = decoded.record.stream.multiple_faces_position;
    EXPECT_EQ(faces.count, 64);
    // Face 63, word 2 holds 63 * 3 + 2 + 1 = 192, which is 64 * 3. The payload was written as
    // integers, so the float is compared by its bits.
    EXPECT_EQ(float_bits(faces.positions[63][2]), 64u * 3);

    // 12 images of nine words, then 2 regions of four.
    ASSERT_EQ(decode_payload(wire()
                                 .words({12, 1, 1, 4, 8, CLP_STREAM_ENUM_IMAGE_COLLECTION, 4})
                                 .words({80, 0, 1, 0, 0, 0, 0, 0, 0, 12, 4, 0, 0, 0, 0, 0, 2, 4 + 432, 0, 0})
                                 .words({4 + 432 + 32})
                                 .raw(numbered(12, 9).get())
                                 .raw(numbered(2, 4).get())
                                 .words({0})),
              CLP_ERROR_NO_ERROR);
    // The 12 images take 12 * 36 = 432 bytes, so the regions start at offset 4 + 432. Image 9,
    // word 8 holds 9 * 9 + 8 + 1 = 90. That region 1 ends in 1 * 4 + 3 + 1 = 8 shows that the two
    // images cut off do not shift the regions, which have their own offset.
    const auto& collection = decoded.record.stream.image_collection;
    EXPECT_EQ(collection.image_count, 10);
    EXPECT_EQ(collection.images[9][8], 90u);
    EXPECT_EQ(collection.region_count, 2);
    EXPECT_EQ(collection.regions[1][3], 8u);

    // 20 log files sharing one name and no contents.
    wire files;
    // Each element is three words: the name's offset, then the size and offset of an empty blob.
    // The 20 elements take 240 bytes behind the 4-byte size word, so the name at 4 + 240 is the
    // text that follows the last element, and several elements may refer to it.
    for (int i = 0; i < 20; ++i) files.words({4 + 240, 0, 0});
    ASSERT_EQ(decode_payload(wire()
                                 .words({12, 1, 10, 4, 12, 0, CLP_COMMAND_ENUM_LOGS_RETRIEVE, 4})
                                 .words({12, 20, 4})
                                 .words({4 + 240 + 4})
                                 .raw(files.get())
                                 .chars(std::string("log\0", 4))
                                 .words({0})),
              CLP_ERROR_NO_ERROR);
    EXPECT_EQ(decoded.record.command_response.logs.count, 16);
    EXPECT_STREQ(decoded.record.command_response.logs.files[15].name, "log");

    // 40 frequencies.
    wire elements;
    // Enumeration values are not an array in a variable part but sections of the chain: own size
    // 8, the value, and an empty variable part of 4.
    for (uint32_t i = 0; i < 40; ++i) elements.words({8, i, 4});
    ASSERT_EQ(decode_payload(wire()
                                 .words({12, 1, 8, 4, 16, 0, CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY, 40, 4})
                                 .raw(elements.get())
                                 .words({0})),
              CLP_ERROR_NO_ERROR);
    // The eight elements beyond the 32 kept do not make the message malformed. Values count from 0
    // here, so the last one kept is 31.
    EXPECT_EQ(decoded.record.enumeration.count, 32);
    EXPECT_EQ(decoded.record.enumeration.values[31], 31u);
}

TEST_F(ClpLimits, StimulusPointsAreCutToThirtyTwoBothWays) {
    clp_packet packet =
        empty_packet(CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, CLP_PROPERTY_ENUM_CALIBRATION_STIMULUS_POINTS);
    auto& points = packet.record.property.calibration_stimulus_points;
    fill(points.points, 1);
    // More than the 32 points the array holds; the writer has to cut the count rather than read
    // past the array.
    points.count = 40;
    const bytes frame = encode(packet);
    // Where the property's record starts: the 12-byte header, the first record with its empty
    // variable part (12 + 4), and the operation record with its own (8 + 4).
    const std::size_t record = 12 + 16 + 12;
    // The points lie in the fixed part: 4 bytes of size, 4 of count and 32 * 36 = 1152 of points
    // make 1160.
    EXPECT_EQ(word_at(frame, record), 1160u);
    EXPECT_EQ(word_at(frame, record + 4), 32u);
    EXPECT_EQ(word_at(frame, record + 8 + 36 * 31 + 32), points.points[31][8]);

    bytes forty = frame;
    // Just the count is changed. The record still holds 32 points, so decoding succeeds only if
    // the count is cut before it is checked against the record's size.
    put_word(forty, record + 4, 40);
    ASSERT_EQ(decode(forty, decoded), CLP_ERROR_NO_ERROR);
    EXPECT_EQ(decoded.record.property.calibration_stimulus_points.count, 32);
    // points refers into packet, so this gives the original the count the reader reports;
    // otherwise the comparison of the whole records would fail on that field.
    points.count = 32;
    EXPECT_EQ(std::memcmp(&decoded.record, &packet.record, sizeof packet.record), 0);
}

TEST_F(ClpLimits, TextsAreCutToTheirFields) {
    const std::string long_name(300, 'n');
    ASSERT_EQ(decode_payload(wire()
                                 .words({12, 1, 2, 4, 8, CLP_PROPERTY_ENUM_DEVICE_NAME, 4, 8, 4, 4 + 304})
                                 .chars(long_name)
                                 .chars(std::string(4, '\0'))
                                 .words({0})),
              CLP_ERROR_NO_ERROR);
    // The 300 characters and four NULs fill 304 bytes, so the reference itself is valid. The field
    // keeps 255 characters and its NUL.
    EXPECT_EQ(std::string(decoded.record.property.device_name), long_name.substr(0, 255));

    // A diagnostic image's name keeps nine characters.
    ASSERT_EQ(decode_payload(wire()
                                 .words({12, 1, 10, 4, 12, 0, CLP_COMMAND_ENUM_DIAGNOSTIC_IMAGES_RETRIEVE, 4})
                                 .words({12, 1, 4})
                                 .words({4 + 12 + 12, 16, 0, 0})
                                 .chars(std::string("camera-left\0", 12))
                                 .words({0})),
              CLP_ERROR_NO_ERROR);
    // The name lies at offset 16, behind the size word and one 12-byte element.
    EXPECT_STREQ(decoded.record.command_response.diagnostic_images.images[0].name, "camera-le");

    // A field filled to its last byte is written as a reader would keep it.
    clp_packet packet = empty_packet(CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, CLP_PROPERTY_ENUM_DISPLAY_ID);
    // This leaves no NUL anywhere in the field, so the writer must stop at its end by itself.
    std::memset(packet.record.property.display_id, 'd', sizeof packet.record.property.display_id);
    const bytes frame = encode(packet);
    ASSERT_EQ(last_error, CLP_ERROR_NO_ERROR);
    // The record starts at 40 and its fixed part is 8 bytes, so this word is the size of the
    // variable part: 4 for itself and 256 of text. The last of the 256 characters has given way to
    // the NUL.
    EXPECT_EQ(word_at(frame, 12 + 16 + 12 + 8), 4u + 256) << "255 characters and the NUL";
    ASSERT_EQ(decode(frame, decoded), CLP_ERROR_NO_ERROR);
    EXPECT_EQ(std::string(decoded.record.property.display_id), std::string(255, 'd'));
}

TEST_F(ClpLimits, ConnectResponseKeepsOnlyIdsItKnows) {
    clp_packet packet = response_packet(CLP_OPERATION_ENUM_COMMAND_RESPONSE, 0, CLP_COMMAND_ENUM_CONNECT);
    auto& connect = packet.record.command_response.connect;
    // Writers send what they are given; the reader filters.
    const uint32_t streams[] = {3, 30, 0xFFFFFFFF, 5};
    std::memcpy(connect.streams, streams, sizeof streams);
    connect.stream_count = 4;
    const uint32_t commands[] = {28, 27, 0};
    std::memcpy(connect.commands, commands, sizeof commands);
    connect.command_count = 3;
    const uint32_t compounds[] = {1, 2, 9, 3, 4};
    for (uint32_t i = 0; i < 5; ++i) connect.compound_streams[i].id = compounds[i];
    // 26 is the first id past the streams and 25 the last one known, so the member list is
    // filtered as well as the outer lists.
    connect.compound_streams[1].streams[0] = 26;
    connect.compound_streams[1].streams[1] = 25;
    connect.compound_streams[1].stream_count = 2;
    connect.compound_stream_count = 5;
    const bytes frame = encode(packet);
    ASSERT_EQ(last_error, CLP_ERROR_NO_ERROR);
    ASSERT_EQ(decode(frame, decoded), CLP_ERROR_NO_ERROR);

    const auto& got = decoded.record.command_response.connect;
    // Kept ids close up: 3 and 5 move to places 0 and 1, and the place behind them stays 0.
    ASSERT_EQ(got.stream_count, 2);
    EXPECT_EQ(got.streams[0], 3u);
    EXPECT_EQ(got.streams[1], 5u);
    EXPECT_EQ(got.streams[2], 0u);
    // 28 is one past the last command and is dropped, whereas 0 is a valid command id and counts.
    ASSERT_EQ(got.command_count, 2);
    EXPECT_EQ(got.commands[0], 27u);
    // Compound 9 is dropped and 3 and 4 move forward by one, while compound 2 stays although one
    // of its two members was removed.
    ASSERT_EQ(got.compound_stream_count, 4);
    EXPECT_EQ(got.compound_streams[1].id, 2u);
    ASSERT_EQ(got.compound_streams[1].stream_count, 1);
    EXPECT_EQ(got.compound_streams[1].streams[0], 25u);
    EXPECT_EQ(got.compound_streams[2].id, 3u);
    EXPECT_EQ(got.compound_streams[3].id, 4u);
    EXPECT_EQ(got.compound_streams[4].id, 0u) << "a dropped element leaves nothing behind";
}

// The limit applies to the elements kept, not to places in the message: 9 takes up no place, so
// the second 1 is still the fifth. Repeated ids are not merged, and the final 2 is cut.
TEST_F(ClpLimits, ConnectResponseKeepsTheFirstFiveKnownCompounds) {
    // Seven compound elements of ids 1, 2, 9, 3, 4, 1, 2 without members, and every other list empty.
    wire fixed;
    // The words written to fixed must add up to its size word: 3 + 12 + 2 + 7 + 9 + 5 + 4 = 42
    // words, or 168 bytes. Adding or removing one means changing 168 too.
    fixed.words({168, 4, 0});
    for (int list = 0; list < 6; ++list) fixed.words({0, 8});
    fixed.words({7, 8});
    for (int text = 0; text < 7; ++text) fixed.words({4});
    fixed.raw(wire().words({0, 0, 0, 0, 0, 0, 0, 0, 0}).get()).words({0, 0, 0, 0, 0}).words({4, 4, 4, 4});
    wire variable;
    // 8 + 84 is the size word, one zero word and seven elements of 12 bytes. Text offsets of 4
    // meet the zero word and read as empty strings; the list offsets of 8 point at the elements
    // behind it.
    variable.words({8 + 84, 0});
    for (uint32_t id : {1u, 2u, 9u, 3u, 4u, 1u, 2u}) variable.words({id, 0, 0});
    ASSERT_EQ(decode_payload(wire()
                                 .words({12, 1, 10, 4, 12, 0, CLP_COMMAND_ENUM_CONNECT, 4})
                                 .raw(fixed.get())
                                 .raw(variable.get())
                                 .words({0})),
              CLP_ERROR_NO_ERROR);
    const auto& connect = decoded.record.command_response.connect;
    ASSERT_EQ(connect.compound_stream_count, 5);
    const uint32_t kept[] = {1, 2, 3, 4, 1};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(connect.compound_streams[i].id, kept[i]) << i;
}

TEST_F(ClpLimits, WearableGroupsFollowTheVersion) {
    sample_blobs blobs;
    const clp_packet packet = make_sample({"wearable", CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE,
                                           CLP_COMPOUND_STREAM_ENUM_WEARABLE, 0, samples::wearable},
                                          blobs);
    const std::size_t record = 12 + 16 + 12;
    // Version 1 adds 24 bytes, version 2 adds 16 and version 3 adds 8; version 4 adds nothing to
    // this record.
    const uint32_t sizes[] = {172, 196, 212, 220, 220};
    for (int32_t version = 0; version <= 4; ++version) {
        EXPECT_EQ(word_at(encode(packet, version), record), sizes[version]) << version;
    }

    // A record of version 1, read at the newest version: the guides, nothing later.
    ASSERT_EQ(decode(encode(packet, 1), decoded), CLP_ERROR_NO_ERROR);
    // The reader allows the later groups, but the record ends at 196 bytes, so their fields are
    // left at zero.
    const auto& v1 = decoded.record.compound_stream.wearable;
    EXPECT_EQ(v1.left.position_guide_valid, 1);
    EXPECT_EQ(v1.right.position_guide[1], packet.record.compound_stream.wearable.right.position_guide[1]);
    EXPECT_EQ(v1.tracking_improvement_count, 0);
    EXPECT_EQ(v1.convergence_distance_valid, 0);
    EXPECT_EQ(v1.improve_user_position, 0);
    EXPECT_EQ(v1.increase_eye_relief, 0);

    // A record of the newest version, read at version 2: everything but the flags.
    ASSERT_EQ(decode(encode(packet), decoded, 2), CLP_ERROR_NO_ERROR);
    // Now the record has its full 220 bytes and the reader's version is what leaves the last 8
    // unread.
    const auto& v2 = decoded.record.compound_stream.wearable;
    EXPECT_EQ(v2.tracking_improvement_count, 3);
    EXPECT_EQ(v2.convergence_distance, 0.75f);
    EXPECT_EQ(v2.improve_user_position, 0);
    EXPECT_EQ(v2.increase_eye_relief, 0);

    // A record that ends inside a group skips the whole group: 200 bytes reach into the second group only.
    ASSERT_EQ(decode(resized_record(encode(packet), -20), decoded), CLP_ERROR_NO_ERROR);
    // 220 - 20 = 200 covers the guides, which end at 196, but not the next group, which ends at
    // 212. Its count and its distance are dropped together, although four of its bytes are there.
    const auto& cut = decoded.record.compound_stream.wearable;
    EXPECT_EQ(cut.right.position_guide_valid, 1);
    EXPECT_EQ(cut.tracking_improvement_count, 0);
    EXPECT_EQ(cut.convergence_distance_valid, 0);
}

TEST_F(ClpLimits, ConnectRecordsFollowTheVersion) {
    sample_blobs blobs;
    clp_packet response = response_packet(CLP_OPERATION_ENUM_COMMAND_RESPONSE, 0, CLP_COMMAND_ENUM_CONNECT);
    samples::connect_response(response.record.command_response.connect);
    // A response's operation record is 12 + 4 bytes because of its status, so the connect record
    // starts at 44, not 40. Version 1 appends 16 bytes to it.
    EXPECT_EQ(word_at(encode(response, 0), 12 + 16 + 16), 152u);
    EXPECT_EQ(word_at(encode(response, 1), 12 + 16 + 16), 168u);

    ASSERT_EQ(decode(encode(response, 0), decoded), CLP_ERROR_NO_ERROR);
    const auto& old = decoded.record.command_response.connect;
    // The numbers in the names do not follow the versions: text 9 is in the oldest layout, while 5
    // and 8 come with the appended bytes and read as empty here.
    EXPECT_STREQ(old.device_info_text_9, "ninth");
    EXPECT_STREQ(old.device_info_text_5, "");
    EXPECT_STREQ(old.device_info_text_8, "");

    // A reader of version 0 ignores what a newer writer appended.
    ASSERT_EQ(decode(encode(response), decoded, 0), CLP_ERROR_NO_ERROR);
    EXPECT_STREQ(decoded.record.command_response.connect.device_info_text_5, "");

    clp_packet request = empty_packet(CLP_OPERATION_ENUM_COMMAND_REQUEST, CLP_COMMAND_ENUM_CONNECT);
    samples::connect_request(request, blobs);
    ASSERT_EQ(decode(encode(request, 0), decoded), CLP_ERROR_NO_ERROR);
    // The field missing from the older record reads as 0, and the fields before it are unaffected.
    EXPECT_EQ(decoded.record.command_request.connect.field_of_use, 0u);
    EXPECT_EQ(decoded.record.command_request.connect.process_id, 4242u);
}

struct refusal_case {
    const char* what;
    clp_packet packet;
    const char* function; // under which the writer logs, or NULL for a silent refusal
    clp_error expected;
};

TEST_F(ClpLimits, WriterRefusesIdsWithoutRecords) {
    clp_packet enumeration =
        response_packet(CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_RESPONSE, 0, CLP_PROPERTY_ENUM_DEVICE_NAME);
    // One value makes the writer look for the property's value record. With a count of 0 there
    // would be nothing to look up.
    enumeration.record.enumeration.count = 1;
    const refusal_case cases[] = {
        {"a stream that travels in compounds",
         empty_packet(CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_WEARABLE_PUPIL_DIAMETER),
         "serialize_stream_package", CLP_ERROR_INTERNAL},
        {"a compound stream past the last", empty_packet(CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE, 5),
         "serialize_compound_stream_package", CLP_ERROR_INTERNAL},
        {"a property past the last", empty_packet(CLP_OPERATION_ENUM_PROPERTY_SET_REQUEST, 20), "serialize_property",
         CLP_ERROR_INTERNAL},
        {"values of a property that has none", enumeration, "serialize_enumerable_property", CLP_ERROR_INTERNAL},
        {"a command request past the last", empty_packet(CLP_OPERATION_ENUM_COMMAND_REQUEST, 28),
         "serialize_command_request", CLP_ERROR_INTERNAL},
        {"a command response past the last", response_packet(CLP_OPERATION_ENUM_COMMAND_RESPONSE, 0, 28),
         "serialize_command_response", CLP_ERROR_INTERNAL},
    };
    for (const auto& c : cases) {
        // Without this the lines of earlier cases would add up and the check for a single line
        // would fail from the second case on.
        log.clear();
        encode(c.packet);
        EXPECT_EQ(last_error, c.expected) << c.what;
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0].text, "CLP_ERROR_INTERNAL (00000001)") << c.what;
        EXPECT_EQ(lines[0].properties.at(1).second, c.function) << c.what;
    }
}

TEST_F(ClpLimits, OnlyTheFoveatedStreamLogsThatItDoesNotFit) {
    for (uint32_t stream : {CLP_STREAM_ENUM_WEARABLE_FOVEATED, CLP_STREAM_ENUM_ADVANCED_GAZE}) {
        log.clear();
        const clp_packet packet = empty_packet(CLP_OPERATION_ENUM_STREAM_PACKAGE, stream);
        // Header, first record and operation record take 40 of the 64 bytes, so the room runs out
        // in the stream record itself, where the two streams differ in what they log.
        bytes buffer(64);
        uint64_t size = 0;
        EXPECT_EQ(clp_serialize(&sink, &packet, buffer.size(), buffer.data(), &size), CLP_ERROR_BUFFER_TOO_SMALL);
        EXPECT_EQ(log.count_containing("CLP_ERROR_BUFFER_TOO_SMALL (00000005)"),
                  stream == CLP_STREAM_ENUM_WEARABLE_FOVEATED ? 1u : 0u)
            << stream;
    }
}

TEST_F(ClpLimits, EveryRecordFitsExactlyWhereItsFrameDoes) {
    // Each frame needs four bytes more than its length, never less and never more.
    for (const auto& sample : all_record_samples()) {
        sample_blobs blobs;
        const clp_packet packet = make_sample(sample, blobs);
        const bytes frame = encode(packet);
        // Exactly the four spare bytes more than the frame; the first call offers one byte less
        // and must fail, the second offers it whole.
        bytes buffer(frame.size() + 4);
        uint64_t size = 0;
        EXPECT_EQ(clp_serialize(&sink, &packet, buffer.size() - 1, buffer.data(), &size), CLP_ERROR_BUFFER_TOO_SMALL)
            << sample.name << " " << sample.id;
        ASSERT_EQ(clp_serialize(&sink, &packet, buffer.size(), buffer.data(), &size), CLP_ERROR_NO_ERROR)
            << sample.name << " " << sample.id;
        // size leaves out the spare bytes, so they are not compared.
        EXPECT_EQ(bytes(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(size)), frame);
    }
}

} // namespace
