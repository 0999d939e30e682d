// The stream converters: one column table per stream says where each column's value goes in that stream's
// record, and one walk over the message's column tree fills the record and hands it to its callback.
#include <cstddef>
#include <cstring>
#include <initializer_list>
#include <type_traits>

#include "legacy_ztp/tracker/tracker_engine.h"
#include "legacy_ztp/tracker/tracker_log.h"

namespace {

enum class put : uint8_t {
    value,      // the value's bytes as they are
    low_byte,   // the low byte of a signed value
    widened,    // a u32 into a u64
    block_size, // a byte block: its size into a u64, its bytes to the callback
    block,      // a byte block: its size into a u64 and its pointer right behind
    items,      // a list: its count, cut to the room, into an s32, and that many items behind at `extra`
};

// Marks a rule whose column has no present word. It shares its range with real offsets, so no
// present word may lie at offset 65535.
constexpr uint16_t no_present_word = 0xFFFF;
// Column ids index the rule table directly, so 1 to 31 can have rules and 0 marks an empty slot. A
// stream with a column id of 32 or more needs this raised before that column is read.
constexpr uint32_t column_ids = 32;

struct column_rule {
    uint8_t id;
    ztp_value_type type;
    put how;
    uint16_t offset;
    // `how` decides the reading: put::value takes it for a present word unless it is
    // no_present_word, put::items for the start of the items, and the others ignore it.
    uint16_t extra; // the present word, or where a list's items go
    uint8_t room;   // items a list may hold
};

struct column_table {
    column_rule rules[column_ids];
};

// Value-initialising the table zeroes each id, which is how fill tells a column without a rule.
// The tables are built as constants, so a rule id outside the array stops compilation; of two
// rules with one id the later wins.
constexpr column_table table(std::initializer_list<column_rule> rules) {
    column_table result{};
    for (const column_rule& rule : rules) result.rules[rule.id] = rule;
    return result;
}

// Sizes for put::value only. The default covers u32, s32 and float; a rule of another width needs
// its own case both here and in value_address, as the two must agree.
constexpr std::size_t value_bytes(ztp_value_type type) {
    switch (type) {
    case ZTP_VALUE_S64:
    case ZTP_VALUE_POINT2: return 8;
    case ZTP_VALUE_POINT3: return 12;
    default: return 4;
    }
}

constexpr column_rule value(uint8_t id, ztp_value_type type, std::size_t offset,
                            std::size_t present = no_present_word) {
    return {id, type, put::value, static_cast<uint16_t>(offset), static_cast<uint16_t>(present), 0};
}

// Column 1 is the s64 timestamp in each table but the custom stream's, where id 1 is the byte
// block.
template <typename Record>
constexpr column_rule timestamp() {
    return value(1, ZTP_VALUE_S64, offsetof(Record, timestamp_us));
}

using G = tracker_gaze_record;
using E = tracker_gaze_eye;
using W = tracker_wearable_record;
using WE = tracker_wearable_eye;

// Offset of an eye within the record; adding a field's offset within the eye gives the absolute
// place. If the left eye began at 8 and a field lay 12 into it, the rule would write at 20.
constexpr std::size_t gaze_left = offsetof(G, left);
constexpr std::size_t gaze_right = offsetof(G, right);
constexpr std::size_t wear_left = offsetof(W, left);
constexpr std::size_t wear_right = offsetof(W, right);

// Columns 2 to 7 are the left eye and 8 to 13 the right one in the same order. Ids such as 15, 16,
// 18 and 19 have no rule and are skipped. Where a present word is given, the client can tell a
// received zero from a missing column; 27 and 28 have none.
constexpr column_table gaze_columns = table({
    timestamp<G>(),
    value(2, ZTP_VALUE_POINT3, gaze_left + offsetof(E, gaze_origin)),
    value(3, ZTP_VALUE_POINT3, gaze_left + offsetof(E, eye_position_normalized)),
    value(4, ZTP_VALUE_POINT3, gaze_left + offsetof(E, gaze_point_3d)),
    value(5, ZTP_VALUE_POINT2, gaze_left + offsetof(E, gaze_point_2d)),
    value(6, ZTP_VALUE_FLOAT, gaze_left + offsetof(E, pupil_diameter)),
    value(7, ZTP_VALUE_U32, gaze_left + offsetof(E, validity)),
    value(8, ZTP_VALUE_POINT3, gaze_right + offsetof(E, gaze_origin)),
    value(9, ZTP_VALUE_POINT3, gaze_right + offsetof(E, eye_position_normalized)),
    value(10, ZTP_VALUE_POINT3, gaze_right + offsetof(E, gaze_point_3d)),
    value(11, ZTP_VALUE_POINT2, gaze_right + offsetof(E, gaze_point_2d)),
    value(12, ZTP_VALUE_FLOAT, gaze_right + offsetof(E, pupil_diameter)),
    value(13, ZTP_VALUE_U32, gaze_right + offsetof(E, validity)),
    value(14, ZTP_VALUE_U32, offsetof(G, sync_word), offsetof(G, sync_word_present)),
    value(17, ZTP_VALUE_U32, offsetof(G, column_17), offsetof(G, column_17_present)),
    value(20, ZTP_VALUE_U32, offsetof(G, column_20), offsetof(G, column_20_present)),
    value(21, ZTP_VALUE_U32, offsetof(G, column_21), offsetof(G, column_21_present)),
    value(22, ZTP_VALUE_U32, offsetof(G, column_22), offsetof(G, column_22_present)),
    value(23, ZTP_VALUE_POINT3, offsetof(G, left_eyeball_center), offsetof(G, left_eyeball_center_present)),
    value(24, ZTP_VALUE_POINT3, offsetof(G, right_eyeball_center), offsetof(G, right_eyeball_center_present)),
    value(27, ZTP_VALUE_U32, offsetof(G, column_27)),
    value(28, ZTP_VALUE_POINT2, offsetof(G, column_28)),
});

constexpr column_table presence_columns = table({
    timestamp<tracker_presence_record>(),
    value(2, ZTP_VALUE_S32, offsetof(tracker_presence_record, state)),
});

template <typename Record>
constexpr column_rule block_size(uint8_t id) {
    return {id, ZTP_VALUE_BLOB, put::block_size, offsetof(Record, data_size), no_present_word, 0};
}

using I = tracker_image_record;
// The block's column decides whether the record is delivered at all: without column 5 the image is
// dropped, while a missing width or height is delivered as 0.
constexpr column_table image_columns = table({
    timestamp<I>(),
    value(2, ZTP_VALUE_U32, offsetof(I, column_2)),
    value(3, ZTP_VALUE_U32, offsetof(I, width)),
    value(4, ZTP_VALUE_U32, offsetof(I, height)),
    block_size<I>(5),
});

using C = tracker_clean_ir_record;
// Column 6 arrives as an s32 but only one byte is stored: 1 stays 1, 256 becomes 0 and -1 becomes
// 255. A plain value rule would write 4 bytes there instead.
constexpr column_table clean_ir_columns = table({
    timestamp<C>(),
    value(2, ZTP_VALUE_U32, offsetof(C, column_2)),
    value(3, ZTP_VALUE_U32, offsetof(C, width)),
    value(4, ZTP_VALUE_U32, offsetof(C, height)),
    block_size<C>(5),
    {6, ZTP_VALUE_S32, put::low_byte, offsetof(C, column_6_present), no_present_word, 0},
});

using D = tracker_diagnostics_image_record;
constexpr column_table diagnostics_image_columns = table({
    timestamp<D>(),
    value(2, ZTP_VALUE_U32, offsetof(D, column_2)),
    value(3, ZTP_VALUE_U32, offsetof(D, width)),
    value(4, ZTP_VALUE_U32, offsetof(D, height)),
    value(5, ZTP_VALUE_U32, offsetof(D, column_5)),
    value(6, ZTP_VALUE_U32, offsetof(D, column_6)),
    block_size<D>(7),
});

using IC = tracker_image_collection_record;
// Consecutive columns fill consecutive 32-bit words of one array: column 5 in the run starting at
// 2 lands 12 bytes after `first`, column 11 in the run starting at 9 lands 8 bytes after it.
constexpr std::size_t header_word(std::size_t first, uint8_t column, uint8_t first_column) {
    return first + (column - first_column) * sizeof(uint32_t);
}
// Columns 8 and 14 are lists, and column 8 splits the plain words into two runs, 2 to 7 and 9 to
// 13. A list's room must not exceed the length of its array in the record, as fill cuts the
// received list to that room.
constexpr column_table image_collection_columns = table({
    timestamp<IC>(),
    value(2, ZTP_VALUE_U32, header_word(offsetof(IC, column_2_to_7), 2, 2)),
    value(3, ZTP_VALUE_U32, header_word(offsetof(IC, column_2_to_7), 3, 2)),
    value(4, ZTP_VALUE_U32, header_word(offsetof(IC, column_2_to_7), 4, 2)),
    value(5, ZTP_VALUE_U32, header_word(offsetof(IC, column_2_to_7), 5, 2)),
    value(6, ZTP_VALUE_U32, header_word(offsetof(IC, column_2_to_7), 6, 2)),
    value(7, ZTP_VALUE_U32, header_word(offsetof(IC, column_2_to_7), 7, 2)),
    {8, ZTP_VALUE_IMAGE_ITEM_LIST, put::items, offsetof(IC, item_count), offsetof(IC, items),
     tracker_collection_items_max},
    value(9, ZTP_VALUE_U32, header_word(offsetof(IC, column_9_to_13), 9, 9)),
    value(10, ZTP_VALUE_U32, header_word(offsetof(IC, column_9_to_13), 10, 9)),
    value(11, ZTP_VALUE_U32, header_word(offsetof(IC, column_9_to_13), 11, 9)),
    value(12, ZTP_VALUE_U32, header_word(offsetof(IC, column_9_to_13), 12, 9)),
    value(13, ZTP_VALUE_U32, header_word(offsetof(IC, column_9_to_13), 13, 9)),
    {14, ZTP_VALUE_IMAGE_ENTRY_LIST, put::items, offsetof(IC, entry_count), offsetof(IC, entries),
     tracker_collection_entries_max},
    block_size<IC>(15),
});

// The ids do not group by eye throughout: the pupil positions come late, as 16 and 17, and 18 and
// 19 fill combined_2 before 20 and 21 fill combined_1. Validity words are columns of their own, so
// a vector can arrive without one.
constexpr column_table wearable_columns = table({
    timestamp<W>(),
    value(2, ZTP_VALUE_POINT3, wear_left + offsetof(WE, gaze_vector_1)),
    value(3, ZTP_VALUE_U32, wear_left + offsetof(WE, gaze_vector_1_validity)),
    value(4, ZTP_VALUE_POINT3, wear_left + offsetof(WE, gaze_vector_2)),
    value(5, ZTP_VALUE_U32, wear_left + offsetof(WE, gaze_vector_2_validity)),
    value(6, ZTP_VALUE_FLOAT, wear_left + offsetof(WE, scalar_1)),
    value(7, ZTP_VALUE_FLOAT, wear_left + offsetof(WE, scalar_2)),
    value(8, ZTP_VALUE_POINT3, wear_right + offsetof(WE, gaze_vector_1)),
    value(9, ZTP_VALUE_U32, wear_right + offsetof(WE, gaze_vector_1_validity)),
    value(10, ZTP_VALUE_POINT3, wear_right + offsetof(WE, gaze_vector_2)),
    value(11, ZTP_VALUE_U32, wear_right + offsetof(WE, gaze_vector_2_validity)),
    value(12, ZTP_VALUE_FLOAT, wear_right + offsetof(WE, scalar_1)),
    value(13, ZTP_VALUE_FLOAT, wear_right + offsetof(WE, scalar_2)),
    value(14, ZTP_VALUE_U32, offsetof(W, column_14)),
    value(15, ZTP_VALUE_U32, offsetof(W, column_15)),
    value(16, ZTP_VALUE_POINT2, wear_left + offsetof(WE, pupil_position)),
    value(17, ZTP_VALUE_POINT2, wear_right + offsetof(WE, pupil_position)),
    value(18, ZTP_VALUE_POINT3, offsetof(W, combined_2), offsetof(W, combined_2_present)),
    value(19, ZTP_VALUE_U32, offsetof(W, combined_2_validity)),
    value(20, ZTP_VALUE_POINT3, offsetof(W, combined_1), offsetof(W, combined_1_present)),
    value(21, ZTP_VALUE_U32, offsetof(W, combined_1_validity)),
});

using S = tracker_syncport_record;
// Column 2 is a u32 on arrival and is stored in 64 bits, so it is widened; a plain value rule
// would write only 4 of the 8 bytes.
constexpr column_table syncport_columns = table({
    timestamp<S>(),
    {2, ZTP_VALUE_U32, put::widened, offsetof(S, column_2), no_present_word, 0},
    value(3, ZTP_VALUE_U32, offsetof(S, value)),
});

using CU = tracker_custom_record;
// put::block writes the pointer 8 bytes after the size without a rule of its own, so this layout
// has to hold.
static_assert(offsetof(CU, data) == offsetof(CU, data_size) + sizeof(uint64_t));
constexpr column_table custom_columns = table({
    {1, ZTP_VALUE_BLOB, put::block, offsetof(CU, data_size), no_present_word, 0},
});

enum class delivery : uint8_t {
    always,      // even a record without any of its columns
    with_pixels, // only a record that carried its byte block; an empty tree is dropped
};

struct converted {
    const void* block; // the byte block's bytes, inside the received message
    // Kept apart from `block` because a block column with a null pointer still counts as received.
    bool has_block;
};

// Copying bytes makes the field's type and alignment irrelevant. The offset must come from
// offsetof on the same record type as `record`.
void write(void* record, std::size_t offset, const void* source, std::size_t n) {
    std::memcpy(static_cast<unsigned char*>(record) + offset, source, n);
}

const void* value_address(const ztp_param& param) {
    switch (param.value_type) {
    case ZTP_VALUE_S64: return &param.value.s64;
    case ZTP_VALUE_S32: return &param.value.s32;
    case ZTP_VALUE_FLOAT: return &param.value.f32;
    case ZTP_VALUE_POINT2: return param.value.point2;
    case ZTP_VALUE_POINT3: return param.value.point3;
    default: return &param.value.u32;
    }
}

// Fills `record` (zeroed, of `record_bytes`) from the tree. 1 when a known column has another value type.
tracker_error fill(const column_table& columns, const ztp_column_tree& tree, void* record, std::size_t record_bytes,
                   converted* out) {
    const int32_t count = tree.count > 0 ? tree.count : 0;
    for (int32_t i = 0; i < count; ++i) {
        const ztp_column& column = tree.columns[i];
        // Unknown ids are skipped without an error, and the range test has to come before the
        // table is indexed.
        if (column.column_id == 0 || column.column_id >= column_ids) continue;
        const column_rule& rule = columns.rules[column.column_id];
        if (rule.id == 0) continue;
        const ztp_param& param = column.value;
        // The type is checked before the value is read, since the rule decides which member of the
        // value is used. The record may be half filled at this point, and convert drops it
        // undelivered.
        if (param.value_type != rule.type) return TRACKER_ERROR_INTERNAL;
        switch (rule.how) {
        case put::value:
            write(record, rule.offset, value_address(param), value_bytes(rule.type));
            // The record starts zeroed, so a present word left at 0 means the column did not come.
            if (rule.extra != no_present_word) {
                const uint32_t present = 1;
                write(record, rule.extra, &present, sizeof present);
            }
            break;
        case put::low_byte: {
            const auto low = static_cast<uint8_t>(param.value.s32);
            write(record, rule.offset, &low, sizeof low);
            break;
        }
        case put::widened: {
            const uint64_t wide = param.value.u32;
            write(record, rule.offset, &wide, sizeof wide);
            break;
        }
        case put::block_size:
        case put::block:
            write(record, rule.offset, &param.value.blob.size, sizeof(uint64_t));
            if (rule.how == put::block) {
                const void* data = param.value.blob.data;
                write(record, rule.offset + sizeof(uint64_t), &data, sizeof data);
            }
            out->block = param.value.blob.data;
            out->has_block = true;
            break;
        case put::items: {
            // Both lists are cut to the room the record has; the count says what was kept.
            const bool images = rule.type == ZTP_VALUE_IMAGE_ITEM_LIST;
            const uint32_t received = images ? param.value.image_items.count : param.value.image_entries.count;
            // With a room of 10, a list of 12 keeps 10 and a list of 3 keeps 3. As room has 8
            // bits, kept is at most 255 and survives the cast to s32.
            const uint32_t kept = received < rule.room ? received : rule.room;
            const auto kept_count = static_cast<int32_t>(kept);
            write(record, rule.offset, &kept_count, sizeof kept_count);
            const std::size_t item_bytes = images ? sizeof(ztp_image_item_record) : sizeof(ztp_image_entry_record);
            const void* items = images ? static_cast<const void*>(param.value.image_items.items)
                                       : static_cast<const void*>(param.value.image_entries.items);
            // Nothing is copied for an empty list, so its pointer is not used. The items are
            // copied as raw structs, so the list's items must have the layout of the record's.
            if (kept > 0 && rule.extra + kept * item_bytes <= record_bytes) {
                write(record, rule.extra, items, kept * item_bytes);
            }
            break;
        }
        }
    }
    return TRACKER_ERROR_NO_ERROR;
}

template <typename Record>
struct stream_spec {
    const char* name;
    const column_table* columns;
    delivery when;
    int (*deliver)(const tracker_t& tracker, const Record& record, const void* block);
};

template <typename Record>
tracker_error convert(tracker_t* tracker, const ztp_message& message, const stream_spec<Record>& descriptor) {
    // A stream message has to consist of exactly one column tree. The order of the tests matters:
    // the array is read only after it is known to be there.
    if (message.param_count != 1 || message.params == nullptr ||
        message.params[0].value_type != ZTP_VALUE_COLUMN_TREE) {
        return static_cast<tracker_error>(TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, descriptor.name));
    }
    const ztp_column_tree& tree = message.params[0].value.columns;
    // An empty tree ends here as success, without a log line or a callback; streams with
    // delivery::always go on and deliver a zeroed record.
    if (descriptor.when == delivery::with_pixels && tree.count <= 0) return TRACKER_ERROR_NO_ERROR;
    Record record{};
    converted found{nullptr, false};
    if (fill(*descriptor.columns, tree, &record, sizeof record, &found) != TRACKER_ERROR_NO_ERROR) {
        return static_cast<tracker_error>(TRACKER_FAIL(tracker, TRACKER_ERROR_INTERNAL, descriptor.name));
    }
    if (descriptor.when == delivery::with_pixels && !found.has_block) return TRACKER_ERROR_NO_ERROR;
    // The record lives on this stack frame and the block in the message, so a callback that needs
    // either after it returns must copy it.
    const int taken = descriptor.deliver(*tracker, record, found.block);
    // Only exactly 1 counts as taken; the 0 from an empty slot and other return values become
    // TRACKER_ERROR_OPERATION_FAILED.
    return taken == 1 ? TRACKER_ERROR_NO_ERROR : TRACKER_ERROR_OPERATION_FAILED;
}

// Hands a converted record to the client's slot `member`; an empty slot refuses. The image streams' slots also
// take the pixel block.
template <auto member, typename Record>
int to_slot(const tracker_t& tracker, const Record& record, const void* block) {
    const auto fn = tracker.params.callbacks.*member;
    if (fn == nullptr) return 0;
    // The slot's signature picks the call at compile time. The other branch is discarded and not
    // instantiated, so a call with the wrong number of arguments does not have to compile.
    if constexpr (std::is_invocable_v<decltype(fn), void*, const Record*, const void*>) {
        return fn(tracker.params.user, &record, block);
    } else {
        return fn(tracker.params.user, &record);
    }
}

template <typename Record, auto member>
constexpr stream_spec<Record> stream(const char* name, const column_table* columns, delivery when) {
    return {name, columns, when, &to_slot<member, Record>};
}

using slot = tracker_callbacks;
constexpr auto gaze = stream<tracker_gaze_record, &slot::gaze>("process_gaze", &gaze_columns, delivery::always);
constexpr auto presence =
    stream<tracker_presence_record, &slot::presence>("process_presence", &presence_columns, delivery::always);
constexpr auto image =
    stream<tracker_image_record, &slot::image>("process_image", &image_columns, delivery::with_pixels);
constexpr auto clean_ir =
    stream<tracker_clean_ir_record, &slot::clean_ir>("process_clean_ir", &clean_ir_columns, delivery::with_pixels);
constexpr auto diagnostics_image = stream<tracker_diagnostics_image_record, &slot::diagnostics_image>(
    "process_diagnostics_image", &diagnostics_image_columns, delivery::with_pixels);
constexpr auto image_collection = stream<tracker_image_collection_record, &slot::image_collection>(
    "process_image_collection", &image_collection_columns, delivery::with_pixels);
constexpr auto wearable =
    stream<tracker_wearable_record, &slot::wearable>("process_wearable", &wearable_columns, delivery::always);
constexpr auto syncport = stream<tracker_syncport_record, &slot::digital_syncport>("process_digital_syncport_data",
                                                                                   &syncport_columns, delivery::always);
// With delivery::always, an empty tree still reaches the client as a record with size 0 and a null
// data pointer.
constexpr auto custom =
    stream<tracker_custom_record, &slot::custom>("process_custom_stream", &custom_columns, delivery::always);

} // namespace

tracker_error tracker_convert_stream(tracker_t* tracker, const ztp_message& message) {
    switch (message.data_id) {
    case TRACKER_STREAM_GAZE: return convert(tracker, message, gaze);
    case TRACKER_STREAM_IMAGE: return convert(tracker, message, image);
    case TRACKER_STREAM_CLEAN_IR: return convert(tracker, message, clean_ir);
    case TRACKER_STREAM_PRESENCE: return convert(tracker, message, presence);
    case TRACKER_STREAM_WEARABLE: return convert(tracker, message, wearable);
    case TRACKER_STREAM_CUSTOM: return convert(tracker, message, custom);
    case TRACKER_STREAM_DIAGNOSTICS_IMAGE: return convert(tracker, message, diagnostics_image);
    case TRACKER_STREAM_DIGITAL_SYNCPORT: return convert(tracker, message, syncport);
    case TRACKER_STREAM_IMAGE_COLLECTION: return convert(tracker, message, image_collection);
    // An unknown stream id is ignored as success, so a message from a stream not listed here does
    // not fail the caller.
    default: return TRACKER_ERROR_NO_ERROR;
    }
}
