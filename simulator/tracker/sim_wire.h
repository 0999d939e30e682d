#pragma once
// What the tracker writes that the client never does: responses, notifications and stream data, and the field
// types only a tracker sends. Built on the codec's cursor, field writers and struct layouts.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "legacy_ztp/wire/cursor.h"
#include "legacy_ztp/wire/fields.h"
#include "legacy_ztp/wire/frame_header.h"
#include "legacy_ztp/wire/message_writer.h"
#include "legacy_ztp/wire/structs.h"

// Writes fields into a payload and remembers whether any of them did not fit, so that a builder writes
// straight on and looks once at the end.
struct sim_out {
    ztp_cursor* cursor;
    bool failed = false;

    void check(int result) { failed = failed || result != 0; }
    void u32(uint32_t value) { check(ztp_field_write_u32(*cursor, value)); }
    void s32(int32_t value);
    void s64(int64_t value);
    void fixed_float(float value) { check(ztp_field_write_fixed_float(*cursor, value)); }
    void fixed_double(double value) { check(ztp_field_write_fixed_double(*cursor, value)); }
    void string(const std::string& text) { check(ztp_field_write_string(*cursor, text.c_str())); }
    void blob(std::span<const uint8_t> bytes) { check(ztp_field_write_blob(*cursor, bytes.data(), bytes.size())); }
    void struct_header(uint32_t word) { check(ztp_field_write_struct_header(*cursor, word)); }
    void list_header(uint32_t count, uint32_t item_type) {
        check(ztp_field_write_list_header(*cursor, count, item_type));
    }
    void fixed_float_array(std::span<const float> values);
    void string_array(std::span<const std::string> texts);
    void point2d(float x, float y) { check(ztp_struct_write(*cursor, ztp_point2d_layout, ztp_point2d{x, y})); }
    void point3d(const float* xyz) {
        check(ztp_struct_write(*cursor, ztp_point3d_layout, ztp_point3d{xyz[0], xyz[1], xyz[2]}));
    }
    void point3f(const float* xyz) {
        check(ztp_struct_write(*cursor, ztp_point3f_layout, ztp_point3f{xyz[0], xyz[1], xyz[2]}));
    }
    template <typename Record>
    void record(const ztp_struct_layout<Record>& layout, const Record& value) {
        check(ztp_struct_write(*cursor, layout, value));
    }
};

// One frame laid out in its own buffer: fields go to `out`, finish() writes the header and trims the buffer.
struct sim_frame {
    std::vector<uint8_t> bytes;
    ztp_message_writer writer{};
    sim_out out{nullptr};

    explicit sim_frame(std::size_t capacity);
    // The writer points into the buffer.
    sim_frame(const sim_frame&) = delete;
    sim_frame& operator=(const sim_frame&) = delete;
    // False when a field did not fit; the frame is then not to be sent.
    [[nodiscard]] bool finish(ztp_kind_letter kind, uint32_t transaction_id, uint32_t opcode, uint32_t status);
};

// A u32 array field (type 23), which only requests carry: up to out.size() values are kept, *count is the
// array's length. -1 when it is not one or does not fit the payload.
[[nodiscard]] int sim_read_u32_array(ztp_cursor& cursor, std::span<uint32_t> out, uint32_t* count);
