#include "corlane_protocol/clp_packet.h"

#include <cstring>

#include "context/codes.h"

namespace {
constexpr code_map<uint32_t, uint32_t> responses[] = {
    {CLP_OPERATION_ENUM_PROPERTY_SET_REQUEST, CLP_OPERATION_ENUM_PROPERTY_SET_RESPONSE},
    {CLP_OPERATION_ENUM_PROPERTY_GET_REQUEST, CLP_OPERATION_ENUM_PROPERTY_GET_RESPONSE},
    {CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_REQUEST, CLP_OPERATION_ENUM_PROPERTY_ENUMERATION_RESPONSE},
};

// The bytes of each stream package's member; the streams that travel only in compound packages have none.
constexpr code_map<uint32_t, uint64_t> stream_record_bytes[] = {
    {CLP_STREAM_ENUM_CUSTOM, sizeof(clp_custom_stream_record)},
    {CLP_STREAM_ENUM_HEADPOSE, sizeof(clp_headpose_record)},
    {CLP_STREAM_ENUM_GAZE_POINT, sizeof(clp_gaze_point_record)},
    {CLP_STREAM_ENUM_GAZE_ORIGIN, sizeof(clp_eye_pair_record)},
    {CLP_STREAM_ENUM_EYE_POSITION_NORMALIZED, sizeof(clp_eye_pair_record)},
    {CLP_STREAM_ENUM_ADVANCED_GAZE, sizeof(clp_advanced_gaze_record)},
    {CLP_STREAM_ENUM_IMAGE_COLLECTION, sizeof(clp_image_collection_record)},
    {CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_POSITION, sizeof(clp_low_frequency_head_record)},
    {CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_ROTATION, sizeof(clp_low_frequency_head_record)},
    {CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION, sizeof(clp_multiple_faces_record)},
    {CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE, sizeof(clp_wearable_limited_image_record)},
    {CLP_STREAM_ENUM_WEARABLE_FOVEATED, sizeof(clp_wearable_foveated_record)},
    {CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE, sizeof(clp_diagnostics_image_record)},
    {CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE, sizeof(clp_secondary_camera_image_record)},
};

uint64_t used_record_bytes(const clp_packet& packet) {
    switch (packet.operation) {
    case CLP_OPERATION_ENUM_STREAM_PACKAGE:
        return map_code(stream_record_bytes, packet.id, uint64_t{sizeof(clp_packet_record)});
    case CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE: return sizeof(clp_compound_stream_record);
    default: return sizeof(clp_packet_record);
    }
}

} // namespace

void clp_packet_clear_used(clp_packet* packet) {
    if (packet == nullptr) return;
    std::memset(packet, 0, offsetof(clp_packet, record) + used_record_bytes(*packet));
}

clp_error clp_packet_init(clp_packet* packet) {
    if (packet == nullptr) return CLP_ERROR_INVALID_PARAMETER;
    std::memset(packet, 0, sizeof *packet);
    return CLP_ERROR_NO_ERROR;
}

uint32_t clp_response_operation(uint32_t request_operation) {
    return map_code(responses, request_operation, uint32_t{CLP_OPERATION_ENUM_COMMAND_RESPONSE});
}
