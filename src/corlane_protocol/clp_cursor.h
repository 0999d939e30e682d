#pragma once
// The only way the decoder looks at bytes from a peer: a window that checks every offset and length against its
// size, in 64 bits, so that no announced length or count can wrap a check.

#include <cstdint>
#include <cstring>

class clp_cursor {
public:
    clp_cursor() = default;
    clp_cursor(const uint8_t* data, uint64_t size) : data_(data), size_(size) {}

    [[nodiscard]] const uint8_t* data() const { return data_; }
    [[nodiscard]] uint64_t size() const { return size_; }
    [[nodiscard]] uint64_t position() const { return position_; }

    [[nodiscard]] bool contains(uint64_t offset, uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }

    // The little-endian u32 at `offset`.
    [[nodiscard]] bool u32_at(uint64_t offset, uint32_t& out) const {
        if (!contains(offset, 4)) return false;
        const uint8_t* p = data_ + offset;
        out = uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
        return true;
    }

    // The bytes [offset, offset + length) as a window of their own.
    [[nodiscard]] bool window(uint64_t offset, uint64_t length, clp_cursor& out) const {
        if (!contains(offset, length)) return false;
        out = clp_cursor(data_ + offset, length);
        return true;
    }

    // The text at `offset`, up to and without the first NUL, which must lie inside the window.
    [[nodiscard]] bool text_at(uint64_t offset, const char*& out, uint64_t& length) const {
        if (offset >= size_) return false;
        const void* nul = std::memchr(data_ + offset, 0, size_ - offset);
        if (nul == nullptr) return false;
        out = reinterpret_cast<const char*>(data_ + offset);
        length = static_cast<uint64_t>(static_cast<const uint8_t*>(nul) - (data_ + offset));
        return true;
    }

    // Sequential reading, from the start of the window.
    [[nodiscard]] bool next_u32(uint32_t& out) {
        if (!u32_at(position_, out)) return false;
        position_ += 4;
        return true;
    }
    [[nodiscard]] bool next_window(uint64_t length, clp_cursor& out) {
        if (!window(position_, length, out)) return false;
        position_ += length;
        return true;
    }

private:
    const uint8_t* data_ = nullptr;
    uint64_t size_ = 0;
    uint64_t position_ = 0;
};
