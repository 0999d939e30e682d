#include "sim_services_frames.h"

#include <onsp_schema_generated.h>

#include <algorithm>
#include <span>

#include "service_protocol/onsp_frame.h"

namespace {
namespace wire = onsp_wire;

// Members whose table holds one u32, a status or a value, as field 0.
constexpr uint32_t status_members[] = {1, 5, 7, 12, 14, 18, 19, 25, 29, 31, 34, 36, 39, 41, 43, 46, 48, 51, 52, 58, 60};

bool is_status_member(uint32_t member) {
    return std::find(std::begin(status_members), std::end(status_members), member) != std::end(status_members);
}

// A field's slot in the vtable, from its id.
constexpr flatbuffers::voffset_t field_slot(uint32_t id) {
    return static_cast<flatbuffers::voffset_t>(4 + 2 * id);
}

std::vector<uint8_t> framed(flatbuffers::FlatBufferBuilder& builder, uint32_t request_id, uint32_t member,
                            flatbuffers::Offset<void> table) {
    builder.Finish(wire::CreateEnvelope(builder, request_id, static_cast<wire::Payload>(member), table));
    std::vector<uint8_t> frame(onsp_frame_header_size + builder.GetSize());
    onsp_frame_header_write(onsp_frame_header_for(builder.GetSize()),
                            std::span<uint8_t, onsp_frame_header_size>(frame.data(), onsp_frame_header_size));
    std::copy_n(builder.GetBufferPointer(), builder.GetSize(), frame.begin() + onsp_frame_header_size);
    return frame;
}

flatbuffers::Offset<void> empty_table(flatbuffers::FlatBufferBuilder& builder) {
    return wire::CreateEmpty(builder).Union();
}

uint32_t high_word(uint64_t value) {
    return static_cast<uint32_t>(value >> 32);
}
uint32_t low_word(uint64_t value) {
    return static_cast<uint32_t>(value);
}
} // namespace

uint32_t sim_reply_member(onsp_message_kind request_kind) {
    switch (request_kind) {
    case ONSP_MESSAGE_INITIALIZE: return 3;
    case ONSP_MESSAGE_HEAD_POSE_START: return 5;
    case ONSP_MESSAGE_HEAD_POSE_STOP: return 7;
    case ONSP_MESSAGE_GET_DISPLAY_INFO: return 10;
    case ONSP_MESSAGE_NOTIFY_STREAM_STATUS: return 27;
    case ONSP_MESSAGE_DEVICE_LIST_CHANGES_START: return 34;
    case ONSP_MESSAGE_SEND_STATISTICS: return 51;
    default: return 1;
    }
}

std::vector<uint8_t> sim_frame_reply(uint32_t request_id, uint32_t member, uint32_t status,
                                     const sim_services_config& config) {
    flatbuffers::FlatBufferBuilder builder;
    flatbuffers::Offset<void> table;
    if (member == 3) {
        const auto start = builder.StartTable();
        builder.AddElement<uint32_t>(field_slot(0), status, 0);
        for (uint32_t field = 1; field < 16; ++field) {
            builder.AddElement<uint8_t>(field_slot(field), config.initialize_flags[field], 0);
        }
        table = flatbuffers::Offset<void>(builder.EndTable(start));
    } else if (member == 10) {
        table = wire::CreateDisplayInfoReplyDirect(builder, status, config.monitor_id.c_str(), config.display_value_2,
                                                   config.display_value_3)
                    .Union();
    } else if (is_status_member(member)) {
        table = wire::CreateStatusValue(builder, status).Union();
    } else {
        table = empty_table(builder);
    }
    return framed(builder, request_id, member, table);
}

std::vector<uint8_t> sim_frame_notification(const sim_services_notification& notification) {
    flatbuffers::FlatBufferBuilder builder;
    flatbuffers::Offset<void> table;
    if (notification.member == 8 || notification.member == 49) {
        const onsp_head_pose& p = notification.head_pose;
        table =
            wire::CreateHeadPose(builder, high_word(p.timestamp), low_word(p.timestamp), p.position[0], p.position[1],
                                 p.position[2], p.rotation[0], p.rotation[1], p.rotation[2], p.position_validity,
                                 p.rotation_validity[0], p.rotation_validity[1], p.rotation_validity[2])
                .Union();
    } else if (notification.member == 37) {
        const onsp_device_change& c = notification.device_change;
        table = wire::CreateDeviceChange(builder, high_word(c.value), low_word(c.value), builder.CreateString(c.name),
                                         c.change, c.state)
                    .Union();
    } else if (is_status_member(notification.member)) {
        table = wire::CreateStatusValue(builder, 0).Union();
    } else {
        table = empty_table(builder);
    }
    return framed(builder, 0, notification.member, table);
}

std::vector<uint8_t> sim_frame_garbage() {
    return std::vector<uint8_t>(24, 0xA5);
}
