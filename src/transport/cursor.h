#pragma once
// Every byte that a peer sends is read through a cursor that stays inside the message; every message we send is
// written through one that stays inside its buffer.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

struct byte_cursor {
    std::span<const uint8_t> bytes;
    std::size_t at = 0;
    bool ok = true; // false once a read ran past the end; every later read fails too

    // A little-endian u32.
    [[nodiscard]] uint32_t u32() {
        if (!ok || bytes.size() - at < 4) return fail<uint32_t>();
        const uint32_t value = uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
                               uint32_t{bytes[at + 3]} << 24;
        at += 4;
        return value;
    }

    // A text that ends with a NUL inside the message; it points into the message.
    [[nodiscard]] const char* text() {
        if (!ok || at >= bytes.size()) return fail<const char*>();
        const void* end = std::memchr(bytes.data() + at, 0, bytes.size() - at);
        if (end == nullptr) return fail<const char*>();
        const char* start = reinterpret_cast<const char*>(bytes.data() + at);
        at = static_cast<std::size_t>(static_cast<const uint8_t*>(end) - bytes.data()) + 1;
        return start;
    }

    [[nodiscard]] std::size_t left() const { return bytes.size() - at; }

private:
    template <typename T>
    T fail() {
        ok = false;
        return T{};
    }
};

struct byte_writer {
    std::span<uint8_t> bytes;
    std::size_t at = 0;
    bool ok = true; // false once a write did not fit

    void u32(uint32_t value) {
        if (!ok || bytes.size() - at < 4) {
            ok = false;
            return;
        }
        for (int shift = 0; shift < 32; shift += 8) bytes[at++] = static_cast<uint8_t>(value >> shift);
    }

    // The text and its NUL.
    void text(const char* value) {
        const std::size_t length = std::strlen(value) + 1;
        if (!ok || bytes.size() - at < length) {
            ok = false;
            return;
        }
        std::memcpy(bytes.data() + at, value, length);
        at += length;
    }
};
