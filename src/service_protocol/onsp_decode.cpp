/*
 * Turns one verified FlatBuffers payload into a plain onsp_message and hands it to a callback. The
 * envelope's union member number picks a row of member_decodings, which supplies the message kind
 * and the function that fills the matching content member. Absent tables are read as empty ones,
 * and values outside the range a reader knows are mapped to a fixed substitute rather than
 * rejected, so the only failure a decoder reports is missing memory for a list. Lists live in a
 * decode_storage local to onsp_decode_message, and two strings point into the payload, so nothing
 * a message points to may be kept after the callback.
 */
#include <iterator>

#include "service_protocol/onsp_decode.h"
#include "service_protocol/onsp_decode_read.h"

namespace {
using namespace onsp_decoding;

// Serves members whose content, if they have one, is not carried over. It never looks at the
// table, which may therefore be null, and writes nothing to the message.
bool decode_nothing(const void*, onsp_message&, decode_storage&) {
    return true;
}

// Shared by the members that carry nothing but a status. Values 0 and 2 to 7 pass unchanged and
// the rest become ONSP_STATUS_FAILURE, so a sent 9 arrives as 1.
bool decode_status(const void* table, onsp_message& message, decode_storage&) {
    message.reply.status = status_of(table_at<wire::StatusValue>(table).value());
    return true;
}

bool decode_initialize(const void* table, onsp_message& message, decode_storage&) {
    const auto& sent = table_at<wire::Initialize>(table);
    // The name is not copied: it points into the payload and lives only as long as that buffer. An
    // absent name becomes an empty string, so readers need no null test.
    message.initialize = {text_in_payload(sent.client_name()), sent.client_id()};
    return true;
}

bool decode_initialize_reply(const void* table, onsp_message& message, decode_storage&) {
    const auto& sent = table_at<wire::InitializeReply>(table);
    auto& out = message.initialize_reply;
    out.status = status_of(sent.status());
    // Pairs each carried flag with its field number in the reply, which is also its index in
    // out.flag. Slots 0, 4, 5, 6 and 14 are not written here. The highest number, 15, is the last
    // of the onsp_initialize_flag_slots, so a flag with a higher number needs a larger array
    // first.
    const struct {
        uint32_t field;
        uint8_t value;
    } carried[] = {
        {1, sent.head_pose_offered()},
        {2, sent.display_info_offered()},
        {3, sent.stream_status_taken()},
        {7, sent.flag_7()},
        {8, sent.flag_8()},
        {9, sent.flag_9()},
        {10, sent.flag_10()},
        {11, sent.flag_11()},
        {12, sent.flag_12()},
        {13, sent.statistics_taken()},
        {15, sent.flag_15()},
    };
    // Any non-zero byte counts as set and is stored as 1, so readers can compare with 1.
    for (const auto& flag : carried) out.flag[flag.field] = set_flag(flag.value);
    return true;
}

// Copies the pose without range checks; the validity fields too are passed on as sent. The layout
// of onsp_head_pose is fixed, so a change of its fields reaches beyond this function.
void read_head_pose(onsp_head_pose& out, const wire::HeadPose& sent) {
    // The 64-bit timestamp travels as two 32-bit halves: high 1 and low 5 give 4294967301.
    out.timestamp = joined(sent.timestamp_high(), sent.timestamp_low());
    out.position[0] = sent.position_x(), out.position[1] = sent.position_y(), out.position[2] = sent.position_z();
    out.rotation[0] = sent.rotation_x(), out.rotation[1] = sent.rotation_y(), out.rotation[2] = sent.rotation_z();
    out.position_validity = sent.position_validity();
    out.rotation_validity[0] = sent.rotation_validity_x();
    out.rotation_validity[1] = sent.rotation_validity_y();
    out.rotation_validity[2] = sent.rotation_validity_z();
}

bool decode_head_pose(const void* table, onsp_message& message, decode_storage&) {
    read_head_pose(message.head_pose, table_at<wire::HeadPose>(table));
    return true;
}

bool decode_display_info(const void* table, onsp_message& message, decode_storage&) {
    const auto& sent = table_at<wire::DisplayInfoReply>(table);
    // The initializers follow the member order of onsp_display_info, so reordering that struct
    // would silently swap the last two values, which have the same type. As with the client name,
    // the monitor id stays in the payload and is not copied.
    message.display_info = {status_of(sent.status()), text_in_payload(sent.monitor_id()), sent.value_2(),
                            sent.value_3()};
    return true;
}

bool decode_flagged_stamp(const void* table, onsp_message& message, decode_storage&) {
    const auto& sent = table_at<wire::FlaggedStamp>(table);
    // This flag is set only by a sent value of exactly 1. A sent 2 gives 0 here, whereas set_flag,
    // used for other members, would give 1.
    message.flagged_stamp = {one_flag(sent.flag()), joined(sent.stamp_high(), sent.stamp_low()), sent.value_3(),
                             sent.value_4()};
    return true;
}

// Copies a list of the message into storage, each element through `read`; `count` is set even when the storage
// cannot be had.
template <typename T, typename Sent, typename Read>
bool read_list(const Sent* sent, const T*& out, uint32_t& count, decode_storage& storage, Read read) {
    // An absent list is treated like an empty one. For a count of 0, take succeeds with a null
    // pointer, the loop does not run and out becomes null.
    count = sent != nullptr ? sent->size() : 0;
    T* items = nullptr;
    // On failure out keeps its former value while count already holds the sent length, so the
    // caller must pass the failure on and not deliver the message.
    if (!storage.take(count, items)) return false;
    // For a list of tables Get yields a pointer to the table, for a list of scalars the value
    // itself, and this is why the element readers differ in what they accept.
    for (uint32_t i = 0; i < count; ++i) read(items[i], sent->Get(i));
    out = items;
    return true;
}

// Fills one fixed-size entry. Each text is cut to its array less one byte for the terminator, so
// text_3 with 64 bytes keeps at most 63. The cut counts bytes, not characters, and can split a
// multi-byte UTF-8 sequence.
void read_device_entry(onsp_device_entry& out, const wire::DeviceEntry& sent) {
    copy_text(out.text_0, sent.text_0());
    copy_text(out.text_1, sent.text_1());
    copy_text(out.text_2, sent.text_2());
    copy_text(out.text_3, sent.text_3());
    copy_text(out.text_4, sent.text_4());
    copy_text(out.text_5, sent.text_5());
    // Only 1 to 3 are kept; a sent 4 becomes 0, which then means "anything else".
    out.value = within(sent.value(), 1, 3, 0);
    // The detail table may be missing, and so may the values table inside it. Each goes through
    // table_or_empty, so a missing detail also yields a missing values table and both read as
    // schema defaults without a null test.
    const auto& detail = table_or_empty(sent.detail());
    copy_text(out.detail.text, detail.text());
    out.detail.value_1 = detail.value_1();
    out.detail.value_2 = detail.value_2();
    out.detail.flag = one_flag(detail.flag());
    const auto& values = table_or_empty(detail.values());
    out.detail.values[0] = values.value_0(), out.detail.values[1] = values.value_1();
    out.detail.values[2] = values.value_2(), out.detail.values[3] = values.value_3();
    out.state = state_of(sent.state());
}

bool decode_device_list(const void* table, onsp_message& message, decode_storage& storage) {
    const auto& sent = table_at<wire::DeviceListReply>(table);
    auto& out = message.device_list;
    out.status = status_of(sent.status());
    // The elements of a FlatBuffers vector of tables are never null once verified, so each is
    // dereferenced directly, unlike a single sub-table.
    return read_list(sent.devices(), out.entries, out.count, storage,
                     [](onsp_device_entry& entry, const wire::DeviceEntry* item) { read_device_entry(entry, *item); });
}

bool decode_value_18(const void* table, onsp_message& message, decode_storage&) {
    // The substitute 3 lies inside the accepted range, so a reader cannot tell a sent 3 from a
    // sent 9.
    message.value.value = within(table_at<wire::StatusValue>(table).value(), 0, 7, 3);
    return true;
}

// Copies both values as sent. Restricting them is left to single_named_value, because the list
// form passes them on unrestricted.
void read_named_value(onsp_named_value& out, const wire::NamedValue& sent) {
    copy_text(out.name, sent.name());
    out.value_1 = sent.value_1();
    out.value_2 = sent.value_2();
}

// The single named values keep only the two values their readers know.
onsp_named_value single_named_value(const wire::NamedValue* sent) {
    onsp_named_value out{};
    // A missing entry is read as an empty table and gives an empty name; the restriction below
    // then applies to the schema defaults as well.
    read_named_value(out, table_or_empty(sent));
    out.value_1 = within(out.value_1, 1, 2, 0);
    out.value_2 = within(out.value_2, 1, 2, 0);
    return out;
}

// Unlike the single forms, entries of this list keep whatever values were sent: a value_1 of 5
// stays 5 here but would become 0 in a named value reply.
bool decode_named_value_list(const void* table, onsp_message& message, decode_storage& storage) {
    const auto& sent = table_at<wire::NamedValueList>(table);
    auto& out = message.named_value_list;
    out.status = status_of(sent.status());
    return read_list(sent.entries(), out.entries, out.count, storage,
                     [](onsp_named_value& value, const wire::NamedValue* item) { read_named_value(value, *item); });
}

bool decode_named_value_reply(const void* table, onsp_message& message, decode_storage&) {
    const auto& sent = table_at<wire::NamedValueReply>(table);
    message.named_value_reply = {status_of(sent.status()), single_named_value(sent.entry())};
    return true;
}

bool decode_named_value(const void* table, onsp_message& message, decode_storage&) {
    message.named_value = single_named_value(table_at<wire::NamedValueHolder>(table).entry());
    return true;
}

bool read_stream_ids(const flatbuffers::Vector<uint32_t>* sent, const uint32_t*& out, uint32_t& count,
                     decode_storage& storage) {
    // An unknown id keeps its place as 0 instead of being dropped, so the count stays the number
    // sent: 3, 20, 14 becomes 3, 0, 14.
    return read_list(sent, out, count, storage, [](uint32_t& id, uint32_t item) { id = within(item, 1, 14, 0); });
}

bool decode_stream_status(const void* table, onsp_message& message, decode_storage& storage) {
    const auto& sent = table_at<wire::StreamStatus>(table);
    auto& out = message.stream_status;
    // These two lists use up both blocks that decode_storage can hold; a message with a third
    // non-empty list would fail until that array grows. If the second list cannot be had, the
    // first is still freed when the storage goes out of scope.
    return read_stream_ids(sent.began(), out.began, out.began_count, storage) &&
           read_stream_ids(sent.ended(), out.ended, out.ended_count, storage);
}

bool decode_dual_flagged_stamp(const void* table, onsp_message& message, decode_storage&) {
    const auto& sent = table_at<wire::DualFlaggedStamp>(table);
    // Positional again: the initializers must match the member order of onsp_dual_flagged_stamp.
    // Its two flags follow the "exactly 1" rule, and the remaining numbers pass unchanged.
    message.dual_flagged_stamp = {joined(sent.stamp_high(), sent.stamp_low()),
                                  one_flag(sent.flag_2()),
                                  sent.value_3(),
                                  sent.value_4(),
                                  sent.value_5(),
                                  one_flag(sent.flag_6()),
                                  sent.value_7(),
                                  sent.value_8(),
                                  sent.value_9()};
    return true;
}

bool decode_device_change(const void* table, onsp_message& message, decode_storage&) {
    const auto& sent = table_at<wire::DeviceChange>(table);
    auto& out = message.device_change;
    out.value = joined(sent.value_high(), sent.value_low());
    copy_text(out.name, sent.name());
    // 0 and 1 are kept and everything else becomes 2, so a reader has three cases to handle.
    out.change = within(sent.change(), 0, 1, 2);
    out.state = state_of(sent.state());
    return true;
}

bool decode_flag_38(const void* table, onsp_message& message, decode_storage&) {
    message.flag.flag = set_flag(table_at<wire::Flag>(table).flag());
    return true;
}

bool decode_stamped_choice(const void* table, onsp_message& message, decode_storage&) {
    const auto& sent = table_at<wire::StampedChoice>(table);
    // A value above 2 falls back to 0 and looks the same as a sent 0.
    message.stamped_choice = {joined(sent.stamp_high(), sent.stamp_low()), within(sent.value(), 0, 2, 0)};
    return true;
}

bool decode_statistics(const void* table, onsp_message& message, decode_storage&) {
    const auto& sent = table_at<wire::Statistics>(table);
    // Key and value are each cut to 255 bytes plus the terminator.
    copy_text(message.statistics.key, sent.key());
    copy_text(message.statistics.value, sent.value());
    return true;
}

bool decode_status_choice(const void* table, onsp_message& message, decode_storage&) {
    const auto& sent = table_at<wire::StatusChoice>(table);
    // The choice is shifted up by one to free 0 for unknown values: a sent 0 arrives as 1, a sent
    // 1 as 2, and a sent 5 as 0.
    message.status_choice = {status_of(sent.status()), choice_of(sent.value())};
    return true;
}

bool decode_choice_52(const void* table, onsp_message& message, decode_storage&) {
    // Shares message.value with kind 18 but not its meaning: there 0 to 7 pass as sent, here the
    // result is 0, 1 or 2. A reader must check the kind first.
    message.value.value = choice_of(table_at<wire::StatusValue>(table).value());
    return true;
}

// One row of the dispatch table. The kind is stored rather than derived from the row number
// because the two part ways: members 8 and 49 both give ONSP_MESSAGE_HEAD_POSE, and member 50
// gives kind 45.
struct member_decoding {
    onsp_message_kind kind;
    decode_fn decode;
};

// Indexed by the member number of the message union; members past the end have no decoding.
constexpr member_decoding member_decodings[] = {
    {ONSP_MESSAGE_NONE, decode_nothing},                             // 0
    {ONSP_MESSAGE_NOT_SUPPORTED, decode_status},                     // 1
    {ONSP_MESSAGE_INITIALIZE, decode_initialize},                    // 2
    {ONSP_MESSAGE_INITIALIZE_REPLY, decode_initialize_reply},        // 3
    {ONSP_MESSAGE_HEAD_POSE_START, decode_nothing},                  // 4
    {ONSP_MESSAGE_HEAD_POSE_START_REPLY, decode_status},             // 5
    {ONSP_MESSAGE_HEAD_POSE_STOP, decode_nothing},                   // 6
    {ONSP_MESSAGE_HEAD_POSE_STOP_REPLY, decode_status},              // 7
    {ONSP_MESSAGE_HEAD_POSE, decode_head_pose},                      // 8
    {ONSP_MESSAGE_GET_DISPLAY_INFO, decode_nothing},                 // 9
    {ONSP_MESSAGE_DISPLAY_INFO_REPLY, decode_display_info},          // 10
    {ONSP_MESSAGE_EMPTY_11, decode_nothing},                         // 11
    {ONSP_MESSAGE_STATUS_12, decode_status},                         // 12
    {ONSP_MESSAGE_EMPTY_13, decode_nothing},                         // 13
    {ONSP_MESSAGE_STATUS_14, decode_status},                         // 14
    {ONSP_MESSAGE_FLAGGED_STAMP_15, decode_flagged_stamp},           // 15
    {ONSP_MESSAGE_EMPTY_16, decode_nothing},                         // 16
    {ONSP_MESSAGE_DEVICE_LIST_REPLY, decode_device_list},            // 17
    {ONSP_MESSAGE_VALUE_18, decode_value_18},                        // 18
    {ONSP_MESSAGE_STATUS_19, decode_status},                         // 19
    {ONSP_MESSAGE_EMPTY_20, decode_nothing},                         // 20
    {ONSP_MESSAGE_NAMED_VALUE_LIST_21, decode_named_value_list},     // 21
    {ONSP_MESSAGE_EMPTY_22, decode_nothing},                         // 22
    {ONSP_MESSAGE_NAMED_VALUE_REPLY_23, decode_named_value_reply},   // 23
    {ONSP_MESSAGE_NAMED_VALUE_24, decode_named_value},               // 24
    {ONSP_MESSAGE_UNREAD_25, decode_nothing},                        // 25
    {ONSP_MESSAGE_NOTIFY_STREAM_STATUS, decode_stream_status},       // 26
    {ONSP_MESSAGE_NOTIFY_STREAM_STATUS_REPLY, decode_nothing},       // 27
    {ONSP_MESSAGE_EMPTY_28, decode_nothing},                         // 28
    {ONSP_MESSAGE_STATUS_29, decode_status},                         // 29
    {ONSP_MESSAGE_EMPTY_30, decode_nothing},                         // 30
    {ONSP_MESSAGE_STATUS_31, decode_status},                         // 31
    {ONSP_MESSAGE_DUAL_FLAGGED_STAMP_32, decode_dual_flagged_stamp}, // 32
    {ONSP_MESSAGE_DEVICE_LIST_CHANGES_START, decode_nothing},        // 33
    {ONSP_MESSAGE_DEVICE_LIST_CHANGES_START_REPLY, decode_status},   // 34
    {ONSP_MESSAGE_EMPTY_35, decode_nothing},                         // 35
    {ONSP_MESSAGE_STATUS_36, decode_status},                         // 36
    {ONSP_MESSAGE_DEVICE_LIST_CHANGE, decode_device_change},         // 37
    {ONSP_MESSAGE_FLAG_38, decode_flag_38},                          // 38
    {ONSP_MESSAGE_UNREAD_39, decode_nothing},                        // 39
    {ONSP_MESSAGE_EMPTY_40, decode_nothing},                         // 40
    {ONSP_MESSAGE_STATUS_41, decode_status},                         // 41
    {ONSP_MESSAGE_EMPTY_42, decode_nothing},                         // 42
    {ONSP_MESSAGE_STATUS_43, decode_status},                         // 43
    {ONSP_MESSAGE_STAMPED_CHOICE_44, decode_stamped_choice},         // 44
    {ONSP_MESSAGE_HEAD_POSE_START, decode_nothing},                  // 45
    {ONSP_MESSAGE_HEAD_POSE_START_REPLY, decode_status},             // 46
    {ONSP_MESSAGE_HEAD_POSE_STOP, decode_nothing},                   // 47
    {ONSP_MESSAGE_HEAD_POSE_STOP_REPLY, decode_status},              // 48
    {ONSP_MESSAGE_HEAD_POSE, decode_head_pose},                      // 49
    {ONSP_MESSAGE_SEND_STATISTICS, decode_statistics},               // 50
    {ONSP_MESSAGE_SEND_STATISTICS_REPLY, decode_status},             // 51
    {ONSP_MESSAGE_NONE, decode_nothing},                             // 52
    {ONSP_MESSAGE_NONE, decode_nothing},                             // 53
    {ONSP_MESSAGE_STREAM_SAMPLE, decode_stream_sample},              // 54
    {ONSP_MESSAGE_NONE, decode_nothing},                             // 55
    {ONSP_MESSAGE_VARIANT_50, decode_variant},                       // 56
    {ONSP_MESSAGE_STATUS_CHOICE_51, decode_status_choice},           // 57
    {ONSP_MESSAGE_CHOICE_52, decode_choice_52},                      // 58
    {ONSP_MESSAGE_STATUS_VARIANT_53, decode_status_variant},         // 59
    {ONSP_MESSAGE_NONE, decode_nothing},                             // 60
    {ONSP_MESSAGE_NONE, decode_nothing},                             // 61
    {ONSP_MESSAGE_LEVEL_56, decode_level},                           // 62
    {ONSP_MESSAGE_STATUS_LEVEL_57, decode_status_level},             // 63
};
// Rows are found by position alone, so inserting or removing one would give all later members the
// wrong kind and decoder. The assertion catches a changed count, but not two rows that were
// swapped.
static_assert(std::size(member_decodings) == 64);
} // namespace

onsp_error onsp_decode_message(onsp_context* ctx, const void* payload, onsp_message_fn callback, void* user) {
    // GetEnvelope and the accessors follow offsets without checking bounds, so the payload must
    // have passed onsp_payload_verified before it gets here.
    const auto& envelope = *wire::GetEnvelope(payload);
    onsp_message message{};
    message.request_id = envelope.request_id();
    // Declared outside the branch so that it outlives the callback; its destructor frees the lists
    // on every return path.
    decode_storage storage(ctx->alloc);
    const auto member = static_cast<size_t>(envelope.payload_type());
    // A member number of 64 or more is no error: the kind stays ONSP_MESSAGE_NONE and the callback
    // still receives the request id.
    if (member < std::size(member_decodings)) {
        const member_decoding& decoding = member_decodings[member];
        // The kind must be set before the decoder runs, because decode_stream_sample may replace
        // it.
        message.kind = decoding.kind;
        if (!decoding.decode(envelope.payload(), message, storage)) return ONSP_ERROR_ALLOCATION_FAILED;
    }
    callback(&message, user);
    return ONSP_ERROR_NO_ERROR;
}
