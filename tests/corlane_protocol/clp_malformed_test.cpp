// Bytes that are not a well-formed message: every kind of reference that leaves its record, records too short for
// their fields, records missing from the chain, and ids without records. All are refused with INVALID_DATA.

#include <gtest/gtest.h>

#include <string>

#include "clp_record_samples.h"
#include "clp_test_support.h"

namespace {

struct ClpMalformed : codec_fixture, testing::Test {
    bytes sample_frame(uint32_t operation, uint32_t id, uint32_t response_id = 0,
                       int32_t version = clp_protocol_version) {
        for (const auto& sample : all_record_samples()) {
            if (sample.operation == operation && sample.id == id && sample.response_id == response_id) {
                const clp_packet packet = make_sample(sample, blobs);
                return encode(packet, version);
            }
        }
        ADD_FAILURE() << "no sample " << operation << "/" << id << "/" << response_id;
        return {};
    }
    sample_blobs blobs;
};

struct malformed_case {
    const char* what;
    bytes frame;
};

TEST_F(ClpMalformed, RefusesEveryReferenceThatLeavesItsRecord) {
    using s = clp_stream_enum;
    const bytes custom = sample_frame(CLP_OPERATION_ENUM_STREAM_PACKAGE, s::CLP_STREAM_ENUM_CUSTOM);
    const bytes name = sample_frame(CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, CLP_PROPERTY_ENUM_DEVICE_NAME);
    const bytes faces = sample_frame(CLP_OPERATION_ENUM_STREAM_PACKAGE, s::CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION);
    const bytes hardware =
        sample_frame(CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, CLP_PROPERTY_ENUM_HARDWARE_CONFIGURATION);
    const bytes logs = sample_frame(CLP_OPERATION_ENUM_COMMAND_RESPONSE, 0, CLP_COMMAND_ENUM_LOGS_RETRIEVE);
    const bytes connect = sample_frame(CLP_OPERATION_ENUM_COMMAND_RESPONSE, 0, CLP_COMMAND_ENUM_CONNECT);
    for (const bytes* valid : {&custom, &name, &faces, &hardware, &logs, &connect}) {
        clp_packet decoded;
        ASSERT_EQ(decode(*valid, decoded), CLP_ERROR_NO_ERROR);
    }

    // Offsets are those of each record's fixed part; the variable part begins behind it, with its size word.
    const std::size_t name_text = record_at(name) + 8 + 4;
    bytes unterminated = name;
    put_word(unterminated, name_text + 16, 0x21212121); // "Tracker in the lab" loses its NUL and padding
    const malformed_case cases[] = {
        // The custom stream's 5-byte blob: {size at 8, offset at 12}, in a 12-byte variable part.
        {"a blob longer than its variable part", with_record_word(custom, 8, 9)},
        {"a blob starting in the size word", with_record_word(custom, 12, 2)},
        {"a blob starting past its variable part", with_record_word(custom, 12, 12)},
        {"a blob at the far end", with_record_word(with_record_word(custom, 8, 0xFFFFFFFF), 12, 0xFFFFFFF0)},
        // The device name's string offset at 4, its text at 4 in a 24-byte variable part.
        {"a string past its variable part", with_record_word(name, 4, 24)},
        {"a string in the size word", with_record_word(name, 4, 0)},
        {"a string without a NUL before the next section", unterminated},
        // The two faces: {count at 12, offset at 16}, 24 bytes of elements at 4.
        {"an array longer than its variable part", with_record_word(faces, 12, 3)},
        {"an array of the largest count", with_record_word(faces, 12, 0x7FFFFFFF)},
        {"an array in the size word", with_record_word(faces, 16, 0)},
        {"an array starting inside but ending outside", with_record_word(faces, 16, 8)},
        // 2^29 + 2 cameras of 232 bytes: in 32 bits the product is the two cameras the sample holds.
        {"an array whose size wraps 32 bits", with_record_word(hardware, 4, 0x20000002)},
        // The first camera's value array, {count at 168, offset at 172} of the element at 4.
        {"an array inside an element", with_record_word(hardware, 24 + 4 + 172, 0xFFFFFFF0)},
        // The first log file {name at 0, blob at 4} of the element array at 4.
        {"a string inside an element", with_record_word(logs, 12 + 4, 0xFFFF)},
        {"a blob inside an element", with_record_word(logs, 12 + 4 + 4, 1000)},
        // The connect response's first compound element {id, count, offset} sits behind the build version
        // (8 bytes), the gettable, settable, notification and enumerable lists (4, 1, 2 and 1 ids), the streams (4)
        // and the commands (5).
        {"a member list of a compound element",
         with_record_word(connect, 168 + 4 + 8 + 4 * (4 + 1 + 2 + 1 + 4 + 5) + 4, 0x7FFFFFFF)},
    };
    for (const auto& c : cases) {
        clp_packet decoded;
        EXPECT_EQ(decode(c.frame, decoded), CLP_ERROR_INVALID_DATA) << c.what;
    }
}

TEST_F(ClpMalformed, TakesEmptyReferencesForNothing) {
    const bytes custom = sample_frame(CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_CUSTOM);
    for (const bytes& frame : {with_record_word(custom, 12, 0), with_record_word(custom, 8, 0)}) {
        clp_packet decoded;
        ASSERT_EQ(decode(frame, decoded), CLP_ERROR_NO_ERROR);
        EXPECT_EQ(decoded.record.stream.custom.data.data, nullptr);
        EXPECT_EQ(decoded.record.stream.custom.data.size, 0u) << "the size of a blob without data is 0";
    }
    const bytes faces = sample_frame(CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION);
    for (uint32_t count : {0u, 0xFFFFFFFFu, 0x80000000u}) {
        clp_packet decoded;
        ASSERT_EQ(decode(with_record_word(faces, 12, count), decoded), CLP_ERROR_NO_ERROR) << count;
        EXPECT_EQ(decoded.record.stream.multiple_faces_position.count, 0) << count;
        EXPECT_EQ(decoded.record.stream.multiple_faces_position.positions[0][0], 0.0f) << count;
    }
}

// Every record with fields is refused one word short of its smallest size, and read alike one word longer.
TEST_F(ClpMalformed, RecordsMustHoldTheirFields) {
    std::size_t shortened = 0;
    for (const auto& sample : all_record_samples()) {
        if (sample.operation == CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_RESPONSE) continue; // elements, not records
        SCOPED_TRACE(testing::Message() << sample.name << " " << sample.id << "/" << sample.response_id);
        sample_blobs sample_data;
        const clp_packet packet = make_sample(sample, sample_data);
        const bytes latest = encode(packet);
        const bytes oldest = encode(packet, 0);
        if (record_at(latest) + 4 >= latest.size()) continue; // nothing but the terminator behind the operation
        clp_packet decoded;
        const bytes longer = resized_record(latest, 4); // the decoded blobs point into it
        ASSERT_EQ(decode(longer, decoded), CLP_ERROR_NO_ERROR);
        EXPECT_EQ(encode(decoded), latest);
        if (word_at(oldest, record_at(oldest)) > 4) {
            EXPECT_EQ(decode(resized_record(oldest, -4), decoded), CLP_ERROR_INVALID_DATA);
            ++shortened;
        }
    }
    EXPECT_GT(shortened, 60u);
}

TEST_F(ClpMalformed, RefusesMessagesThatLackARecord) {
    const malformed_case cases[] = {
        {"a stream package without its stream record", framed(wire().words({12, 1, 1, 4, 8, 3, 4, 0}))},
        {"a notification start without the current value",
         framed(wire().words({12, 1, 10, 4, 12, 0, 5, 4, 8, 16, 4, 0}))},
        {"an enumeration with fewer elements than its count",
         framed(wire().words({12, 1, 8, 4, 16, 0, 9, 3, 4}).words({8, 1, 4, 8, 2, 4, 0}))},
        {"an enumeration element without its value",
         framed(wire().words({12, 1, 8, 4, 16, 0, 9, 1, 4}).words({4, 4, 0}))},
    };
    for (const auto& c : cases) {
        clp_packet decoded;
        EXPECT_EQ(decode(c.frame, decoded), CLP_ERROR_INVALID_DATA) << c.what;
    }
}

TEST_F(ClpMalformed, RefusesIdsWithoutRecords) {
    const malformed_case cases[] = {
        {"a wearable stream that travels only in compounds", framed(wire().words({12, 1, 1, 4, 8, 12, 4, 4, 4, 0}))},
        {"the stream count", framed(wire().words({12, 1, 1, 4, 8, 26, 4, 4, 4, 0}))},
        {"a compound stream past the last", framed(wire().words({12, 1, 11, 4, 8, 5, 4, 4, 4, 0}))},
        {"a property past the last", framed(wire().words({12, 1, 2, 4, 8, 20, 4, 4, 4, 0}))},
        {"a command request past the last", framed(wire().words({12, 1, 9, 4, 8, 28, 4, 4, 4, 0}))},
        {"a command response past the last", framed(wire().words({12, 1, 10, 4, 12, 0, 28, 4, 4, 4, 0}))},
        {"an enumeration of a property that has no values",
         framed(wire().words({12, 1, 8, 4, 16, 0, 8, 1, 4, 8, 1, 4, 0}))},
    };
    for (const auto& c : cases) {
        clp_packet decoded;
        EXPECT_EQ(decode(c.frame, decoded), CLP_ERROR_INVALID_DATA) << c.what;
    }
    // With no values to carry, any property may answer an enumeration.
    clp_packet decoded;
    EXPECT_EQ(decode(framed(wire().words({12, 1, 8, 4, 16, 2, 8, 0xFFFFFFFF, 4, 0})), decoded), CLP_ERROR_NO_ERROR);
    EXPECT_EQ(decoded.record.enumeration.count, 0);
}

} // namespace
