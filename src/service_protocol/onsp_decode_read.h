#pragma once
// What every decoder of a message member shares: reading absent tables as empty ones, the conversions of sent
// values, and the storage for a message's lists.

#include <onsp_schema_generated.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "service_protocol/onsp_context.h"
#include "service_protocol/onsp_message.h"

namespace onsp_decoding {
namespace wire = onsp_wire;

// Absent tables read as present with every field at its default. Reading them through an empty table, rather than
// testing for null at every field, keeps each default where the schema states it: a table whose vtable lists no
// field answers every accessor with its default and every sub-table, string and vector with null.
alignas(4) inline constexpr uint8_t empty_table_image[] = {
    4, 0, 4, 0, // vtable: its own size, the table's size
    4, 0, 0, 0, // table: offset back to the vtable
};

template <typename Table>
const Table& table_or_empty(const Table* table) {
    return table != nullptr ? *table : *static_cast<const Table*>(static_cast<const void*>(empty_table_image + 4));
}

template <typename Table>
const Table& table_at(const void* table) {
    return table_or_empty(static_cast<const Table*>(table));
}

inline uint32_t status_of(uint32_t sent) {
    return sent == 0 || (sent >= 2 && sent <= 7) ? sent : ONSP_STATUS_FAILURE;
}
inline uint64_t joined(uint32_t high, uint32_t low) {
    return uint64_t{high} << 32 | low;
}
inline uint32_t set_flag(uint8_t sent) {
    return sent != 0 ? 1 : 0;
}
inline uint32_t one_flag(uint32_t sent) {
    return sent == 1 ? 1 : 0;
}
inline uint32_t within(uint32_t sent, uint32_t low, uint32_t high, uint32_t otherwise) {
    return sent >= low && sent <= high ? sent : otherwise;
}
// A two-way choice sent as 0 or 1 arrives as 1 or 2, leaving 0 for anything else.
inline uint32_t choice_of(uint32_t sent) {
    return sent == 0 ? 1 : sent == 1 ? 2 : 0;
}
inline uint32_t state_of(uint32_t sent) {
    return within(sent, 0, 6, onsp_device_state_other);
}

template <size_t N>
void copy_text(char (&out)[N], const flatbuffers::String* text) {
    const size_t length = text != nullptr ? std::min<size_t>(text->size(), N - 1) : 0;
    if (length > 0) std::memcpy(out, text->data(), length);
    out[length] = '\0';
}

// The verifier has checked the terminator, so the text can be read where it lies.
inline const char* text_in_payload(const flatbuffers::String* text) {
    return text != nullptr ? text->c_str() : "";
}

inline void read_vector(float (&out)[3], const wire::Vector3* sent) {
    const auto& v = table_or_empty(sent);
    out[0] = v.x(), out[1] = v.y(), out[2] = v.z();
}

inline void read_point(float (&out)[2], const wire::Point2* sent) {
    const auto& p = table_or_empty(sent);
    out[0] = p.x(), out[1] = p.y();
}

inline uint64_t stamp_of(const wire::Stamp* sent) {
    const auto& s = table_or_empty(sent);
    return joined(s.high(), s.low());
}

// The lists of one message, released once its callback has returned.
class decode_storage {
public:
    explicit decode_storage(const custom_alloc& alloc) : alloc_(alloc) {}
    decode_storage(const decode_storage&) = delete;
    decode_storage& operator=(const decode_storage&) = delete;
    ~decode_storage() {
        for (size_t i = 0; i < held_; ++i) alloc_.free_func(alloc_.ctx, blocks_[i]);
    }

    // `count` zeroed elements, or NULL for none; false when they cannot be had.
    template <typename T>
    [[nodiscard]] bool take(uint32_t count, T*& out) {
        out = nullptr;
        if (count == 0) return true;
        if (held_ == std::size(blocks_) || count > UINT64_MAX / sizeof(T)) return false;
        const uint64_t bytes = uint64_t{count} * sizeof(T);
        void* block = alloc_.malloc_func(alloc_.ctx, bytes);
        if (block == nullptr) return false;
        std::memset(block, 0, static_cast<size_t>(bytes));
        blocks_[held_++] = block;
        out = static_cast<T*>(block);
        return true;
    }

private:
    const custom_alloc& alloc_;
    void* blocks_[2] = {};
    size_t held_ = 0;
};

using decode_fn = bool (*)(const void* table, onsp_message& message, decode_storage& storage);

// The decoders of members that hold a nested union.
bool decode_stream_sample(const void* table, onsp_message& message, decode_storage& storage);
bool decode_variant(const void* table, onsp_message& message, decode_storage& storage);
bool decode_status_variant(const void* table, onsp_message& message, decode_storage& storage);
bool decode_level(const void* table, onsp_message& message, decode_storage& storage);
bool decode_status_level(const void* table, onsp_message& message, decode_storage& storage);
} // namespace onsp_decoding
