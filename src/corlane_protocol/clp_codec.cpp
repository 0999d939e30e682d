#include "corlane_protocol/clp_codec.h"

#include <algorithm>

#include "corlane_protocol/clp_layouts.h"
#include "corlane_protocol/clp_log.h"
#include "corlane_protocol/clp_writer.h"

namespace {

// The writer keeps 4 bytes more than the frame needs; peers have always sized their buffers so.
constexpr uint64_t buffer_reserve = 16;
constexpr uint64_t smallest_capacity = 16;
// Below 2^32 by more than the header, so that neither the payload length nor the frame length wraps.
constexpr uint64_t largest_capacity = 0xFFFFFFF0;
// The smallest buffer a frame is ever tried in; a frame needs more than one record anyway.
constexpr uint64_t smallest_buffer = buffer_reserve + smallest_capacity;
constexpr uint64_t terminator_size = 4;

clp_error report(const log_sink& sink, clp_error code, const char* function, uint32_t line) {
    clp_report(sink, code, {__FILE__, function, line});
    return code;
}

// Every section of the chain lies inside the payload, and the terminator is its last word.
bool chain_is_whole(const clp_cursor& payload) {
    const uint64_t terminator_at = payload.size() - terminator_size;
    uint64_t position = 0;
    uint32_t size = 0;
    if (!payload.u32_at(position, size)) return false;
    while (size != 0) {
        // A section smaller than its own size word would make the walk stall or misread.
        if (size < 4) return false;
        position += size;
        if (position > terminator_at || !payload.u32_at(position, size)) return false;
    }
    return position == terminator_at;
}

} // namespace

clp_error clp_serialize_version(const log_sink* sink, int32_t version, const clp_packet* packet, uint64_t buffer_size,
                                uint8_t* buffer, uint64_t* out_size) {
    if (sink == nullptr || sink->fn == nullptr) return CLP_ERROR_INVALID_PARAMETER;
    if (packet == nullptr || buffer == nullptr || out_size == nullptr) {
        return report(*sink, CLP_ERROR_INVALID_PARAMETER, "clp_serialize_version", __LINE__);
    }
    if (buffer_size < smallest_buffer) return CLP_ERROR_BUFFER_TOO_SMALL;

    clp_writer writer{buffer + clp_frame_header_size,
                      static_cast<uint32_t>(std::min(buffer_size - buffer_reserve, largest_capacity)), 0, 0, 0};
    message_writer message(writer, *sink, version);
    if (!clp_message(message, *packet)) return message.error();
    clp_close_variable(&writer);
    if (writer.position + terminator_size > writer.capacity) return CLP_ERROR_BUFFER_TOO_SMALL;
    clp_store_u32(writer.base + writer.position, 0);
    const uint32_t length = writer.position + static_cast<uint32_t>(terminator_size);

    clp_store_u32(buffer, clp_frame_magic);
    clp_store_u32(buffer + 4, length);
    clp_store_u32(buffer + 8, length ^ clp_frame_magic);
    *out_size = clp_frame_header_size + length;
    return CLP_ERROR_NO_ERROR;
}

clp_error clp_deserialize_version(const log_sink* sink, int32_t version, const uint8_t* data, uint64_t size,
                                  clp_packet* packet, uint64_t* out_consumed) {
    if (sink == nullptr || sink->fn == nullptr) return CLP_ERROR_INVALID_PARAMETER;
    if (data == nullptr || packet == nullptr || out_consumed == nullptr) {
        return report(*sink, CLP_ERROR_INVALID_PARAMETER, "clp_deserialize_version", __LINE__);
    }
    *out_consumed = 0;
    if (size <= clp_frame_header_size) return CLP_ERROR_NEED_MORE_DATA;

    const clp_cursor frame(data, size);
    uint32_t magic = 0;
    uint32_t length = 0;
    uint32_t check = 0;
    if (!frame.u32_at(0, magic) || !frame.u32_at(4, length) || !frame.u32_at(8, check)) {
        return CLP_ERROR_NEED_MORE_DATA;
    }
    if (magic != clp_frame_magic) return report(*sink, CLP_ERROR_INVALID_DATA, "clp_deserialize_version", __LINE__);
    if (check != (length ^ clp_frame_magic)) {
        return report(*sink, CLP_ERROR_INVALID_DATA, "clp_deserialize_version", __LINE__);
    }
    clp_cursor payload;
    if (!frame.window(clp_frame_header_size, length, payload)) return CLP_ERROR_NEED_MORE_DATA;
    if (length < terminator_size) return report(*sink, CLP_ERROR_INVALID_DATA, "clp_deserialize_version", __LINE__);
    if (!chain_is_whole(payload)) return report(*sink, CLP_ERROR_INVALID_DATA, "clp_deserialize_version", __LINE__);

    (void)clp_packet_init(packet);
    clp_cursor records;
    (void)payload.window(0, length - terminator_size, records);
    message_reader message(records, version);
    if (!clp_message(message, *packet)) {
        return report(*sink, CLP_ERROR_INVALID_DATA, "clp_deserialize_version", __LINE__);
    }
    *out_consumed = clp_frame_header_size + length;
    return CLP_ERROR_NO_ERROR;
}

clp_error clp_serialize(const log_sink* sink, const clp_packet* packet, uint64_t buffer_size, uint8_t* buffer,
                        uint64_t* out_size) {
    return clp_serialize_version(sink, clp_protocol_version, packet, buffer_size, buffer, out_size);
}

clp_error clp_deserialize(const log_sink* sink, const uint8_t* data, uint64_t size, clp_packet* packet,
                          uint64_t* out_consumed) {
    return clp_deserialize_version(sink, clp_protocol_version, data, size, packet, out_consumed);
}

clp_error clp_peek_message_size(const uint8_t* data, uint64_t size, uint64_t* out) {
    if (data == nullptr || out == nullptr) return CLP_ERROR_INVALID_PARAMETER;
    uint32_t length = 0;
    if (size <= clp_frame_header_size || !clp_cursor(data, size).u32_at(4, length)) return CLP_ERROR_NEED_MORE_DATA;
    *out = clp_frame_header_size + length;
    return CLP_ERROR_NO_ERROR;
}
