// Clearing a pooled packet after use: whatever was written through the member that its operation and id name
// must be zero again, or the next sample built in it would carry the last one's bytes.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

#include "corlane_protocol/clp_packet.h"

namespace {

bool all_zero(const clp_packet& packet) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&packet);
    for (std::size_t i = 0; i < sizeof packet; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

TEST(ClpPacketClear, WhatAPackageWroteThroughItsMemberIsZeroAgain) {
    struct row {
        uint32_t operation;
        uint32_t id;
        std::size_t written; // the bytes of the member that the package is filled through
    };
    const clp_packet_record r{};
    const row rows[] = {
        {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_CUSTOM, sizeof r.stream.custom},
        {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_HEADPOSE, sizeof r.stream.headpose},
        {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_GAZE_POINT, sizeof r.stream.gaze_point},
        {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_GAZE_ORIGIN, sizeof r.stream.gaze_origin},
        {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_EYE_POSITION_NORMALIZED,
         sizeof r.stream.eye_position_normalized},
        {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_ADVANCED_GAZE, sizeof r.stream.advanced_gaze},
        {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_IMAGE_COLLECTION, sizeof r.stream.image_collection},
        {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_POSITION,
         sizeof r.stream.low_frequency_head_position},
        {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_ROTATION,
         sizeof r.stream.low_frequency_head_rotation},
        {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION,
         sizeof r.stream.multiple_faces_position},
        {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE,
         sizeof r.stream.wearable_limited_image},
        {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_WEARABLE_FOVEATED, sizeof r.stream.wearable_foveated},
        {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE, sizeof r.stream.diagnostics_image},
        {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE,
         sizeof r.stream.secondary_camera_image},
        // A stream without a member of its own, and an operation that may use the whole record.
        {CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_WEARABLE_PUPIL_DIAMETER, sizeof r},
        {CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE, CLP_COMPOUND_STREAM_ENUM_WEARABLE, sizeof r.compound_stream},
        {CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, CLP_PROPERTY_ENUM_DISPLAY_AREA, sizeof r.property},
        {CLP_OPERATION_ENUM_COMMAND_RESPONSE, 0, sizeof r},
    };
    for (const row& at : rows) {
        SCOPED_TRACE(testing::Message() << "operation " << at.operation << ", id " << at.id);
        clp_packet packet;
        ASSERT_EQ(clp_packet_init(&packet), CLP_ERROR_NO_ERROR);
        packet.transaction_id = 7;
        packet.operation = at.operation;
        packet.id = at.id;
        packet.response_id = 9;
        std::memset(&packet.record, 0xA5, at.written);
        clp_packet_clear_used(&packet);
        EXPECT_TRUE(all_zero(packet));
    }
    clp_packet_clear_used(nullptr);
}

} // namespace
