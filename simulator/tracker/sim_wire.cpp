#include "simulator/tracker/sim_wire.h"

namespace {

constexpr uint32_t count_word_bytes = 4;

int put_head(ztp_cursor& cursor, ztp_field_type type, uint64_t length) {
    if (length > UINT32_MAX) return -1;
    if (ztp_cursor_put_u8(cursor, static_cast<uint8_t>(type)) != 0) return -1;
    return ztp_cursor_put_u32(cursor, static_cast<uint32_t>(length));
}

} // namespace

void sim_out::s32(int32_t value) {
    check(put_head(*cursor, ZTP_FIELD_S32, 4));
    check(ztp_cursor_put_u32(*cursor, static_cast<uint32_t>(value)));
}

void sim_out::s64(int64_t value) {
    check(put_head(*cursor, ZTP_FIELD_S64, 8));
    check(ztp_cursor_put_u64(*cursor, static_cast<uint64_t>(value)));
}

void sim_out::fixed_float_array(std::span<const float> values) {
    check(put_head(*cursor, ZTP_FIELD_FIXED_FLOAT_ARRAY, count_word_bytes + 4 * values.size()));
    check(ztp_cursor_put_u32(*cursor, static_cast<uint32_t>(values.size())));
    for (float value : values) check(ztp_cursor_put_fixed16(*cursor, value));
}

void sim_out::string_array(std::span<const std::string> texts) {
    uint64_t length = count_word_bytes;
    for (const std::string& text : texts) length += count_word_bytes + text.size();
    check(put_head(*cursor, ZTP_FIELD_STRING_ARRAY, length));
    check(ztp_cursor_put_u32(*cursor, static_cast<uint32_t>(texts.size())));
    for (const std::string& text : texts) {
        check(ztp_cursor_put_u32(*cursor, static_cast<uint32_t>(text.size())));
        check(ztp_cursor_put_bytes(*cursor, text.data(), static_cast<uint32_t>(text.size())));
    }
}

sim_frame::sim_frame(std::size_t capacity) : bytes(capacity < ztp_header_bytes + 2 ? ztp_header_bytes + 2 : capacity) {
    (void)ztp_writer_init(writer, bytes);
    out.cursor = &writer.payload_cursor;
}

bool sim_frame::finish(ztp_kind_letter kind, uint32_t transaction_id, uint32_t opcode, uint32_t status) {
    if (out.failed) return false;
    // An answer with an error status carries nothing but its header.
    const uint32_t payload = status == 0 ? ztp_writer_payload_size(writer) : 0;
    if (ztp_writer_write_header(writer, {kind, transaction_id, 0, opcode, status, payload}) != 0) return false;
    bytes.resize(ztp_header_bytes + payload);
    return true;
}

int sim_read_u32_array(ztp_cursor& cursor, std::span<uint32_t> out, uint32_t* count) {
    ztp_cursor work = cursor;
    uint8_t type = 0;
    uint32_t length = 0;
    uint32_t n = 0;
    if (ztp_cursor_get_u8(work, &type) != 0 || type != ZTP_FIELD_U32_ARRAY) return -1;
    if (ztp_cursor_get_u32(work, &length) != 0 || ztp_cursor_get_u32(work, &n) != 0) return -1;
    if (uint64_t{n} * 4 + count_word_bytes != length || uint64_t{n} * 4 > work.readable) return -1;
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t value = 0;
        if (ztp_cursor_get_u32(work, &value) != 0) return -1;
        if (i < out.size()) out[i] = value;
    }
    *count = n;
    cursor = work;
    return 0;
}
