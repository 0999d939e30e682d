/*
 * Decodes one stream twice, frame by frame with clp_deserialize and then in chunks through a
 * clp_accumulator, and requires the same frames and the same end from both. Packets are compared
 * by their canonical encoding, which canonical also shows to be stable. One chunker, seeded by the
 * first input byte, drives both the chunk sizes and the early stops in collect, so an input
 * replays the same way each time.
 */
#include "clp_decoder_check.h"

#include <cstdlib>
#include <vector>

#include "corlane_protocol/clp_accumulator.h"
#include "corlane_protocol/clp_codec.h"

namespace {

using bytes = std::vector<uint8_t>;

void ignore_line(uint32_t, void*, const char*, const char*, log_tags, const log_properties*) {}
const log_sink quiet_sink{&ignore_line, 0, "fuzz", nullptr};

// Frames that announce more than this are refused by the allocator, as an application's allocator may.
constexpr uint64_t allocation_limit = 16 << 20;

void* limited_malloc(void*, uint64_t size) {
    return size > allocation_limit ? nullptr : std::malloc(size);
}
void plain_free(void*, void* pointer) {
    std::free(pointer);
}

// A decoded packet encoded again, in its canonical form.
const char* encode(const clp_packet& packet, bytes& out) {
    out.resize(4096);
    for (;;) {
        uint64_t size = 0;
        const clp_error error = clp_serialize(&quiet_sink, &packet, out.size(), out.data(), &size);
        if (error == CLP_ERROR_NO_ERROR) {
            out.resize(size);
            return nullptr;
        }
        if (error != CLP_ERROR_BUFFER_TOO_SMALL) return "a decoded packet does not encode";
        // The vector's size is the room offered to clp_serialize, so it grows 4096, 8192, 16384
        // until the packet fits. Only a buffer that is too small leads to another round; other
        // errors end the loop.
        out.resize(out.size() * 2);
    }
}

// What was decoded, as its canonical encoding; that must decode into something that encodes the same.
const char* canonical(const clp_packet& packet, bytes& out) {
    if (const char* fault = encode(packet, out)) return fault;
    clp_packet again;
    uint64_t consumed = 0;
    // The decoder must also use up the whole encoding; leftover bytes would mean that the two
    // sides disagree about the frame's length.
    if (clp_deserialize(&quiet_sink, out.data(), out.size(), &again, &consumed) != CLP_ERROR_NO_ERROR ||
        consumed != out.size()) {
        return "an encoded packet does not decode";
    }
    bytes twice;
    if (const char* fault = encode(again, twice)) return fault;
    return twice == out ? nullptr : "encoding a decoded packet is not stable";
}

struct chunker {
    // Must not be 0, since shifts and XORs would then give 0 forever. The seed meets this: XOR
    // with one byte changes only the low eight bits of the constant.
    uint32_t state;
    uint32_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state;
    }
};

struct delivery {
    std::vector<bytes> frames;
    chunker* random;
    const char* fault = nullptr;
};

bool collect(const clp_packet* packet, void* user) {
    auto* d = static_cast<delivery*>(user);
    bytes frame;
    // The callback's result only says whether to go on, so a fault is kept here and reported once
    // the accumulator is destroyed.
    if (const char* fault = canonical(*packet, frame)) d->fault = fault;
    d->frames.push_back(std::move(frame));
    // Now and then stop early, as a caller waiting for one answer does.
    return d->random->next() % 4 != 0;
}

} // namespace

const char* clp_decoder_check(const uint8_t* data, size_t size) {
    if (size == 0) return nullptr;
    chunker random{0x9E3779B9u ^ data[0]};
    const uint8_t* stream = data + 1;
    const uint64_t length = size - 1;

    // Straight from the input, whose end the sanitizers guard.
    std::vector<bytes> direct;
    // An empty stream never enters the loop and must end as the accumulator does, wanting more
    // data.
    clp_error direct_end = CLP_ERROR_NEED_MORE_DATA;
    for (uint64_t position = 0; position < length;) {
        clp_packet packet;
        uint64_t consumed = 0;
        direct_end = clp_deserialize(&quiet_sink, stream + position, length - position, &packet, &consumed);
        if (direct_end != CLP_ERROR_NO_ERROR) break;
        // The lower bound makes every round advance, and the upper one keeps length - position
        // from wrapping.
        if (consumed < 16 || consumed > length - position) return "a decoded frame has an impossible length";
        bytes frame;
        if (const char* fault = canonical(packet, frame)) return fault;
        direct.push_back(std::move(frame));
        position += consumed;
        // A stream that stops exactly behind a frame counts as waiting for the next one, not as a
        // success, to match the accumulator's end.
        direct_end = CLP_ERROR_NEED_MORE_DATA;
    }
    if (direct_end != CLP_ERROR_NEED_MORE_DATA && direct_end != CLP_ERROR_INVALID_DATA) {
        return "the decoder failed otherwise than for the data";
    }

    // Through the accumulator, in chunks.
    clp_accumulator accumulator;
    const custom_alloc alloc{nullptr, &limited_malloc, &plain_free};
    if (clp_accumulator_create(&accumulator, &alloc) != CLP_ERROR_NO_ERROR) return "no accumulator";
    delivery delivered{{}, &random};
    clp_packet packet;
    clp_error end = CLP_ERROR_NEED_MORE_DATA;
    bool refused = false;
    for (uint64_t position = 0; position < length && end == CLP_ERROR_NEED_MORE_DATA;) {
        // Between 1 and 96 bytes, cut to what is left, so that frames get split at varying places,
        // their headers included.
        const uint64_t chunk = std::min<uint64_t>(1 + random.next() % 96, length - position);
        end =
            clp_accumulator_receive(&accumulator, &quiet_sink, stream + position, chunk, &packet, &collect, &delivered);
        position += chunk;
        // A caller that stopped takes the frames left over before it reads more.
        while (end == CLP_ERROR_NO_ERROR) {
            // Passes no new bytes. The outer loop goes on only while more data is needed, so
            // without this draining an early stop in collect would end the run with input unread.
            end = clp_accumulator_receive(&accumulator, &quiet_sink, nullptr, 0, &packet, &collect, &delivered);
        }
        // Taken as limited_malloc's refusal of a large frame. It also ends the outer loop.
        if (end == CLP_ERROR_INTERNAL) refused = true;
    }
    (void)clp_accumulator_destroy(&accumulator);
    if (delivered.fault != nullptr) return delivered.fault;

    // After a refusal the delivered frames need only be a prefix of the direct ones: with five
    // direct frames and a refusal at the third, two equal frames pass. The ends are not compared,
    // because the direct way allocates nothing through limited_malloc.
    if (refused) {
        if (delivered.frames.size() > direct.size()) return "the accumulator delivered more than the frames";
        for (size_t i = 0; i < delivered.frames.size(); ++i) {
            if (delivered.frames[i] != direct[i]) return "the accumulator delivered another frame";
        }
        return nullptr;
    }
    if (delivered.frames != direct) return "the accumulator delivered other frames";
    if (end != direct_end) return "the accumulator ended otherwise than the decoder";
    return nullptr;
}
