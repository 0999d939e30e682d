#include "legacy_ztp/wire/requests.h"

#include <cstring>

#include "legacy_ztp/wire/fields.h"
#include "legacy_ztp/wire/little_endian.h"
#include "legacy_ztp/wire/message_writer.h"
#include "legacy_ztp/wire/structs.h"

namespace {

int write_arg(ztp_cursor& cursor, const ztp_arg& arg) {
    switch (arg.kind) {
    case ZTP_ARG_U32: return ztp_field_write_u32(cursor, arg.u32);
    case ZTP_ARG_FIXED_FLOAT: return ztp_field_write_fixed_float(cursor, arg.f32);
    case ZTP_ARG_FIXED_DOUBLE: return ztp_field_write_fixed_double(cursor, arg.f64);
    case ZTP_ARG_STRING: return ztp_field_write_string(cursor, arg.text);
    case ZTP_ARG_BLOB: return ztp_field_write_blob(cursor, arg.bytes.data, arg.bytes.size);
    case ZTP_ARG_U32_ARRAY:
        if (arg.u32s.items == nullptr && arg.u32s.count > 0) return -1;
        return ztp_field_write_u32_array(cursor, {arg.u32s.items, static_cast<std::size_t>(arg.u32s.count)});
    case ZTP_ARG_POINT3:
        return ztp_struct_write(cursor, ztp_point3d_layout, ztp_point3d{arg.point[0], arg.point[1], arg.point[2]});
    case ZTP_ARG_U32_PAIR: return ztp_struct_write(cursor, ztp_u32_pair_layout, ztp_u32_pair{arg.pair[0], arg.pair[1]});
    case ZTP_ARG_LIST_HEADER: return ztp_field_write_list_header(cursor, arg.list.count, arg.list.item_type);
    case ZTP_ARG_STREAM: return ztp_field_write_u32(cursor, ztp_stream_type_to_opcode(arg.stream));
    }
    return -1;
}

} // namespace

uint64_t ztp_build(const ztp_request& request, uint32_t transaction_id, std::span<const ztp_arg> args,
                   std::span<uint8_t> buffer) {
    ztp_message_writer writer{};
    if (ztp_writer_init(writer, buffer) != 0) return 0;
    std::size_t next = 0;
    for (uint32_t i = 0; i < request.field_count; ++i) {
        const ztp_request_field& field = request.fields[i];
        const ztp_arg* value = &field.value;
        if (!field.fixed) {
            if (next == args.size() || args[next].kind != field.kind) return 0;
            value = &args[next++];
        }
        if (write_arg(writer.payload_cursor, *value) != 0) return 0;
    }
    if (next != args.size()) return 0;
    const uint32_t payload_size = ztp_writer_payload_size(writer);
    const ztp_frame_header header{ZTP_LETTER_REQUEST, transaction_id, 0, request.opcode, 0, payload_size};
    if (ztp_writer_write_header(writer, header) != 0) return 0;
    return uint64_t{ztp_header_bytes} + payload_size;
}

uint32_t ztp_build_timesync_request(uint32_t sequence, std::span<uint8_t, ztp_timesync_bytes> out) {
    std::memset(out.data(), 0, out.size());
    ztp_put_le32(out.data(), ZTP_TIMESYNC_SUCCESS);
    ztp_put_le32(out.data() + 4, sequence);
    return ztp_timesync_bytes;
}

ztp_timesync_result ztp_parse_timesync_reply(std::span<const uint8_t> data, ztp_timesync_reply* out) {
    if (data.data() == nullptr || out == nullptr) return ZTP_TIMESYNC_NULL;
    if (data.size() != ztp_timesync_bytes) return ZTP_TIMESYNC_REFUSED;
    const uint32_t kind = ztp_get_le32(data.data());
    if (kind != ZTP_TIMESYNC_SUCCESS && kind != ZTP_TIMESYNC_FAILURE) return ZTP_TIMESYNC_REFUSED;
    *out = {static_cast<ztp_timesync_kind>(kind), ztp_get_le32(data.data() + 4), ztp_get_le32(data.data() + 8),
            ztp_get_le32(data.data() + 12)};
    return ZTP_TIMESYNC_OK;
}
