// Every record through the writer and back through the reader, compared field by field.

#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "clp_record_samples.h"
#include "clp_test_support.h"

namespace {

struct ClpRoundTrip : codec_fixture, testing::Test {
    // The first byte at which two packets differ, or -1.
    static long first_difference(const clp_packet& a, const clp_packet& b) {
        const auto* x = reinterpret_cast<const uint8_t*>(&a);
        const auto* y = reinterpret_cast<const uint8_t*>(&b);
        for (std::size_t i = 0; i < sizeof(clp_packet); ++i) {
            if (x[i] != y[i]) return static_cast<std::ptrdiff_t>(i);
        }
        return -1;
    }
};

TEST_F(ClpRoundTrip, EveryRecordComesBackAsItWent) {
    for (const auto& sample : all_record_samples()) {
        SCOPED_TRACE(testing::Message() << sample.name << " " << sample.id << "/" << sample.response_id);
        sample_blobs blobs;
        const clp_packet original = make_sample(sample, blobs);
        const bytes frame = encode(original);
        ASSERT_EQ(last_error, CLP_ERROR_NO_ERROR);
        clp_packet decoded;
        ASSERT_EQ(decode(frame, decoded), CLP_ERROR_NO_ERROR);
        EXPECT_EQ(last_consumed, frame.size());

        // Blobs come back as pointers into the frame; their bytes must match, then the pointers are set aside.
        for (std::size_t offset : blobs.offsets()) {
            clp_blob sent{};
            clp_blob got{};
            std::memcpy(&sent, reinterpret_cast<const char*>(&original) + offset, sizeof sent);
            std::memcpy(&got, reinterpret_cast<const char*>(&decoded) + offset, sizeof got);
            ASSERT_EQ(got.size, sent.size) << "blob at " << offset;
            EXPECT_TRUE(got.data > frame.data() && got.data + got.size <= frame.data() + frame.size());
            EXPECT_EQ(std::memcmp(got.data, sent.data, got.size), 0) << "blob at " << offset;
            std::memcpy(reinterpret_cast<char*>(&decoded) + offset, &sent, sizeof sent);
        }
        EXPECT_EQ(first_difference(decoded, original), -1);
        EXPECT_EQ(log.count(), 0u);
    }
}

// The samples cover every id that has a record: whatever the writer accepts is in the table.
TEST_F(ClpRoundTrip, SamplesCoverEveryRecord) {
    std::set<std::pair<uint32_t, uint32_t>> covered;
    for (const auto& sample : all_record_samples()) {
        const bool response = sample.operation == CLP_OPERATION_ENUM_COMMAND_RESPONSE ||
                              sample.operation == CLP_OPERATION_ENUM_PROPERTY_GET_RESPONSE;
        covered.insert({sample.operation, response ? sample.response_id : sample.id});
    }
    const uint32_t by_id[] = {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE,
                              CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, CLP_OPERATION_ENUM_COMMAND_REQUEST};
    std::size_t accepted = 0;
    for (uint32_t operation : by_id) {
        for (uint32_t id = 0; id < 64; ++id) {
            encode(empty_packet(operation, id));
            if (last_error != CLP_ERROR_NO_ERROR) continue;
            ++accepted;
            EXPECT_TRUE(covered.count({operation, id})) << operation << "/" << id;
        }
    }
    for (uint32_t id = 0; id < 64; ++id) {
        encode(response_packet(CLP_OPERATION_ENUM_COMMAND_RESPONSE, 0, id));
        if (last_error != CLP_ERROR_NO_ERROR) continue;
        ++accepted;
        EXPECT_TRUE(covered.count({CLP_OPERATION_ENUM_COMMAND_RESPONSE, id})) << id;
    }
    // 15 streams, 5 compound streams, 20 properties, and 28 commands both ways: 19 and 20 included.
    EXPECT_EQ(accepted, 15u + 5 + 20 + 28 + 28);
}

} // namespace
