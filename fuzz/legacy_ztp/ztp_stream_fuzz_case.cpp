/*
 * Runs one input through the tracker client's stream converters and aborts when a result, count or
 * pointer breaks what they promise. ztp_stream_fuzz_one makes an idle_client whose callbacks are
 * the readers below, then either parses the input as received bytes in feed_in_chunks or turns it
 * into a message with build. Both ways end in convert; the converter calls back into the readers,
 * and the record readers return the client's reply. The client must therefore outlive the
 * conversions.
 */
#include "ztp_stream_fuzz_case.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "legacy_ztp/tracker/tracker.h"
#include "legacy_ztp/tracker/tracker_engine.h"
#include "legacy_ztp/wire/message_reader.h"
#include "ztp_fuzz_support.h"

namespace {

using namespace ztp_fuzz;

// Aborts rather than using assert, so that the checks also run in builds that define NDEBUG.
void require(bool holds) {
    if (!holds) std::abort();
}

// What every callback answers in one case.
struct answer {
    int taken;
};

template <typename Record>
int read_record(void* user, const Record* record) {
    touch(record, sizeof *record);
    return static_cast<const answer*>(user)->taken;
}

// A null block is accepted only with a size of 0. Reading the whole claimed size makes an
// overstated one run out of the block, where a sanitizer sees it.
template <typename Record>
int read_with_block(void* user, const Record* record, const void* data) {
    require(data != nullptr || record->data_size == 0);
    touch(data, record->data_size);
    return read_record(user, record);
}

int read_collection(void* user, const tracker_image_collection_record* record, const void* data) {
    require(record->item_count >= 0 && record->item_count <= tracker_collection_items_max);
    require(record->entry_count >= 0 && record->entry_count <= tracker_collection_entries_max);
    return read_with_block(user, record, data);
}

int read_custom(void* user, const tracker_custom_record* record) {
    require(record->custom_stream_id == 0);
    require(record->data != nullptr || record->data_size == 0);
    touch(record->data, record->data_size);
    return read_record(user, record);
}

void read_log_line(uint32_t /*level*/, void* /*user*/, const char* source_tag, const char* text, log_tags tags,
                   const log_properties* properties) {
    touch_text(source_tag);
    touch_text(text);
    require(tags.count <= log_tags_max);
    for (uint32_t i = 0; i < tags.count; ++i) touch_text(tags.tag[i]);
    if (properties == nullptr) return;
    require(properties->count <= log_properties_max);
    for (uint32_t i = 0; i < properties->count; ++i) {
        touch_text(properties->pair[i].key);
        touch_text(properties->pair[i].value);
    }
}

// Filled by position, so the entries have to follow the member order of tracker_callbacks.
constexpr tracker_callbacks reading_callbacks{
    read_record<tracker_gaze_record>,
    read_record<tracker_presence_record>,
    read_with_block<tracker_image_record>,
    read_with_block<tracker_clean_ir_record>,
    read_record<tracker_wearable_record>,
    read_with_block<tracker_diagnostics_image_record>,
    read_record<tracker_syncport_record>,
    nullptr, // notifications never reach the converters
    read_collection,
    read_custom,
};

// The converters read only the client's parameters and its log, so a client that never connected serves them
// as a connected one would.
struct idle_client {
    // The last two bits of pick choose the reply: a first input byte of 4 arrives as pick 2 and
    // answers 2, while 6 arrives as pick 3 and installs no callbacks. The tracker keeps the
    // address of reply, so the client must not be moved afterwards.
    explicit idle_client(uint8_t pick) {
        static constexpr int answers[] = {1, 0, 2, 0};
        reply.taken = answers[pick % 4];
        tracker->params.user = &reply;
        if (pick % 4 != 3) tracker->params.callbacks = reading_callbacks;
        tracker->log = {read_log_line, 0, "platform", nullptr};
    }
    answer reply{};
    std::unique_ptr<tracker_t> tracker = std::make_unique<tracker_t>();
};

void convert(idle_client& client, const ztp_message& message) {
    const tracker_error result = tracker_convert_stream(client.tracker.get(), message);
    require(result == TRACKER_ERROR_NO_ERROR || result == TRACKER_ERROR_INTERNAL ||
            result == TRACKER_ERROR_OPERATION_FAILED);
}

// Pieces are 1 to 4096 bytes when seed is a multiple of 8, else 1 to 64. The sizes follow from
// seed alone, so an input replays identically: seed 0 steps state from 1 to 1103527590, and 16838
// % 4096 + 1 asks for 455 bytes.
void feed_in_chunks(idle_client& client, const uint8_t* data, std::size_t size, uint8_t seed) {
    const custom_alloc allocator{nullptr, allocate, release};
    auto reader = std::make_unique<ztp_message_reader>();
    require(ztp_message_reader_init(*reader, &allocator, {}) == ZTP_PARSE_OK);
    uint32_t state = seed * 2654435761u + 1;
    for (std::size_t at = 0; at < size;) {
        state = state * 1103515245u + 12345u;
        const std::size_t chunk = 1 + (state >> 16) % (seed % 8 == 0 ? 4096 : 64);
        const std::size_t n = chunk < size - at ? chunk : size - at;
        require(ztp_message_reader_feed(*reader, {data + at, n}) == ZTP_PARSE_OK);
        ztp_message message{};
        // Empties the reader before more is fed. A message that fails to parse is passed over, and
        // the loop goes on until bytes run short.
        for (;;) {
            const ztp_parse_result parsed = ztp_message_reader_next(*reader, &message);
            if (parsed == ZTP_PARSE_INCOMPLETE) break;
            if (parsed == ZTP_PARSE_OK && message.kind == ZTP_KIND_STREAM) convert(client, message);
        }
        at += n;
    }
    ztp_message_reader_release(*reader);
}

// The input as a source of bytes that reads zeros past its end.
struct input {
    const uint8_t* at;
    const uint8_t* end;
    uint8_t next() { return at < end ? *at++ : 0; }
    void fill(void* out, std::size_t n) {
        auto* bytes = static_cast<uint8_t*>(out);
        for (std::size_t i = 0; i < n; ++i) bytes[i] = next();
    }
};

// A message as the parser could never build it, yet with every pointer valid for the count beside it.
struct built_message {
    // Points into params and the vectors of this same object, so a copy or move would still point
    // at the old one.
    ztp_message message{};
    ztp_param params[2]{};
    std::vector<ztp_column> columns;
    // The outer vectors may grow while values are added; that moves the inner vectors but not
    // their storage, so pointers already handed out stay valid.
    std::vector<std::vector<uint8_t>> blocks;
    std::vector<std::vector<ztp_image_item_record>> items;
    std::vector<std::vector<ztp_image_entry_record>> entries;
};

constexpr uint32_t value_types = ZTP_VALUE_IMAGE_ITEM_LIST + 1;
constexpr int32_t most_columns = 48;

// One byte gives the length, 0 to 255; items are filled as raw bytes, so their fields may be out
// of range.
template <typename T>
ztp_list<T> list_from(input& in, std::vector<std::vector<T>>& store) {
    std::vector<T>& items = store.emplace_back(in.next());
    for (T& item : items) in.fill(&item, sizeof item);
    return {static_cast<uint32_t>(items.size()), items.data()};
}

void fill_value(input& in, built_message& built, ztp_param& param) {
    static const uint8_t empty_block = 0;
    param.value_type = static_cast<ztp_value_type>(in.next() % value_types);
    switch (param.value_type) {
    case ZTP_VALUE_U32:
    case ZTP_VALUE_S32:
    case ZTP_VALUE_U64:
    case ZTP_VALUE_S64:
    case ZTP_VALUE_FLOAT:
    case ZTP_VALUE_POINT2:
    case ZTP_VALUE_POINT3:
    case ZTP_VALUE_U32_PAIR: in.fill(&param.value, sizeof param.value.point3); break;
    case ZTP_VALUE_BLOB: {
        std::vector<uint8_t>& block = built.blocks.emplace_back(in.next());
        in.fill(block.data(), block.size());
        // The data of an empty vector may be null, so a blob of size 0 points at a static byte
        // instead.
        param.value.blob = {block.size(), block.empty() ? &empty_block : block.data()};
        break;
    }
    case ZTP_VALUE_IMAGE_ITEM_LIST: param.value.image_items = list_from(in, built.items); break;
    case ZTP_VALUE_IMAGE_ENTRY_LIST: param.value.image_entries = list_from(in, built.entries); break;
    default: break; // the other types stay empty: null pointers with a count of 0
    }
}

void build(input& in, built_message& built) {
    ztp_message& message = built.message;
    message.kind = ZTP_KIND_STREAM;
    message.data_id = static_cast<tracker_stream_type>(in.next() % (TRACKER_STREAM_IMAGE_COLLECTION + 2));
    // Shapes 0 and 1 give one tree of columns, 2 no parameters, 3 a tree followed by an unfilled
    // parameter, and 4 one parameter that is not a filled tree.
    const uint8_t shape = in.next() % 5;
    message.params = built.params;
    message.param_count = shape == 3 ? 2 : 1;
    if (shape == 2) {
        message.param_count = 0;
        message.params = nullptr;
        return;
    }
    if (shape == 4) {
        fill_value(in, built, built.params[0]); // any parameter but a tree of columns
        if (built.params[0].value_type == ZTP_VALUE_COLUMN_TREE) built.params[0].value.columns = {0, nullptr};
        return;
    }
    const auto count = static_cast<int8_t>(in.next());
    // A negative count is passed on with no columns behind it; others wrap into 0 to 48. Byte 100
    // makes 100 % 49 = 2 columns, byte 0xF6 a count of -10.
    const int32_t made = count < 0 ? 0 : count % (most_columns + 1);
    built.columns.resize(static_cast<std::size_t>(made));
    for (ztp_column& column : built.columns) {
        column.column_id = in.next();
        fill_value(in, built, column.value);
    }
    built.params[0].value_type = ZTP_VALUE_COLUMN_TREE;
    built.params[0].value.columns = {count < 0 ? count : made, built.columns.data()};
}

} // namespace

void ztp_stream_fuzz_one(const uint8_t* data, std::size_t size) {
    if (size < 2) return;
    idle_client client(static_cast<uint8_t>(data[0] >> 1));
    if (data[0] % 2 == 0) {
        feed_in_chunks(client, data + 2, size - 2, data[1]);
        return;
    }
    input in{data + 1, data + size};
    built_message built;
    build(in, built);
    convert(client, built.message);
}
