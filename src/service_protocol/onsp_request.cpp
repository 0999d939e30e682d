#include "service_protocol/onsp_request.h"

#include <onsp_schema_generated.h>

#include <cstring>
#include <span>

#include "service_protocol/onsp_buffers.h"
#include "service_protocol/onsp_frame.h"
#include "service_protocol/onsp_log.h"
#include "service_protocol/onsp_request_block.h"

namespace {
namespace wire = onsp_wire;

// What a request needs besides its strings and lists: the frame header in front of the payload, the root and the
// payload tables with their vtables and alignment, the root offset, and the builder's scratch space for the
// field locations and vtables of the table being built. The largest request needs about half of it.
constexpr uint64_t fixed_bytes = 256;
// A string takes its length word, its terminator and up to three bytes of padding.
constexpr uint64_t string_bytes(size_t length) {
    return uint64_t{length} + 8;
}
// A list of stream ids takes its count word and up to three bytes of padding.
constexpr uint64_t list_bytes(int32_t count) {
    return count > 0 ? 4 * uint64_t(count) + 8 : 8;
}
// The builder keeps its block a multiple of this.
constexpr uint64_t block_alignment = 8;

onsp_error refuse(onsp_context* ctx, onsp_error error, const char* name) {
    ONSP_LOG_ERROR(ctx->sink, error, name);
    return error;
}

// Builds the payload with `build`, wraps it in the root table, writes the frame header in front of the finished
// buffer and sends header and payload in one piece.
template <typename Build>
onsp_error send_request(onsp_context* ctx, const char* name, uint32_t request_id, wire::Payload member,
                        uint64_t content_bytes, Build build, onsp_send_fn send, void* user) {
    if (content_bytes > onsp_max_payload_size) return refuse(ctx, ONSP_ERROR_INVALID_PARAMETER, name);
    const uint64_t block_bytes =
        (fixed_bytes + content_bytes + block_alignment - 1) / block_alignment * block_alignment;
    if (!onsp_buffer_reserve(ctx->alloc, ctx->send, block_bytes, 0)) {
        return refuse(ctx, ONSP_ERROR_ALLOCATION_FAILED, name);
    }

    onsp_request_block block(ctx->send, ctx->alloc);
    flatbuffers::FlatBufferBuilder builder(static_cast<size_t>(ctx->send.capacity), &block, false);
    const flatbuffers::Offset<void> payload = build(builder);
    builder.Finish(wire::CreateEnvelope(builder, request_id, member, payload));
    if (block.outgrown()) return refuse(ctx, ONSP_ERROR_ALLOCATION_FAILED, name);

    uint8_t* const frame = builder.GetBufferPointer() - onsp_frame_header_size;
    const uint32_t payload_size = builder.GetSize();
    onsp_frame_header_write(onsp_frame_header_for(payload_size),
                            std::span<uint8_t, onsp_frame_header_size>(frame, onsp_frame_header_size));
    send(frame, onsp_frame_header_size + payload_size, user);
    return ONSP_ERROR_NO_ERROR;
}

onsp_error send_empty_request(onsp_context* ctx, const char* name, uint32_t request_id, wire::Payload member,
                              onsp_send_fn send, void* user) {
    if (ctx == nullptr) return ONSP_ERROR_INVALID_PARAMETER;
    if (send == nullptr) return refuse(ctx, ONSP_ERROR_INVALID_PARAMETER, name);
    return send_request(
        ctx, name, request_id, member, 0,
        [](flatbuffers::FlatBufferBuilder& builder) { return wire::CreateEmpty(builder).Union(); }, send, user);
}

flatbuffers::Offset<flatbuffers::Vector<uint32_t>> stream_id_list(flatbuffers::FlatBufferBuilder& builder,
                                                                  const uint32_t* ids, int32_t count) {
    const size_t length = count > 0 ? static_cast<size_t>(count) : 0;
    builder.StartVector(length, sizeof(uint32_t));
    // The builder grows downward, so the last id goes in first.
    for (size_t i = length; i > 0;) {
        const uint32_t id = ids[--i];
        builder.PushElement(id >= 1 && id <= onsp_stream_id_max ? id : uint32_t{0});
    }
    return builder.EndVector(length);
}
} // namespace

onsp_error onsp_request_initialize(onsp_context* ctx, uint32_t request_id, const char* client_name, uint32_t client_id,
                                   onsp_send_fn send, void* user) {
    constexpr const char* name = "onsp_request_initialize";
    if (ctx == nullptr) return ONSP_ERROR_INVALID_PARAMETER;
    if (client_name == nullptr || send == nullptr) return refuse(ctx, ONSP_ERROR_INVALID_PARAMETER, name);
    const size_t name_length = std::strlen(client_name);
    return send_request(
        ctx, name, request_id, wire::Payload::Initialize, string_bytes(name_length),
        [&](flatbuffers::FlatBufferBuilder& builder) {
            const auto text = builder.CreateString(client_name, name_length);
            return wire::CreateInitialize(builder, text, client_id).Union();
        },
        send, user);
}

onsp_error onsp_request_headpose_start(onsp_context* ctx, uint32_t request_id, onsp_send_fn send, void* user) {
    return send_empty_request(ctx, "onsp_request_headpose_start", request_id, wire::Payload::HeadPoseStart, send, user);
}

onsp_error onsp_request_headpose_stop(onsp_context* ctx, uint32_t request_id, onsp_send_fn send, void* user) {
    return send_empty_request(ctx, "onsp_request_headpose_stop", request_id, wire::Payload::HeadPoseStop, send, user);
}

onsp_error onsp_request_get_display_info(onsp_context* ctx, uint32_t request_id, onsp_send_fn send, void* user) {
    return send_empty_request(ctx, "onsp_request_get_display_info", request_id, wire::Payload::GetDisplayInfo, send,
                              user);
}

onsp_error onsp_request_device_list_changes_start(onsp_context* ctx, uint32_t request_id, onsp_send_fn send,
                                                  void* user) {
    return send_empty_request(ctx, "onsp_request_device_list_changes_start", request_id,
                              wire::Payload::DeviceListChangesStart, send, user);
}

onsp_error onsp_request_notify_stream_status(onsp_context* ctx, uint32_t request_id, const uint32_t* began,
                                             int32_t began_count, const uint32_t* ended, int32_t ended_count,
                                             onsp_send_fn send, void* user) {
    constexpr const char* name = "onsp_request_notify_stream_status";
    if (ctx == nullptr) return ONSP_ERROR_INVALID_PARAMETER;
    if (send == nullptr || (began_count > 0 && began == nullptr) || (ended_count > 0 && ended == nullptr)) {
        return refuse(ctx, ONSP_ERROR_INVALID_PARAMETER, name);
    }
    return send_request(
        ctx, name, request_id, wire::Payload::NotifyStreamStatus, list_bytes(began_count) + list_bytes(ended_count),
        [&](flatbuffers::FlatBufferBuilder& builder) {
            const auto began_list = stream_id_list(builder, began, began_count);
            const auto ended_list = stream_id_list(builder, ended, ended_count);
            return wire::CreateStreamStatus(builder, began_list, ended_list).Union();
        },
        send, user);
}

onsp_error onsp_request_send_statistics(onsp_context* ctx, uint32_t request_id, const char* key, const char* value,
                                        onsp_send_fn send, void* user) {
    constexpr const char* name = "onsp_request_send_statistics";
    if (ctx == nullptr) return ONSP_ERROR_INVALID_PARAMETER;
    if (send == nullptr || key == nullptr || value == nullptr) return refuse(ctx, ONSP_ERROR_INVALID_PARAMETER, name);
    const size_t key_length = std::strlen(key);
    const size_t value_length = std::strlen(value);
    return send_request(
        ctx, name, request_id, wire::Payload::SendStatistics, string_bytes(key_length) + string_bytes(value_length),
        [&](flatbuffers::FlatBufferBuilder& builder) {
            const auto key_text = builder.CreateString(key, key_length);
            const auto value_text = builder.CreateString(value, value_length);
            return wire::CreateStatistics(builder, key_text, value_text).Union();
        },
        send, user);
}
