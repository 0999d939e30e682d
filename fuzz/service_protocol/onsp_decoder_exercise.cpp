/*
 * Feeds outside bytes to the service protocol parser in pieces, reads what it delivers and reports
 * whether its promises held. onsp_decoder_exercise sets up a counting allocator and a context and
 * calls onsp_parse_message until the bytes run out; the parser hands decoded messages to
 * on_message. Findings gather in run_state, whose sound flag stops the loop once cleared. A known
 * frame then tests that the context still works, and after the context is destroyed the
 * allocator's live count must be back at 0.
 */
#include "onsp_decoder_exercise.h"

#include <cstdlib>
#include <cstring>
#include <span>

#include "service_protocol/onsp_context.h"
#include "service_protocol/onsp_frame.h"
#include "service_protocol/onsp_parse.h"

namespace {
// Counts requests from 1 and refuses from fail_from on: with 3, two requests can succeed and the
// third and later ones get null. live rises only for blocks really handed out, so refused requests
// do not unbalance it.
struct fuzz_allocator {
    uint64_t requests = 0;
    uint64_t fail_from = 0; // 0: never
    int64_t live = 0;

    static void* allocate(void* ctx, uint64_t size) {
        auto* self = static_cast<fuzz_allocator*>(ctx);
        ++self->requests;
        if (self->fail_from != 0 && self->requests >= self->fail_from) return nullptr;
        void* block = std::malloc(static_cast<size_t>(size));
        if (block != nullptr) ++self->live;
        return block;
    }
    static void release(void* ctx, void* block) {
        if (block == nullptr) return;
        --static_cast<fuzz_allocator*>(ctx)->live;
        std::free(block);
    }
};

struct run_state {
    bool sound = true;
    uint64_t delivered = 0;
    uint64_t checksum = 0; // keeps every read alive
};

// Taking the array by reference keeps its size N, so the terminator is searched for inside the
// field and not beyond it.
template <size_t N>
void read_text(run_state& state, const char (&text)[N]) {
    const void* end = std::memchr(text, '\0', N);
    if (end == nullptr) state.sound = false;
    for (char c : text) state.checksum += static_cast<unsigned char>(c);
}

void read_pointer_text(run_state& state, const char* text) {
    if (text == nullptr) {
        state.sound = false;
        return;
    }
    state.checksum += std::strlen(text);
}

template <typename T>
void read_bytes(run_state& state, const T& record) {
    unsigned char bytes[sizeof record];
    std::memcpy(bytes, &record, sizeof record);
    for (unsigned char b : bytes) state.checksum += b;
}

// Null entries are accepted with a count of 0; otherwise the state is marked unsound and nothing
// is read, so the run ends with a result instead of a crash.
template <typename T>
void read_list(run_state& state, const T* entries, uint32_t count) {
    if (count > 0 && entries == nullptr) state.sound = false;
    for (uint32_t i = 0; i < count && entries != nullptr; ++i) read_bytes(state, entries[i]);
}

// Copies the whole message first and then, by kind, follows its pointers and checks its text
// fields, which the plain copy cannot do.
void on_message(const onsp_message* message, void* user) {
    auto& state = *static_cast<run_state*>(user);
    ++state.delivered;
    read_bytes(state, *message);
    switch (message->kind) {
    case ONSP_MESSAGE_INITIALIZE: read_pointer_text(state, message->initialize.client_name); break;
    case ONSP_MESSAGE_DISPLAY_INFO_REPLY: read_pointer_text(state, message->display_info.monitor_id); break;
    case ONSP_MESSAGE_DEVICE_LIST_REPLY: {
        const auto& list = message->device_list;
        read_list(state, list.entries, list.count);
        for (uint32_t i = 0; i < list.count && list.entries != nullptr; ++i) {
            const auto& entry = list.entries[i];
            read_text(state, entry.text_0), read_text(state, entry.text_1), read_text(state, entry.text_2);
            read_text(state, entry.text_3), read_text(state, entry.text_4), read_text(state, entry.text_5);
            read_text(state, entry.detail.text);
            if (entry.value > 3 || entry.state > onsp_device_state_other) state.sound = false;
        }
        break;
    }
    case ONSP_MESSAGE_NAMED_VALUE_LIST_21: {
        const auto& list = message->named_value_list;
        read_list(state, list.entries, list.count);
        for (uint32_t i = 0; i < list.count && list.entries != nullptr; ++i) read_text(state, list.entries[i].name);
        break;
    }
    case ONSP_MESSAGE_NOTIFY_STREAM_STATUS: {
        const auto& streams = message->stream_status;
        read_list(state, streams.began, streams.began_count);
        read_list(state, streams.ended, streams.ended_count);
        break;
    }
    case ONSP_MESSAGE_NAMED_VALUE_REPLY_23: read_text(state, message->named_value_reply.entry.name); break;
    case ONSP_MESSAGE_NAMED_VALUE_24: read_text(state, message->named_value.name); break;
    case ONSP_MESSAGE_DEVICE_LIST_CHANGE: read_text(state, message->device_change.name); break;
    case ONSP_MESSAGE_SEND_STATISTICS:
        read_text(state, message->statistics.key), read_text(state, message->statistics.value);
        break;
    case ONSP_MESSAGE_VARIANT_50:
        if (message->variant.type == ONSP_VARIANT_NAMED) read_text(state, message->variant.named.name);
        break;
    default: break;
    }
}

// Must match the kind and request id in probe_payload; change the two together.
void on_probe(const onsp_message* message, void* user) {
    auto& state = *static_cast<run_state*>(user);
    ++state.delivered;
    if (message->kind != ONSP_MESSAGE_HEAD_POSE_START_REPLY || message->request_id != 7) state.sound = false;
}

void ignore_log(uint32_t, void*, const char*, const char*, log_tags, const log_properties*) {}

// Eight entries, one for each value of the three steering bits; SIZE_MAX passes the whole stream
// in one call.
constexpr size_t cut_sizes[] = {1, 2, 3, 5, 13, 64, 4096, SIZE_MAX};

// A sound frame: a status reply with request id 7, as flatc writes it.
constexpr uint8_t probe_payload[] = {0x10, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0a, 0x00, 0x10, 0x00, 0x08, 0x00, 0x07, 0x00,
                                     0x0c, 0x00, 0x0a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x07, 0x00, 0x00, 0x00,
                                     0x08, 0x00, 0x00, 0x00, 0x04, 0x00, 0x04, 0x00, 0x04, 0x00, 0x00, 0x00};

bool known_result(onsp_error result) {
    return result <= ONSP_ERROR_ALLOCATION_FAILED;
}
} // namespace

// A first byte of 0x35 shows the split: bit 0 adds a header, (0x35 >> 1) & 7 = 2 cuts the stream
// into pieces of 3 bytes, and 0x35 >> 4 = 3 refuses the third allocation and those after it.
bool onsp_decoder_exercise(const uint8_t* data, size_t size) {
    if (size == 0) return true;
    const uint8_t steering = data[0];
    const std::span<const uint8_t> rest(data + 1, size - 1);
    fuzz_allocator allocator;
    allocator.fail_from = steering >> 4;
    const custom_alloc alloc{&allocator, &fuzz_allocator::allocate, &fuzz_allocator::release};
    const log_sink sink{&ignore_log, 0, "fuzz", nullptr};

    alignas(alignof(onsp_context)) unsigned char memory[onsp_context_size];
    onsp_context* ctx = nullptr;
    // Creation may fail only when refusals were asked for, and must then have given back what it
    // took.
    if (onsp_context_create(&ctx, memory, sizeof memory, &alloc, &sink) != ONSP_ERROR_NO_ERROR) {
        return allocator.fail_from != 0 && allocator.live == 0;
    }

    // Comes from malloc directly, so it neither counts as a request nor shows up in live.
    uint8_t* framed = nullptr;
    std::span<const uint8_t> stream = rest;
    if ((steering & 1) != 0 && rest.size() <= onsp_max_payload_size) {
        framed = static_cast<uint8_t*>(std::malloc(onsp_frame_header_size + rest.size()));
        if (framed == nullptr) return false;
        onsp_frame_header_write(onsp_frame_header_for(static_cast<uint32_t>(rest.size())),
                                std::span<uint8_t, onsp_frame_header_size>(framed, onsp_frame_header_size));
        if (!rest.empty()) std::memcpy(framed + onsp_frame_header_size, rest.data(), rest.size());
        stream = {framed, onsp_frame_header_size + rest.size()};
    }

    run_state state;
    const size_t cut = cut_sizes[(steering >> 1) & 7];
    onsp_error result = ONSP_ERROR_NO_ERROR;
    // An error does not stop the loop: the next piece goes to the same context, and result keeps
    // the outcome of the last call.
    while (!stream.empty() && state.sound) {
        const size_t piece = stream.size() < cut ? stream.size() : cut;
        result = onsp_parse_message(ctx, stream.data(), piece, &on_message, &state);
        if (!known_result(result)) state.sound = false;
        stream = stream.subspan(piece);
    }
    // Freed before the probe, so that a read through a pointer the context kept into it would show
    // as a use after free.
    std::free(framed);

    // After anything but a partial frame the buffer is empty, so a sound frame must come through alone.
    if (state.sound && result != ONSP_ERROR_NEED_MORE_DATA) {
        // The request count may already be past the limit, so refusals are turned off; otherwise
        // the probe could fail for lack of memory.
        allocator.fail_from = 0;
        uint8_t probe[onsp_frame_header_size + sizeof probe_payload];
        onsp_frame_header_write(onsp_frame_header_for(sizeof probe_payload),
                                std::span<uint8_t, onsp_frame_header_size>(probe, onsp_frame_header_size));
        std::memcpy(probe + onsp_frame_header_size, probe_payload, sizeof probe_payload);
        run_state probe_state;
        if (onsp_parse_message(ctx, probe, sizeof probe, &on_probe, &probe_state) != ONSP_ERROR_NO_ERROR ||
            probe_state.delivered != 1 || !probe_state.sound) {
            state.sound = false;
        }
    }
    (void)onsp_context_destroy(ctx);
    return state.sound && allocator.live == 0;
}
