/*
 * Runs the wire codec over one input and aborts when the message reader breaks its contract.
 * ztp_wire_fuzz_one either feeds the input as a raw stream or has one_frame wrap it, and both go
 * through feed_in_chunks, which calls drain after each piece. drain walks the parsed messages and
 * reads what their values point to. In frame mode read_fields then reads the payload again,
 * without the message reader.
 */
#include "ztp_wire_fuzz_case.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "legacy_ztp/wire/fields.h"
#include "legacy_ztp/wire/message_reader.h"
#include "legacy_ztp/wire/structs.h"
#include "ztp_fuzz_support.h"

namespace {

using namespace ztp_fuzz;

template <typename T>
void touch_list(const ztp_list<T>& list) {
    touch(list.items, uint64_t{list.count} * sizeof(T));
}

void walk(const ztp_param& param) {
    const ztp_value& v = param.value;
    switch (param.value_type) {
    case ZTP_VALUE_FLOAT_ARRAY: touch_list(v.float_array); break;
    case ZTP_VALUE_STRING: touch_text(v.string); break;
    case ZTP_VALUE_STRING_ARRAY:
        for (uint32_t i = 0; i < v.string_array.count; ++i) touch_text(v.string_array.items[i]);
        break;
    case ZTP_VALUE_BLOB: touch(v.blob.data, v.blob.size); break;
    case ZTP_VALUE_STREAM_TYPE_LIST: touch_list(v.stream_types); break;
    case ZTP_VALUE_STREAM_COLUMN_LIST: touch_list(v.stream_columns); break;
    case ZTP_VALUE_EXTENSION_LIST: touch_list(v.extensions); break;
    case ZTP_VALUE_KEY_VALUE_LIST:
    case ZTP_VALUE_COUNTED_KEY_VALUE_LIST: touch_list(v.key_values); break;
    case ZTP_VALUE_U32_PAIR_LIST: touch_list(v.pairs); break;
    case ZTP_VALUE_IMAGE_ENTRY_LIST: touch_list(v.image_entries); break;
    case ZTP_VALUE_IMAGE_ITEM_LIST: touch_list(v.image_items); break;
    // A column holds a value of its own, so walk recurses as deep as the trees nest.
    case ZTP_VALUE_COLUMN_TREE:
        for (int32_t i = 0; i < v.columns.count; ++i) walk(v.columns.columns[i].value);
        break;
    default: touch(&v, sizeof v); break;
    }
}

void walk(const ztp_message& message) {
    for (int32_t i = 0; i < message.param_count; ++i) walk(message.params[i]);
}

// One piece brings at most 4096 bytes, so 100000 calls without running dry are taken as a reader
// that no longer advances.
void drain(ztp_message_reader& reader) {
    ztp_message message{};
    for (int guard = 0; guard < 100000; ++guard) {
        const ztp_parse_result result = ztp_message_reader_next(reader, &message);
        if (result == ZTP_PARSE_INCOMPLETE) return;
        if (result == ZTP_PARSE_OK) {
            walk(message);
        } else if (message.param_count != 0 || message.params != nullptr) {
            std::abort(); // a failed message must not hand out values
        }
    }
    std::abort(); // the reader never ran dry
}

void feed_in_chunks(ztp_message_reader& reader, const uint8_t* data, std::size_t size, uint8_t seed) {
    uint32_t state = seed * 2654435761u + 1;
    std::size_t at = 0;
    while (at < size) {
        state = state * 1103515245u + 12345u;
        const std::size_t chunk = 1 + (state >> 16) % (seed % 8 == 0 ? 4096 : 64);
        const std::size_t n = chunk < size - at ? chunk : size - at;
        if (ztp_message_reader_feed(reader, {data + at, n}) != ZTP_PARSE_OK) std::abort();
        drain(reader);
        at += n;
    }
}

// Builds six big-endian words, two zero bytes and the payload. The last word counts those two
// bytes, so a payload of 3 gives 5 and a frame of 24 + 5 = 29 bytes. A kind_pick of 0xF0 or more
// also fills the fifth word: 0xF0 gives 0x200005F0.
std::vector<uint8_t> one_frame(uint8_t kind_pick, uint16_t opcode, const uint8_t* payload, std::size_t size) {
    static constexpr uint8_t kinds[] = {'R', 'S', 'N', 'R', 'S', 'N', 'Q', 'L'};
    const auto payload_size = static_cast<uint32_t>(size + 2);
    const uint32_t words[6] = {kinds[kind_pick % 8], 7, 0, opcode, kind_pick >= 0xF0 ? 0x20000500u + kind_pick : 0,
                               payload_size};
    std::vector<uint8_t> frame;
    for (uint32_t word : words) {
        for (int shift = 24; shift >= 0; shift -= 8) frame.push_back(static_cast<uint8_t>(word >> shift));
    }
    frame.push_back(0);
    frame.push_back(0);
    frame.insert(frame.end(), payload, payload + size);
    return frame;
}

// Field-level readers straight on the bytes, where a payload's structure is fully the input's.
void read_fields(const uint8_t* data, std::size_t size) {
    // The copy is exactly as long as the payload, so a read past the end leaves the allocation and
    // shows under a sanitizer.
    std::vector<uint8_t> copy(data, data + size);
    ztp_cursor cursor{};
    ztp_cursor_init_filled(cursor, copy.data(), static_cast<uint32_t>(copy.size()));
    ztp_configuration node{};
    // The readers work on separate copies of the cursor, so that they all start at the first byte.
    ztp_cursor first = cursor;
    if (ztp_field_read_configuration(first, &node) == 0 && node.value_kind == ZTP_CONFIGURATION_TEXT) {
        touch_text(node.value.text);
    }
    ztp_cursor second = cursor;
    (void)ztp_field_skip_configuration(second);
    while (ztp_field_skip(cursor) == 0 && cursor.readable > 0) {
    }
}

} // namespace

// Odd inputs under four bytes only set up and release the reader.
void ztp_wire_fuzz_one(const uint8_t* data, std::size_t size) {
    if (size < 2) return;
    const custom_alloc allocator{nullptr, allocate, release};
    auto reader = std::make_unique<ztp_message_reader>();
    if (ztp_message_reader_init(*reader, &allocator, {}) != ZTP_PARSE_OK) std::abort();
    if (data[0] % 2 == 0) {
        feed_in_chunks(*reader, data + 2, size - 2, data[1]);
    } else if (size >= 4) {
        const auto opcode = static_cast<uint16_t>(data[2] << 8 | data[3]);
        const std::vector<uint8_t> frame = one_frame(data[1], opcode, data + 4, size - 4);
        // data[1] serves twice: a multiple of 8 picks the first kind and also allows pieces of up
        // to 4096 bytes.
        feed_in_chunks(*reader, frame.data(), frame.size(), data[1]);
        read_fields(data + 4, size - 4);
    }
    ztp_message_reader_release(*reader);
}
