/*
 * Reads and writes single typed fields through a ztp_cursor. Readers check the type byte and the
 * length or count word before they give out a value, and writers produce the same layout. Work of
 * several steps runs on a copy of the cursor that replaces the caller's on success. The copy
 * guards positions, not bytes: reading a string shifts its text inside the cursor's memory, so a
 * nonempty string field can be parsed once.
 */
#include "legacy_ztp/wire/fields.h"

#include <cstdio>
#include <cstring>
#include <limits>

#include "legacy_ztp/wire/structs.h"

namespace {

// The count word belongs to the value, so length words written for strings, blobs and arrays
// include these 4 bytes.
constexpr uint32_t count_word_bytes = 4;
// Even the smallest field has this many bytes: a 5-byte head, then a 4-byte value or count word.
constexpr uint32_t peek_bytes = ztp_field_head_bytes + 4;
// Held in 64 bits so that sizes are compared with it before they are narrowed.
constexpr uint64_t length_word_max = std::numeric_limits<uint32_t>::max();

// Consumes the type byte; a mismatch is reported where the protocol has always reported it.
int expect_type(ztp_cursor& cursor, ztp_field_type expected) {
    uint8_t type = 0;
    if (ztp_cursor_get_u8(cursor, &type) != 0) return -1;
    // The type byte is already consumed here, which is why callers pass a copy of the cursor.
    if (type != expected) {
        std::printf("E: Expected field type %d, but got %d\n", static_cast<int>(expected), static_cast<int>(type));
        return -1;
    }
    return 0;
}

// Type byte and the length word, which must equal `width`.
int expect_fixed(ztp_cursor& cursor, ztp_field_type expected, uint32_t width) {
    uint32_t length = 0;
    if (expect_type(cursor, expected) != 0 || ztp_cursor_get_u32(cursor, &length) != 0) return -1;
    return length == width ? 0 : -1;
}

// Type byte, the ignored length word, and the count word of a variable-size field.
int expect_counted(ztp_cursor& cursor, ztp_field_type expected, uint32_t* count) {
    uint32_t length = 0;
    if (expect_type(cursor, expected) != 0 || ztp_cursor_get_u32(cursor, &length) != 0) return -1;
    // The count, not the length word, decides how far the readers go.
    return ztp_cursor_get_u32(cursor, count);
}

// Terminates n text bytes in place by moving them onto the byte in front of them.
int take_text_in_place(ztp_cursor& cursor, uint32_t n, const char** text) {
    if (n > cursor.readable) return -1;
    // Needs a length or count word read just before: its last byte is the one overwritten. 00 00
    // 00 03 'a' 'b' 'c' becomes 00 00 00 'a' 'b' 'c' 00, so nothing behind the text is touched.
    uint8_t* start = ztp_cursor_read_pointer(cursor) - 1;
    // Source and destination overlap by all but one byte, which memcpy would not allow.
    std::memmove(start, start + 1, n);
    start[n] = 0;
    *text = reinterpret_cast<const char*>(start);
    return ztp_cursor_skip(cursor, n);
}

int write_head(ztp_cursor& cursor, ztp_field_type type, uint64_t length) {
    // The length arrives in 64 bits, so one that is too large is refused here instead of being cut
    // to 32 bits.
    if (length > length_word_max) return -1;
    // This byte may go in and the length word then fail for lack of room; callers therefore work
    // on a copied cursor.
    if (ztp_cursor_put_u8(cursor, static_cast<uint8_t>(type)) != 0) return -1;
    return ztp_cursor_put_u32(cursor, static_cast<uint32_t>(length));
}

// Runs a read or write on a copy of the cursor and keeps the copy only when it succeeds.
template <typename Step>
int all_or_nothing(ztp_cursor& cursor, Step step) {
    // The copy shares the data pointer. Bytes stored by a failed write stay in memory, but at or
    // after the original write_pos, where the next put overwrites them.
    ztp_cursor work = cursor;
    if (step(work) != 0) return -1;
    cursor = work;
    return 0;
}

// A string or blob: head, count word, bytes.
int write_counted_bytes(ztp_cursor& cursor, ztp_field_type type, const void* data, uint64_t size) {
    if (data == nullptr && size > 0) return -1;
    // Subtracting from the limit avoids the overflow that size + 4 could have near 2^64. The
    // largest size let through is 4294967291, so the casts below lose nothing.
    if (size > length_word_max - count_word_bytes) return -1;
    return all_or_nothing(cursor, [&](ztp_cursor& c) {
        if (write_head(c, type, size + count_word_bytes) != 0) return -1;
        if (ztp_cursor_put_u32(c, static_cast<uint32_t>(size)) != 0) return -1;
        return ztp_cursor_put_bytes(c, data, static_cast<uint32_t>(size));
    });
}

// The length word of a fixed field, read in place.
uint32_t length_word_at(const uint8_t* head) {
    // Needs 5 readable bytes, which the caller has checked; head[0] is the type. The casts come
    // before the shifts because a byte promoted to int could be shifted into the sign bit.
    return static_cast<uint32_t>(head[1]) << 24 | static_cast<uint32_t>(head[2]) << 16 |
           static_cast<uint32_t>(head[3]) << 8 | head[4];
}

// The reader of the value is a template argument so that it is inlined into each field's function.
template <auto get, typename T>
int read_fixed(ztp_cursor& cursor, ztp_field_type type, uint32_t width, T* value) {
    // Nearly every field of a sample is whole in the frame: its head is checked where it lies, and only the value
    // goes through the cursor. A short one takes the careful road, which fails it the same way.
    if (cursor.readable >= ztp_field_head_bytes + width) {
        const uint8_t* head = ztp_cursor_read_pointer(cursor);
        if (head[0] != type) {
            // expect_type is called for its message and its -1; the probe is thrown away, so the
            // caller's cursor stays on the field.
            ztp_cursor probe = cursor;
            return expect_type(probe, type); // tells of the wrong type
        }
        if (length_word_at(head) != width) return -1;
        // The head skip cannot fail after the size check above, and the copy keeps the caller's
        // cursor in place should `get` fail.
        ztp_cursor work = cursor;
        (void)ztp_cursor_skip(work, ztp_field_head_bytes);
        if (get(work, value) != 0) return -1;
        cursor = work;
        return 0;
    }
    // The type is still checked first: with 7 of 9 bytes present, a wrong type is reported
    // although the field is incomplete.
    return all_or_nothing(cursor, [&](ztp_cursor& c) {
        if (expect_fixed(c, type, width) != 0) return -1;
        return get(c, value);
    });
}

// read_fixed needs a reader whose output has the field's own type, hence this wrapper around the
// unsigned read. FF FF FF FE comes out as -2.
int get_s32(ztp_cursor& c, int32_t* value) {
    uint32_t word = 0;
    if (ztp_cursor_get_u32(c, &word) != 0) return -1;
    *value = static_cast<int32_t>(word);
    return 0;
}

int get_s64(ztp_cursor& c, int64_t* value) {
    uint64_t word = 0;
    if (ztp_cursor_get_u64(c, &word) != 0) return -1;
    *value = static_cast<int64_t>(word);
    return 0;
}

// Reads an array of strings, keeping the first out.size() pointers. `refuse_longer` fails an array that holds
// more than that before any item is read.
int read_strings(ztp_cursor& cursor, std::span<const char*> out, uint32_t* count, bool refuse_longer) {
    uint32_t n = 0;
    // Should a later item fail, the position is unchanged, but earlier items have already been
    // shifted and their pointers stored in `out`.
    ztp_cursor work = cursor;
    if (expect_counted(work, ZTP_FIELD_STRING_ARRAY, &n) != 0) return -1;
    if (refuse_longer) {
        *count = n;
        // *count is set before this test, so a refused caller can see how many pointers the array
        // needs.
        if (n > out.size()) return -1;
    }
    // n is not compared with the readable bytes. Each item uses up at least its 4-byte length
    // word, so an inflated n ends in -1 when the data runs out.
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t length = 0;
        const char* text = nullptr;
        // Terminating an item changes its own length word and text, both already read, and leaves
        // the next item's length word whole.
        if (ztp_cursor_get_u32(work, &length) != 0 || take_text_in_place(work, length, &text) != 0) return -1;
        // Items past the end of `out` are still walked, to bring the cursor to the next field.
        // Three items with room for two give *count == 2.
        if (i < out.size()) out[i] = text;
    }
    *count = n < out.size() ? n : static_cast<uint32_t>(out.size());
    cursor = work;
    return 0;
}

} // namespace

int ztp_field_read_s32(ztp_cursor& cursor, int32_t* value) {
    return read_fixed<get_s32>(cursor, ZTP_FIELD_S32, 4, value);
}

int ztp_field_read_u32(ztp_cursor& cursor, uint32_t* value) {
    return read_fixed<ztp_cursor_get_u32>(cursor, ZTP_FIELD_U32, 4, value);
}

int ztp_field_read_fixed_float(ztp_cursor& cursor, float* value) {
    return read_fixed<ztp_cursor_get_fixed16>(cursor, ZTP_FIELD_FIXED_FLOAT, 4, value);
}

int ztp_field_read_fixed_double(ztp_cursor& cursor, double* value) {
    return read_fixed<ztp_cursor_get_fixed42>(cursor, ZTP_FIELD_FIXED_DOUBLE, 8, value);
}

// Stops in front of the first member; the members are left for the caller to read or skip.
int ztp_field_read_struct_header(ztp_cursor& cursor, uint32_t* word) {
    return read_fixed<ztp_cursor_get_u32>(cursor, ZTP_FIELD_STRUCT, 4, word);
}

int ztp_field_read_s64(ztp_cursor& cursor, int64_t* value) {
    return read_fixed<get_s64>(cursor, ZTP_FIELD_S64, 8, value);
}

int ztp_field_read_u64(ztp_cursor& cursor, uint64_t* value) {
    return read_fixed<ztp_cursor_get_u64>(cursor, ZTP_FIELD_U64, 8, value);
}

// `out` must point to exactly the type its case casts to; the compiler cannot check this through
// void*.
int ztp_field_read_as(ztp_cursor& cursor, ztp_field_type type, void* out) {
    switch (type) {
    case ZTP_FIELD_S32: return ztp_field_read_s32(cursor, static_cast<int32_t*>(out));
    case ZTP_FIELD_U32: return ztp_field_read_u32(cursor, static_cast<uint32_t*>(out));
    case ZTP_FIELD_FIXED_FLOAT: return ztp_field_read_fixed_float(cursor, static_cast<float*>(out));
    case ZTP_FIELD_FIXED_DOUBLE: return ztp_field_read_fixed_double(cursor, static_cast<double*>(out));
    case ZTP_FIELD_STRUCT: return ztp_field_read_struct_header(cursor, static_cast<uint32_t*>(out));
    case ZTP_FIELD_S64: return ztp_field_read_s64(cursor, static_cast<int64_t*>(out));
    case ZTP_FIELD_U64: return ztp_field_read_u64(cursor, static_cast<uint64_t*>(out));
    case ZTP_FIELD_STRING: return ztp_field_read_string(cursor, static_cast<const char**>(out));
    // Blobs and arrays need a size or count beside the value, so they fail here with nothing
    // consumed.
    default: return -1;
    }
}

int ztp_field_read_string(ztp_cursor& cursor, const char** text) {
    return all_or_nothing(cursor, [&](ztp_cursor& c) {
        uint32_t n = 0;
        if (expect_counted(c, ZTP_FIELD_STRING, &n) != 0) return -1;
        return take_text_in_place(c, n, text);
    });
}

int ztp_field_read_blob(ztp_cursor& cursor, const uint8_t** data, uint32_t* size) {
    return all_or_nothing(cursor, [&](ztp_cursor& c) {
        uint32_t n = 0;
        // The bounds check precedes both assignments, so a truncated blob leaves the outputs
        // alone. The bytes are not moved or terminated.
        if (expect_counted(c, ZTP_FIELD_BLOB, &n) != 0 || n > c.readable) return -1;
        *data = ztp_cursor_read_pointer(c);
        *size = n;
        return ztp_cursor_skip(c, n);
    });
}

int ztp_field_read_fixed_float_array(ztp_cursor& cursor, std::span<float> out, uint32_t* count) {
    return all_or_nothing(cursor, [&](ztp_cursor& c) {
        uint32_t n = 0;
        if (expect_counted(c, ZTP_FIELD_FIXED_FLOAT_ARRAY, &n) != 0) return -1;
        for (uint32_t i = 0; i < n; ++i) {
            float value = 0;
            if (ztp_cursor_get_fixed16(c, &value) != 0) return -1;
            // Five values with room for three fill `out`, give *count == 3 and consume all 20
            // bytes. On a later failure `out` may be partly filled while *count is unchanged.
            if (i < out.size()) out[i] = value;
        }
        *count = n < out.size() ? n : static_cast<uint32_t>(out.size());
        return 0;
    });
}

int ztp_field_read_string_array(ztp_cursor& cursor, std::span<const char*> out, uint32_t* count) {
    return read_strings(cursor, out, count, true);
}

int ztp_field_read_string_array_head(ztp_cursor& cursor, std::span<const char*> out, uint32_t* count) {
    return read_strings(cursor, out, count, false);
}

int ztp_field_peek(const ztp_cursor& cursor, ztp_field_info* info) {
    *info = {};
    // Failure leaves info->type at 0, which is no ztp_field_type.
    if (cursor.readable < peek_bytes) return -1;
    ztp_cursor look = cursor;
    uint8_t type = 0;
    uint32_t length = 0;
    if (ztp_cursor_get_u8(look, &type) != 0 || ztp_cursor_get_u32(look, &length) != 0) return -1;
    // Unknown types are passed on as they are, and success does not mean that the whole value is
    // readable.
    info->type = type;
    if (type == ZTP_FIELD_STRUCT) {
        uint32_t word = 0;
        if (ztp_cursor_get_u32(look, &word) != 0) return -1;
        info->struct_id = static_cast<uint16_t>(ztp_struct_id_of(word));
        info->field_count = static_cast<uint16_t>(ztp_struct_field_count(word));
    }
    return 0;
}

int ztp_field_skip(ztp_cursor& cursor) {
    return ztp_field_skip_fields(cursor, 1);
}

int ztp_field_skip_fields(ztp_cursor& cursor, uint64_t count) {
    // Fields of nested structs follow their header in order, so one running count of the fields still to pass
    // over walks any depth.
    return all_or_nothing(cursor, [&](ztp_cursor& c) {
        // For one struct of two plain fields `left` goes 1, then 3 after its header, then 2, 1 and
        // 0. A count of 0 succeeds without moving.
        for (uint64_t left = count; left > 0; --left) {
            uint8_t type = 0;
            uint32_t length = 0;
            if (ztp_cursor_get_u8(c, &type) != 0 || ztp_cursor_get_u32(c, &length) != 0) return -1;
            // Anything but a struct, known type or not, is passed over by its length word alone.
            if (type == ZTP_FIELD_STRUCT) {
                uint32_t word = 0;
                if (ztp_cursor_get_u32(c, &word) != 0) return -1;
                // A member count beyond the data ends in -1 at the first head that cannot be read.
                left += ztp_struct_field_count(word);
            } else if (ztp_cursor_skip(c, length) != 0) {
                return -1;
            }
        }
        return 0;
    });
}

int ztp_field_write_u32(ztp_cursor& cursor, uint32_t value) {
    return all_or_nothing(cursor, [&](ztp_cursor& c) {
        if (write_head(c, ZTP_FIELD_U32, 4) != 0) return -1;
        return ztp_cursor_put_u32(c, value);
    });
}

int ztp_field_write_fixed_float(ztp_cursor& cursor, float value) {
    return all_or_nothing(cursor, [&](ztp_cursor& c) {
        if (write_head(c, ZTP_FIELD_FIXED_FLOAT, 4) != 0) return -1;
        // A NaN or out-of-range value is refused after the head is in; dropping the copy takes the
        // head back as well.
        return ztp_cursor_put_fixed16(c, value);
    });
}

int ztp_field_write_fixed_double(ztp_cursor& cursor, double value) {
    return all_or_nothing(cursor, [&](ztp_cursor& c) {
        if (write_head(c, ZTP_FIELD_FIXED_DOUBLE, 8) != 0) return -1;
        return ztp_cursor_put_fixed42(c, value);
    });
}

// The caller must write the members next, as fields of their own; their number is not compared
// with the word.
int ztp_field_write_struct_header(ztp_cursor& cursor, uint32_t word) {
    return all_or_nothing(cursor, [&](ztp_cursor& c) {
        if (write_head(c, ZTP_FIELD_STRUCT, 4) != 0) return -1;
        return ztp_cursor_put_u32(c, word);
    });
}

int ztp_field_write_string(ztp_cursor& cursor, const char* text) {
    if (text == nullptr) return -1;
    // The terminator is not sent: "abc" gets length 7 and count 3, an empty text length 4 and
    // count 0.
    return write_counted_bytes(cursor, ZTP_FIELD_STRING, text, std::strlen(text));
}

int ztp_field_write_blob(ztp_cursor& cursor, const void* data, uint64_t size) {
    return write_counted_bytes(cursor, ZTP_FIELD_BLOB, data, size);
}

int ztp_field_write_u32_array(ztp_cursor& cursor, std::span<const uint32_t> values) {
    // Dividing the limit avoids overflow in the multiplication; up to 1073741822 values pass.
    if (values.size() > (length_word_max - count_word_bytes) / 4) return -1;
    return all_or_nothing(cursor, [&](ztp_cursor& c) {
        // Three values give length 16 and count 3, 21 bytes with the head.
        if (write_head(c, ZTP_FIELD_U32_ARRAY, 4 * values.size() + count_word_bytes) != 0) return -1;
        if (ztp_cursor_put_u32(c, static_cast<uint32_t>(values.size())) != 0) return -1;
        for (uint32_t value : values) {
            if (ztp_cursor_put_u32(c, value) != 0) return -1;
        }
        return 0;
    });
}
