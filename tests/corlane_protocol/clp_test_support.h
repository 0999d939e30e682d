#pragma once
// Helpers for the codec's tests: expected bytes written out by hand, and encoding and decoding with a recorded
// log sink.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>
#include <vector>

#include "corlane_protocol/clp_codec.h"
#include "support/log_recorder.h"

using bytes = std::vector<uint8_t>;

// Little-endian words and raw characters, appended in the order given.
class wire {
public:
    wire& words(std::initializer_list<uint32_t> values) {
        for (uint32_t v : values) {
            for (int shift = 0; shift < 32; shift += 8) bytes_.push_back(static_cast<uint8_t>(v >> shift));
        }
        return *this;
    }
    // Exactly the characters given, NULs and padding included.
    wire& chars(std::string_view text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    wire& raw(const bytes& more) {
        bytes_.insert(bytes_.end(), more.begin(), more.end());
        return *this;
    }
    [[nodiscard]] const bytes& get() const { return bytes_; }
    [[nodiscard]] uint32_t size() const { return static_cast<uint32_t>(bytes_.size()); }

private:
    bytes bytes_;
};

// A frame around `payload`, with its header.
inline bytes framed(const wire& payload) {
    wire frame;
    frame.words({clp_frame_magic, payload.size(), payload.size() ^ clp_frame_magic}).raw(payload.get());
    return frame.get();
}

// The first record and an operation record with one id, as every request and package begins.
inline wire opening(uint32_t operation, uint32_t id) {
    return wire().words({12, 1, operation, 4, 8, id, 4});
}

inline uint32_t word_at(const bytes& data, std::size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | data.at(offset + static_cast<std::size_t>(i));
    return v;
}

inline void put_word(bytes& data, std::size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) data.at(offset + static_cast<std::size_t>(i)) = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t float_bits(float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// Frame offset of the record that follows the operation record, found from the operation record's own size.
inline std::size_t record_at(const bytes& frame) {
    constexpr std::size_t operation_record = 12 + 16;
    return operation_record + word_at(frame, operation_record) + 4;
}

// The frame with a word of the record behind the operation record replaced.
inline bytes with_record_word(bytes frame, std::size_t offset_in_record, uint32_t value) {
    put_word(frame, record_at(frame) + offset_in_record, value);
    return frame;
}

// The frame with the fixed part of the record behind the operation record `delta` bytes longer or shorter.
inline bytes resized_record(const bytes& frame, int delta) {
    const std::size_t at = record_at(frame);
    const uint32_t own = word_at(frame, at);
    bytes out(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(at + own + std::min(delta, 0)));
    out.insert(out.end(), static_cast<std::size_t>(std::max(delta, 0)), 0);
    out.insert(out.end(), frame.begin() + static_cast<std::ptrdiff_t>(at + own), frame.end());
    const auto length = static_cast<uint32_t>(out.size() - 12);
    put_word(out, 4, length);
    put_word(out, 8, length ^ clp_frame_magic);
    put_word(out, at, own + static_cast<uint32_t>(delta));
    return out;
}

struct codec_fixture {
    log_recorder log;
    log_sink sink = log.sink("codec");

    // Serializes into a buffer far larger than any test frame; on failure the result is empty and last_error says why.
    bytes encode(const clp_packet& packet, int32_t version = clp_protocol_version) {
        bytes buffer(1 << 16);
        uint64_t size = 0;
        last_error = clp_serialize_version(&sink, version, &packet, buffer.size(), buffer.data(), &size);
        buffer.resize(last_error == CLP_ERROR_NO_ERROR ? size : 0);
        return buffer;
    }

    clp_error decode(const bytes& frame, clp_packet& packet, int32_t version = clp_protocol_version) {
        uint64_t consumed = 0;
        const clp_error error = clp_deserialize_version(&sink, version, frame.data(), frame.size(), &packet, &consumed);
        last_consumed = consumed;
        return error;
    }

    clp_error last_error = CLP_ERROR_NO_ERROR;
    uint64_t last_consumed = 0;
};

inline clp_packet empty_packet(uint32_t operation, uint32_t id, uint32_t transaction_id = 1) {
    clp_packet packet;
    (void)clp_packet_init(&packet);
    packet.transaction_id = transaction_id;
    packet.operation = operation;
    packet.id = id;
    return packet;
}

// A response packet: status first, then the id it answers.
inline clp_packet response_packet(uint32_t operation, uint32_t status, uint32_t response_id) {
    clp_packet packet = empty_packet(operation, status);
    packet.response_id = response_id;
    return packet;
}
