#include "corlane_protocol/clp_fields.h"

namespace {
// References count from the variable part's size word, so a real one is never below it.
constexpr uint32_t first_data_offset = 4;
} // namespace

void record_reader::blob(uint32_t offset, clp_blob& out) {
    uint32_t size = 0;
    uint32_t data_offset = 0;
    if (!read(offset, size) || !read(offset + 4, data_offset)) return;
    if (size == 0 || data_offset == 0) {
        out = {nullptr, 0};
        return;
    }
    clp_cursor bytes;
    if (data_offset < first_data_offset || !variable_.window(data_offset, size, bytes)) return fail();
    out = {bytes.data(), size};
}

void record_reader::text(uint32_t offset, char* out, std::size_t size) {
    uint32_t text_offset = 0;
    if (!read(offset, text_offset)) return;
    const char* text = nullptr;
    uint64_t length = 0;
    if (text_offset < first_data_offset || !variable_.text_at(text_offset, text, length)) return fail();
    const auto kept = static_cast<std::size_t>(std::min<uint64_t>(length, size - 1));
    std::memcpy(out, text, kept);
    out[kept] = '\0';
}

bool record_reader::array_items(uint32_t offset, uint32_t element_size, clp_cursor& items, uint64_t& announced) {
    uint32_t count = 0;
    uint32_t items_offset = 0;
    if (!read(offset, count) || !read(offset + 4, items_offset)) return false;
    const auto signed_count = std::bit_cast<int32_t>(count);
    announced = signed_count > 0 ? static_cast<uint64_t>(signed_count) : 0;
    if (announced == 0) return true;
    if (items_offset < first_data_offset || !variable_.window(items_offset, announced * element_size, items)) {
        fail();
        return false;
    }
    return true;
}

void record_writer::blob(uint32_t offset, const clp_blob& blob) {
    if (error_ != CLP_ERROR_NO_ERROR) return;
    clp_reference reference{};
    if (!clp_write_blob(&writer_, blob.data, blob.size, &reference)) return fail(CLP_ERROR_BUFFER_TOO_SMALL);
    store(offset, reference.length);
    store(offset + 4, reference.offset);
}

void record_writer::write_text(uint32_t offset, const char* text, uint64_t length) {
    if (error_ != CLP_ERROR_NO_ERROR) return;
    uint32_t text_offset = 0;
    if (!clp_write_string(&writer_, text, length, &text_offset)) return fail(CLP_ERROR_BUFFER_TOO_SMALL);
    store(offset, text_offset);
}
