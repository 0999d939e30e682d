/*
 * Builds records in a caller's buffer by moving one position forward. clp_begin_record lays down a
 * fixed part and opens a variable part behind it; blobs, strings and arrays are then appended
 * there, and each call hands back an offset for the caller to store in the fixed part. The
 * variable part's size word stays zero until clp_close_variable fills it in. Beginning the next
 * record does that too, so the last record needs an explicit close.
 */
#include "corlane_protocol/clp_writer.h"

#include <cstring>

namespace {

uint64_t round_up_4(uint64_t n) {
    return (n + 3) & ~uint64_t{3};
}

bool has_room(const clp_writer* writer, uint64_t bytes) {
    // The sum is made in 64 bits, so one just past 2^32 compares as too large instead of wrapping.
    return writer->position + bytes <= writer->capacity;
}

// Takes `bytes` at the current position, zeroed; `has_room` has been checked.
uint8_t* take(clp_writer* writer, uint64_t bytes) {
    uint8_t* at = writer->base + writer->position;
    std::memset(at, 0, bytes);
    writer->position += static_cast<uint32_t>(bytes);
    return at;
}

uint32_t variable_offset(const clp_writer* writer) {
    return writer->position - writer->variable_start;
}

} // namespace

void clp_close_variable(clp_writer* writer) {
    if (writer->variable_open == 0) return;
    // The size counts its own word, so an empty variable part stores 4.
    clp_store_u32(writer->base + writer->variable_start, variable_offset(writer));
    writer->variable_open = 0;
}

bool clp_begin_record(clp_writer* writer, uint8_t** out_fixed, uint32_t fixed_size) {
    clp_close_variable(writer);
    const uint64_t fixed_bytes = round_up_4(fixed_size);
    // The 4 is the variable part's size word, checked together with the fixed part so that no half
    // record is left. The previous variable part is closed even when this fails.
    if (!has_room(writer, fixed_bytes + 4)) return false;
    uint8_t* fixed = take(writer, fixed_bytes);
    clp_store_u32(fixed, fixed_size);
    writer->variable_start = writer->position;
    take(writer, 4);
    writer->variable_open = 1;
    *out_fixed = fixed;
    return true;
}

bool clp_write_blob(clp_writer* writer, const uint8_t* data, uint64_t size, clp_reference* out) {
    if (writer->variable_open == 0) return false;
    if (data == nullptr || size == 0) {
        *out = {0, 0};
        return true;
    }
    if (!has_room(writer, round_up_4(size))) return false;
    // Must be taken before `take` moves the position. The first blob of a record gets offset 4.
    const uint32_t offset = variable_offset(writer);
    std::memcpy(take(writer, round_up_4(size)), data, size);
    *out = {static_cast<uint32_t>(size), offset};
    return true;
}

bool clp_write_string(clp_writer* writer, const char* text, uint64_t length, uint32_t* out_offset) {
    if (writer->variable_open == 0) return false;
    // The NUL comes from the zeroed bytes: 3 characters take 4 bytes, 4 characters take 8.
    const uint64_t bytes = round_up_4(length + 1);
    if (!has_room(writer, bytes)) return false;
    *out_offset = variable_offset(writer);
    std::memcpy(take(writer, bytes), text, length);
    return true;
}

bool clp_reserve_array(clp_writer* writer, uint32_t count, uint32_t element_size, clp_reference* out,
                       uint8_t** out_elements) {
    if (writer->variable_open == 0) return false;
    // Not rounded up, so element sizes must be multiples of 4 to keep what follows aligned.
    const uint64_t bytes = uint64_t{count} * element_size;
    if (!has_room(writer, bytes)) return false;
    *out = {count, variable_offset(writer)};
    *out_elements = take(writer, bytes);
    return true;
}
