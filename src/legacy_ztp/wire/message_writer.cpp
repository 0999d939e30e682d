#include "legacy_ztp/wire/message_writer.h"

#include <cstring>
#include <limits>

namespace {
constexpr std::size_t fields_start = ztp_header_bytes + ztp_prefix_bytes;
// So that the payload size, prefix included, always fits its header word.
constexpr std::size_t most_field_bytes = std::numeric_limits<uint32_t>::max() - ztp_prefix_bytes;
} // namespace

int ztp_writer_init(ztp_message_writer& writer, std::span<uint8_t> buffer) {
    writer = {};
    if (buffer.size() != ztp_header_bytes && buffer.size() < fields_start) return -1;
    std::memset(buffer.data(), 0, buffer.size() < fields_start ? buffer.size() : fields_start);
    ztp_cursor_init(writer.header_cursor, buffer.data(), ztp_header_bytes);
    const std::size_t room = buffer.size() > fields_start ? buffer.size() - fields_start : 0;
    ztp_cursor_init(writer.payload_cursor, buffer.size() >= fields_start ? buffer.data() + fields_start : nullptr,
                    static_cast<uint32_t>(room < most_field_bytes ? room : most_field_bytes));
    return 0;
}

uint32_t ztp_writer_payload_size(const ztp_message_writer& writer) {
    const uint32_t written = writer.payload_cursor.write_pos;
    return written == 0 ? 0 : written + ztp_prefix_bytes;
}

int ztp_writer_write_header(ztp_message_writer& writer, const ztp_frame_header& header) {
    return ztp_header_put(writer.header_cursor, header);
}
