#pragma once
// The visitors through which every record layout is both read and written. A layout is written once, as a
// function `fields(v, record)` that names each field of the record's fixed part with its offset; the reader, the
// writer and the measure (which finds the fixed size a writer needs) all run that same function.

#include <algorithm>
#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "corlane_protocol/clp_blob.h"
#include "corlane_protocol/clp_cursor.h"
#include "corlane_protocol/clp_enums.h"
#include "corlane_protocol/clp_writer.h"

// A layout takes its record as `record_of<T> auto&`: writable for the reader, const for the writer.
template <typename R, typename T>
concept record_of = std::same_as<std::remove_const_t<R>, T>;

// Values that travel as one u32 word, bit for bit.
template <typename T>
concept word_value = sizeof(T) == 4 && std::is_trivially_copyable_v<T>;

// Values that travel as two u32 words, the high word first.
template <typename T>
concept wide_value = std::same_as<std::remove_const_t<T>, int64_t> || std::same_as<std::remove_const_t<T>, uint64_t>;

// Whether a visitor fills records; the few layout steps that exist only on one side test it.
template <typename V>
inline constexpr bool reads = std::remove_cvref_t<V>::reading;

// The reader keeps every array element unless told otherwise.
inline constexpr auto keep_every = [](const auto&) { return true; };

// Reads the fields of one fixed part (or one array element) from peer bytes. A field that lies outside the fixed
// part, or a reference that reaches outside the variable part, fails the whole record; after the first failure
// nothing more is read.
class record_reader {
public:
    static constexpr bool reading = true;

    record_reader(const clp_cursor& fixed, const clp_cursor& variable, int32_t version)
        : fixed_(fixed), variable_(variable), version_(version) {}

    [[nodiscard]] bool ok() const { return ok_; }

    template <word_value T>
    void word(uint32_t offset, T& out) {
        uint32_t raw = 0;
        if (read(offset, raw)) out = std::bit_cast<T>(raw);
    }

    void boolean(uint32_t offset, uint8_t& out) {
        uint32_t raw = 0;
        if (read(offset, raw)) out = raw != 0 ? 1 : 0;
    }

    template <wide_value T>
    void wide(uint32_t offset, T& out) {
        uint32_t high = 0;
        uint32_t low = 0;
        if (read(offset, high) && read(offset + 4, low)) out = static_cast<T>(uint64_t{high} << 32 | low);
    }

    template <word_value T, std::size_t N>
    void words(uint32_t offset, T (&out)[N]) {
        for (std::size_t i = 0; i < N; ++i) word(offset + static_cast<uint32_t>(4 * i), out[i]);
    }

    template <wide_value T, std::size_t N>
    void wides(uint32_t offset, T (&out)[N]) {
        for (std::size_t i = 0; i < N; ++i) wide(offset + static_cast<uint32_t>(8 * i), out[i]);
    }

    // A count whose elements follow as records of their own; kept as announced, the caller bounds it.
    void count(uint32_t offset, int32_t& out, int32_t /*max*/) { word(offset, out); }

    void blob(uint32_t offset, clp_blob& out);

    template <std::size_t N>
    void text(uint32_t offset, char (&out)[N]) {
        text(offset, out, N);
    }

    void reserved(uint32_t offset, uint32_t width) {
        if (ok_ && !fixed_.contains(offset, width)) ok_ = false;
    }

    // Whether a group of fields added in protocol version `version`, ending at `group_end`, is to be read: the
    // caller's version and the record's own size must both reach it.
    [[nodiscard]] bool since(int32_t version, uint32_t group_end) const {
        return version_ >= version && fixed_.size() >= group_end;
    }

    // {count, offset} of `element_size`-byte elements in the variable part. A negative count means none; the
    // whole announced array must lie in the variable part. Elements are visited in order, and those that
    // `keep` accepts are stored until `elements` is full; `count` becomes the number stored.
    template <typename T, std::size_t N, typename Fields, typename Keep = decltype(keep_every)>
    void array(uint32_t offset, int32_t& count, T (&elements)[N], uint32_t element_size, Fields fields,
               Keep keep = keep_every) {
        clp_cursor items;
        uint64_t announced = 0;
        if (!array_items(offset, element_size, items, announced)) return;
        int32_t kept = 0;
        for (uint64_t i = 0; i < announced && kept < static_cast<int32_t>(N); ++i) {
            clp_cursor item;
            if (!items.window(i * element_size, element_size, item)) return fail();
            T& slot = elements[kept];
            record_reader element(item, variable_, version_);
            fields(element, slot);
            if (!element.ok()) return fail();
            if (keep(slot)) {
                ++kept;
            } else {
                std::memset(&slot, 0, sizeof slot);
            }
        }
        count = kept;
    }

private:
    void fail() { ok_ = false; }
    bool read(uint32_t offset, uint32_t& out) {
        if (ok_ && !fixed_.u32_at(offset, out)) ok_ = false;
        return ok_;
    }
    void text(uint32_t offset, char* out, std::size_t size);
    bool array_items(uint32_t offset, uint32_t element_size, clp_cursor& items, uint64_t& announced);

    clp_cursor fixed_;
    clp_cursor variable_;
    int32_t version_;
    bool ok_ = true;
};

// Writes the fields of one fixed part (or one array element) into the region the writer reserved for it, and
// what they refer to into the open variable part. After the first failure nothing more is written.
class record_writer {
public:
    static constexpr bool reading = false;

    record_writer(clp_writer& writer, uint8_t* fixed, uint32_t size, int32_t version)
        : writer_(writer), fixed_(fixed), size_(size), version_(version) {}

    [[nodiscard]] clp_error error() const { return error_; }

    template <word_value T>
    void word(uint32_t offset, const T& value) {
        store(offset, std::bit_cast<uint32_t>(value));
    }

    void boolean(uint32_t offset, const uint8_t& value) { store(offset, value != 0 ? 1 : 0); }

    template <wide_value T>
    void wide(uint32_t offset, const T& value) {
        const auto bits = static_cast<uint64_t>(value);
        store(offset, static_cast<uint32_t>(bits >> 32));
        store(offset + 4, static_cast<uint32_t>(bits));
    }

    template <word_value T, std::size_t N>
    void words(uint32_t offset, const T (&values)[N]) {
        for (std::size_t i = 0; i < N; ++i) word(offset + static_cast<uint32_t>(4 * i), values[i]);
    }

    template <wide_value T, std::size_t N>
    void wides(uint32_t offset, const T (&values)[N]) {
        for (std::size_t i = 0; i < N; ++i) wide(offset + static_cast<uint32_t>(8 * i), values[i]);
    }

    void count(uint32_t offset, const int32_t& value, int32_t max) { store(offset, bounded(value, max)); }

    void blob(uint32_t offset, const clp_blob& blob);

    template <std::size_t N>
    void text(uint32_t offset, const char (&text)[N]) {
        // A field filled to its last byte has no NUL; it is written cut, as a reader would store it.
        write_text(offset, text, strnlen_bounded(text, N));
    }

    void reserved(uint32_t offset, uint32_t width) {
        if (uint64_t{offset} + width > size_) fail(CLP_ERROR_INTERNAL);
    }

    [[nodiscard]] bool since(int32_t version, uint32_t /*group_end*/) const { return version_ >= version; }

    // Writes at most N elements, the number the record's count names (a negative count as none), and appends what
    // each element refers to behind the elements, in element order. `keep` filters only on reading.
    template <typename T, std::size_t N, typename Fields, typename Keep = decltype(keep_every)>
    void array(uint32_t offset, const int32_t& count, const T (&elements)[N], uint32_t element_size, Fields fields,
               Keep /*keep*/ = keep_every) {
        if (error_ != CLP_ERROR_NO_ERROR) return;
        const uint32_t n = bounded(count, static_cast<int32_t>(N));
        clp_reference reference{};
        uint8_t* items = nullptr;
        if (!clp_reserve_array(&writer_, n, element_size, &reference, &items)) return fail(CLP_ERROR_BUFFER_TOO_SMALL);
        store(offset, reference.length);
        store(offset + 4, reference.offset);
        for (uint32_t i = 0; i < n && error_ == CLP_ERROR_NO_ERROR; ++i) {
            record_writer element(writer_, items + uint64_t{i} * element_size, element_size, version_);
            fields(element, elements[i]);
            if (element.error() != CLP_ERROR_NO_ERROR) fail(element.error());
        }
    }

private:
    static uint32_t bounded(int32_t count, int32_t max) { return static_cast<uint32_t>(std::clamp(count, 0, max)); }
    static uint64_t strnlen_bounded(const char* text, std::size_t size) {
        const void* nul = std::memchr(text, 0, size);
        return nul != nullptr ? static_cast<uint64_t>(static_cast<const char*>(nul) - text) : size - 1;
    }
    void fail(clp_error error) {
        if (error_ == CLP_ERROR_NO_ERROR) error_ = error;
    }
    // A field beyond the region its layout was measured for is a fault of the layout, never of the data.
    void store(uint32_t offset, uint32_t value) {
        if (uint64_t{offset} + 4 > size_) return fail(CLP_ERROR_INTERNAL);
        clp_store_u32(fixed_ + offset, value);
    }
    void write_text(uint32_t offset, const char* text, uint64_t length);

    clp_writer& writer_;
    uint8_t* fixed_;
    uint32_t size_;
    int32_t version_;
    clp_error error_ = CLP_ERROR_NO_ERROR;
};

// Finds the fixed size that a record's layout takes at a protocol version: the end of its last field.
class record_measure {
public:
    static constexpr bool reading = false;

    explicit record_measure(int32_t version) : version_(version) {}

    [[nodiscard]] uint32_t size() const { return size_; }

    template <typename T>
    void word(uint32_t offset, const T&) {
        extend(offset, 4);
    }
    void boolean(uint32_t offset, const uint8_t&) { extend(offset, 4); }
    template <typename T>
    void wide(uint32_t offset, const T&) {
        extend(offset, 8);
    }
    template <typename T, std::size_t N>
    void words(uint32_t offset, const T (&)[N]) {
        extend(offset, 4 * N);
    }
    template <typename T, std::size_t N>
    void wides(uint32_t offset, const T (&)[N]) {
        extend(offset, 8 * N);
    }
    void count(uint32_t offset, const int32_t&, int32_t) { extend(offset, 4); }
    void blob(uint32_t offset, const clp_blob&) { extend(offset, 8); }
    template <std::size_t N>
    void text(uint32_t offset, const char (&)[N]) {
        extend(offset, 4);
    }
    void reserved(uint32_t offset, uint32_t width) { extend(offset, width); }
    [[nodiscard]] bool since(int32_t version, uint32_t /*group_end*/) const { return version_ >= version; }
    template <typename... Rest>
    void array(uint32_t offset, const Rest&...) {
        extend(offset, 8);
    }

private:
    void extend(uint32_t offset, std::size_t width) { size_ = std::max(size_, offset + static_cast<uint32_t>(width)); }

    int32_t version_;
    uint32_t size_ = 4; // the own size that starts every fixed part
};
