#include "legacy_ztp/wire/opcodes.h"

namespace {

struct stream_numbers {
    tracker_stream_type type;
    ztp_opcode opcode;
    tracker_enumerated_stream_type enumerated;
};

constexpr stream_numbers streams[] = {
    {TRACKER_STREAM_GAZE, ZTP_OPCODE_DATA_GAZE, TRACKER_ENUMERATED_STREAM_GAZE},
    {TRACKER_STREAM_IMAGE, ZTP_OPCODE_DATA_IMAGE, TRACKER_ENUMERATED_STREAM_IMAGE},
    {TRACKER_STREAM_CLEAN_IR, ZTP_OPCODE_DATA_CLEAN_IR, TRACKER_ENUMERATED_STREAM_CLEAN_IR},
    {TRACKER_STREAM_OPCODE_1283, ZTP_OPCODE_DATA_1283, TRACKER_ENUMERATED_STREAM_OPCODE_1283},
    {TRACKER_STREAM_PRESENCE, ZTP_OPCODE_DATA_PRESENCE, TRACKER_ENUMERATED_STREAM_PRESENCE},
    {TRACKER_STREAM_WEARABLE, ZTP_OPCODE_DATA_WEARABLE, TRACKER_ENUMERATED_STREAM_WEARABLE},
    {TRACKER_STREAM_OPCODE_1290, ZTP_OPCODE_DATA_1290, TRACKER_ENUMERATED_STREAM_OPCODE_1290},
    {TRACKER_STREAM_CUSTOM, ZTP_OPCODE_DATA_CUSTOM, TRACKER_ENUMERATED_STREAM_CUSTOM},
    {TRACKER_STREAM_DIAGNOSTICS_IMAGE, ZTP_OPCODE_DATA_DIAGNOSTICS_IMAGE, TRACKER_ENUMERATED_STREAM_DIAGNOSTICS_IMAGE},
    {TRACKER_STREAM_DIGITAL_SYNCPORT, ZTP_OPCODE_DATA_DIGITAL_SYNCPORT, TRACKER_ENUMERATED_STREAM_DIGITAL_SYNCPORT},
    {TRACKER_STREAM_IMAGE_COLLECTION, ZTP_OPCODE_DATA_IMAGE_COLLECTION, TRACKER_ENUMERATED_STREAM_IMAGE_COLLECTION},
};

} // namespace

ztp_opcode ztp_stream_type_to_opcode(tracker_stream_type type) {
    for (const auto& stream : streams) {
        if (stream.type == type) return stream.opcode;
    }
    return ZTP_OPCODE_NONE;
}

tracker_stream_type ztp_stream_type_from_opcode(uint32_t opcode) {
    for (const auto& stream : streams) {
        if (stream.opcode == opcode) return stream.type;
    }
    return TRACKER_STREAM_NONE;
}

tracker_enumerated_stream_type ztp_stream_type_to_enumerated(tracker_stream_type type) {
    if (type == TRACKER_STREAM_NONE) return TRACKER_ENUMERATED_STREAM_NONE;
    for (const auto& stream : streams) {
        if (stream.type == type) return stream.enumerated;
    }
    return TRACKER_ENUMERATED_STREAM_OPCODE_1283;
}

tracker_stream_type ztp_stream_type_from_enumerated(tracker_enumerated_stream_type type) {
    // 12 stands for every stream the client does not know, so it cannot name the one of opcode 1283.
    if (type == TRACKER_ENUMERATED_STREAM_OPCODE_1283) return TRACKER_STREAM_NONE;
    for (const auto& stream : streams) {
        if (stream.enumerated == type) return stream.type;
    }
    return TRACKER_STREAM_NONE;
}
