/*
 * Checks what the decoder delivers for payloads from three sources: stored fixtures, bytes laid
 * out by hand and buffers made with the FlatBuffers builder. A payload is wrapped in a frame,
 * parsed by the context of the test base class and handed to a callback as an onsp_message, where
 * the values are compared. The pointers in a message to its lists are good only during that
 * callback, so the checks on them run inside it. Malformed payloads must return
 * ONSP_ERROR_INVALID_DATA and deliver no message, whereas unknown members and sample types are
 * still delivered, as kinds without content.
 */
#include <gtest/gtest.h>
#include <onsp_schema_generated.h>

#include <bit>
#include <cstring>
#include <functional>
#include <string>

#include "onsp_test_support.h"
#include "service_protocol/onsp_decode.h"

namespace {

using check_fn = std::function<void(const onsp_message&)>;

// Everything after the kind reads 0, as for a kind without content.
bool member_is_zero(const onsp_message& message) {
    // Reading an object through unsigned char is allowed for any type, so this needs no knowledge
    // of which content member is in use.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&message);
    // The scan starts behind the kind, so the request id and the kind may be nonzero. It runs to
    // the end of the struct and includes padding, so it passes only if the message was zeroed as a
    // whole and not just field by field.
    for (size_t i = offsetof(onsp_message, kind) + sizeof message.kind; i < sizeof message; ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

// Taking the array by reference lets N be deduced, so the same helper serves points of 2 and
// vectors of 3. Results are compared exactly; that works because the expected values, such as
// 0.125 or -2.25, have exact binary forms.
template <size_t N>
std::vector<float> floats(const float (&values)[N]) {
    return {values, values + N};
}

// One stored payload with the request id and kind it must decode to, and a check for the content.
// The check runs even if the kind was wrong, so checks that index a list or read a typed member
// assert the count or type first.
struct fixture_case {
    const char* fixture;
    uint32_t request_id;
    onsp_message_kind kind;
    check_fn check;
};

const fixture_case fixture_cases[] = {
    {"initialize", 4, ONSP_MESSAGE_INITIALIZE,
     [](const onsp_message& m) {
         EXPECT_STREQ(m.initialize.client_name, "zorva-ztp://tracker");
         EXPECT_EQ(m.initialize.client_id, 77u);
     }},
    {"initialize_reply", 11, ONSP_MESSAGE_INITIALIZE_REPLY,
     [](const onsp_message& m) {
         const auto& r = m.initialize_reply;
         EXPECT_EQ(r.status, 0u);
         // Sent: fields 1 (as 5), 3, 4, 5, 6, 7, 9, 13, 14 and 15. Fields 4, 5, 6 and 14 are not carried.
         const uint32_t expected[onsp_initialize_flag_slots] = {0, 1, 0, 1, 0, 0, 0, 1, 0, 1, 0, 0, 0, 1, 0, 1};
         // The slot index is the field id. Field 1 goes in as 5 and comes out as 1, so a flag is
         // reduced to 0 or 1; slots for fields that were not sent stay 0.
         for (uint32_t f = 0; f < onsp_initialize_flag_slots; ++f) EXPECT_EQ(r.flag[f], expected[f]) << "field " << f;
     }},
    {"initialize_reply_absent", 12, ONSP_MESSAGE_INITIALIZE_REPLY,
     [](const onsp_message& m) { EXPECT_TRUE(member_is_zero(m)); }},
    {"not_supported", 5, ONSP_MESSAGE_NOT_SUPPORTED, [](const onsp_message& m) { EXPECT_EQ(m.reply.status, 6u); }},
    // Member 46 reads as member 5; a status outside 0 and 2 to 7 becomes 1.
    {"head_pose_start_reply_again", 6, ONSP_MESSAGE_HEAD_POSE_START_REPLY,
     [](const onsp_message& m) { EXPECT_EQ(m.reply.status, ONSP_STATUS_FAILURE); }},
    {"head_pose", 0, ONSP_MESSAGE_HEAD_POSE,
     [](const onsp_message& m) {
         const auto& p = m.head_pose;
         // The value needs more than 32 bits, so it shows that both halves arrive and in which
         // order: high 1 and low 2 give 4294967298, while swapped halves would give 8589934593.
         EXPECT_EQ(p.timestamp, (uint64_t{1} << 32) + 2);
         EXPECT_EQ(floats(p.position), (std::vector<float>{1.5f, -2.25f, 600.0f}));
         EXPECT_EQ(floats(p.rotation), (std::vector<float>{0.125f, -0.5f, 3.0f}));
         EXPECT_EQ(p.position_validity, 0u);
         EXPECT_EQ(p.rotation_validity[0], 1u);
         EXPECT_EQ(p.rotation_validity[1], 0u);
         EXPECT_EQ(p.rotation_validity[2], 1u);
     }},
    {"head_pose_again_defaults", 0, ONSP_MESSAGE_HEAD_POSE,
     [](const onsp_message& m) {
         const auto& p = m.head_pose;
         EXPECT_EQ(p.timestamp, 42u);
         // A validity that is absent reads as 1, not as the usual 0, so a pose without these
         // fields counts as valid.
         EXPECT_EQ(p.position_validity, 1u);
         for (uint32_t v : p.rotation_validity) EXPECT_EQ(v, 1u);
     }},
    {"display_info", 9, ONSP_MESSAGE_DISPLAY_INFO_REPLY,
     [](const onsp_message& m) {
         EXPECT_EQ(m.display_info.status, 0u);
         EXPECT_STREQ(m.display_info.monitor_id, "display\\5&2c3e&0&uid4352");
         EXPECT_EQ(m.display_info.value_2, 1920u);
         EXPECT_EQ(m.display_info.value_3, 1080u);
     }},
    {"display_info_no_monitor", 9, ONSP_MESSAGE_DISPLAY_INFO_REPLY,
     [](const onsp_message& m) {
         EXPECT_EQ(m.display_info.status, ONSP_STATUS_CONNECTION_FAILED);
         // The text is an empty string and not null, even though the status reports a failure.
         ASSERT_NE(m.display_info.monitor_id, nullptr);
         EXPECT_STREQ(m.display_info.monitor_id, "");
     }},
    {"device_list", 21, ONSP_MESSAGE_DEVICE_LIST_REPLY,
     [](const onsp_message& m) {
         const auto& list = m.device_list;
         EXPECT_EQ(list.status, 0u);
         // This must stop the check when it fails, because the lines below index entries 0 and 1.
         ASSERT_EQ(list.count, 2u);
         const onsp_device_entry& first = list.entries[0];
         // std::string reads up to the first zero byte, so this also proves that a terminator
         // follows character 255.
         EXPECT_EQ(std::string(first.text_0), std::string(255, 'd'));
         EXPECT_STREQ(first.text_1, "one");
         EXPECT_STREQ(first.text_2, "two");
         EXPECT_STREQ(first.text_3, "three");
         EXPECT_STREQ(first.text_4, "four");
         EXPECT_STREQ(first.text_5, "five");
         EXPECT_EQ(first.value, 2u);
         EXPECT_STREQ(first.detail.text, "detail");
         EXPECT_EQ(first.detail.value_1, 10u);
         EXPECT_EQ(first.detail.value_2, 20u);
         EXPECT_EQ(first.detail.flag, 1u);
         EXPECT_EQ((std::vector<uint32_t>(first.detail.values, first.detail.values + 4)),
                   (std::vector<uint32_t>{1, 2, 3, 4}));
         EXPECT_EQ(first.state, 3u);
         const onsp_device_entry& second = list.entries[1];
         // The second entry shows that nothing carries over from the first: text_0 is empty after
         // 255 characters, value is 0 after 2 and the detail flag is 0 after 1.
         EXPECT_STREQ(second.text_0, "");
         EXPECT_STREQ(second.text_5, "last");
         EXPECT_EQ(second.value, 0u);
         EXPECT_EQ(second.detail.flag, 0u);
         EXPECT_EQ(second.state, onsp_device_state_other);
     }},
    {"device_list_empty", 22, ONSP_MESSAGE_DEVICE_LIST_REPLY,
     [](const onsp_message& m) {
         EXPECT_EQ(m.device_list.status, ONSP_STATUS_FAILURE);
         EXPECT_EQ(m.device_list.count, 0u);
         // An empty list has a null pointer, so readers must go by count before they touch
         // entries.
         EXPECT_EQ(m.device_list.entries, nullptr);
     }},
    {"device_change", 0, ONSP_MESSAGE_DEVICE_LIST_CHANGE,
     [](const onsp_message& m) {
         EXPECT_EQ(m.device_change.value, (uint64_t{3} << 32) | 4);
         EXPECT_STREQ(m.device_change.name, "tracker-17");
         EXPECT_EQ(m.device_change.change, 2u);
         EXPECT_EQ(m.device_change.state, onsp_device_state_other);
     }},
    {"stream_status", 26, ONSP_MESSAGE_NOTIFY_STREAM_STATUS,
     [](const onsp_message& m) {
         const auto& s = m.stream_status;
         // The zeros keep their places: five ids are counted and 14 stays at index 4. The two
         // lists have separate counts, so the single id in ended is not affected by the length of
         // began.
         EXPECT_EQ((std::vector<uint32_t>(s.began, s.began + s.began_count)), (std::vector<uint32_t>{1, 13, 0, 0, 14}));
         EXPECT_EQ((std::vector<uint32_t>(s.ended, s.ended + s.ended_count)), std::vector<uint32_t>{14});
     }},
    {"statistics", 0, ONSP_MESSAGE_SEND_STATISTICS,
     [](const onsp_message& m) {
         EXPECT_STREQ(m.statistics.key, "sessions");
         EXPECT_EQ(std::string(m.statistics.value), std::string(255, 'd'));
     }},
    {"statistics_reply", 50, ONSP_MESSAGE_SEND_STATISTICS_REPLY,
     [](const onsp_message& m) { EXPECT_EQ(m.reply.status, ONSP_STATUS_ALREADY_STARTED); }},
    {"value_18", 0, ONSP_MESSAGE_VALUE_18, [](const onsp_message& m) { EXPECT_EQ(m.value.value, 3u); }},
    {"named_value_list", 0, ONSP_MESSAGE_NAMED_VALUE_LIST_21,
     [](const onsp_message& m) {
         const auto& list = m.named_value_list;
         ASSERT_EQ(list.count, 2u);
         EXPECT_STREQ(list.entries[0].name, "alpha");
         EXPECT_EQ(list.entries[0].value_1, 2u);
         EXPECT_EQ(list.entries[0].value_2, 9u);
         EXPECT_STREQ(list.entries[1].name, "beta");
         EXPECT_EQ(list.entries[1].value_1, 7u);
     }},
    {"named_value_reply", 0, ONSP_MESSAGE_NAMED_VALUE_REPLY_23,
     [](const onsp_message& m) {
         EXPECT_EQ(m.named_value_reply.status, ONSP_STATUS_NOT_STARTED);
         EXPECT_STREQ(m.named_value_reply.entry.name, "gamma");
         EXPECT_EQ(m.named_value_reply.entry.value_1, 2u);
         EXPECT_EQ(m.named_value_reply.entry.value_2, 0u);
     }},
    {"named_value", 0, ONSP_MESSAGE_NAMED_VALUE_24,
     [](const onsp_message& m) {
         EXPECT_STREQ(m.named_value.name, "delta");
         EXPECT_EQ(m.named_value.value_1, 1u);
     }},
    {"flagged_stamp", 0, ONSP_MESSAGE_FLAGGED_STAMP_15,
     [](const onsp_message& m) {
         EXPECT_EQ(m.flagged_stamp.flag, 0u);
         // The low half has its top bit set. Were it widened as a signed number, its sign would
         // fill the high half and hide the 1 there; the right result is 0x1FFFFFFFF.
         EXPECT_EQ(m.flagged_stamp.stamp, (uint64_t{1} << 32) | 0xFFFFFFFF);
         EXPECT_EQ(m.flagged_stamp.value_3, 3u);
         EXPECT_EQ(m.flagged_stamp.value_4, 4u);
     }},
    {"dual_flagged_stamp", 0, ONSP_MESSAGE_DUAL_FLAGGED_STAMP_32,
     [](const onsp_message& m) {
         const auto& d = m.dual_flagged_stamp;
         EXPECT_EQ(d.stamp, (uint64_t{2} << 32) | 1);
         EXPECT_EQ(d.flag_2, 1u);
         EXPECT_EQ(d.flag_6, 0u);
         // Comparing the plain values as one vector shows a mix-up between neighbours in a single
         // failure message, since the six numbers differ.
         EXPECT_EQ((std::vector<uint32_t>{d.value_3, d.value_4, d.value_5, d.value_7, d.value_8, d.value_9}),
                   (std::vector<uint32_t>{3, 4, 5, 7, 8, 9}));
     }},
    {"flag_and_choice", 0, ONSP_MESSAGE_FLAG_38, [](const onsp_message& m) { EXPECT_EQ(m.flag.flag, 1u); }},
    {"stamped_choice", 0, ONSP_MESSAGE_STAMPED_CHOICE_44,
     [](const onsp_message& m) {
         EXPECT_EQ(m.stamped_choice.stamp, 8u);
         EXPECT_EQ(m.stamped_choice.value, 0u);
     }},
    {"sample_binocular_a", 0, ONSP_MESSAGE_STREAM_SAMPLE,
     [](const onsp_message& m) {
         // The type tells which sample member holds the data, so it must be right before
         // binocular_a is read.
         ASSERT_EQ(m.sample.type, ONSP_SAMPLE_BINOCULAR_A);
         const auto& s = m.sample.binocular_a;
         EXPECT_EQ(s.timestamp, (uint64_t{1} << 32) | 3);
         const auto& first = s.eye[0];
         EXPECT_EQ(first.flag_0, 1u);
         EXPECT_EQ(floats(first.vector_1), (std::vector<float>{1, 2, 3}));
         EXPECT_EQ(first.flag_2, 0u);
         EXPECT_EQ(floats(first.vector_3), (std::vector<float>{4, 0, 0}));
         EXPECT_EQ(first.flag_4, 1u);
         EXPECT_EQ(first.value_5, 0.5f);
         EXPECT_EQ(first.flag_8, 1u);
         EXPECT_EQ(floats(first.point_9), (std::vector<float>{0.25f, 0.75f}));
         // The second eye has the opposite flags from the first, so decoding the first eye twice
         // would fail here.
         EXPECT_EQ(s.eye[1].flag_0, 0u);
         EXPECT_EQ(s.eye[1].flag_2, 1u);
         EXPECT_EQ(floats(s.eye[1].vector_3), (std::vector<float>{0, 0, -1}));
         EXPECT_EQ(s.flag_6, 1u);
         EXPECT_EQ(floats(s.vector_7), (std::vector<float>{7, 8, 9}));
         EXPECT_EQ(s.flag_8, 0u);
         EXPECT_EQ(floats(s.vector_9), (std::vector<float>{0, -9, 0}));
     }},
    {"sample_binocular_b", 0, ONSP_MESSAGE_STREAM_SAMPLE,
     [](const onsp_message& m) {
         ASSERT_EQ(m.sample.type, ONSP_SAMPLE_BINOCULAR_B);
         const auto& s = m.sample.binocular_b;
         EXPECT_EQ(s.timestamp, 10u);
         // The two timestamps are combined separately: 10 has an empty high half, and this one has
         // an empty low half.
         EXPECT_EQ(s.timestamp_2, uint64_t{1} << 32);
         const auto& first = s.eye[0];
         EXPECT_EQ(first.flag_0, 1u);
         EXPECT_EQ(floats(first.vector_1), (std::vector<float>{1, 0, 0}));
         EXPECT_EQ(floats(first.vector_2), (std::vector<float>{0, 2, 0}));
         EXPECT_EQ(first.flag_3, 1u);
         EXPECT_EQ(floats(first.vector_4), (std::vector<float>{0, 0, 3}));
         EXPECT_EQ(floats(first.point_5), (std::vector<float>{0.5f, 0.5f}));
         EXPECT_EQ(first.flag_6, 1u);
         EXPECT_EQ(floats(first.vector_7), (std::vector<float>{-7, 0, 0}));
         EXPECT_EQ(first.flag_8, 1u);
         EXPECT_EQ(first.value_9, 2.5f);
         EXPECT_EQ(s.eye[1].flag_0, 0u);
         EXPECT_EQ(s.eye[1].value_9, -1.5f);
     }},
    // A sample type the library cannot read is answered as "not supported", with nothing in it.
    {"sample_other", 0, ONSP_MESSAGE_NOT_SUPPORTED, [](const onsp_message& m) { EXPECT_TRUE(member_is_zero(m)); }},
    {"variant_named", 0, ONSP_MESSAGE_VARIANT_50,
     [](const onsp_message& m) {
         ASSERT_EQ(m.variant.type, ONSP_VARIANT_NAMED);
         EXPECT_STREQ(m.variant.named.name, "epsilon");
         EXPECT_EQ(m.variant.named.value_1, 11u);
         EXPECT_EQ(m.variant.named.value_2, 12u);
     }},
    {"status_variant_vectors", 0, ONSP_MESSAGE_STATUS_VARIANT_53,
     [](const onsp_message& m) {
         EXPECT_EQ(m.status_variant.status, ONSP_STATUS_NOT_SUPPORTED);
         // Only the vectors form may be read after this, so a different type ends the check.
         ASSERT_EQ(m.status_variant.variant.type, ONSP_VARIANT_VECTORS);
         const auto& v = m.status_variant.variant.vectors;
         EXPECT_EQ(floats(v[0]), (std::vector<float>{1, 2, 3}));
         // An all-zero vector lies between two filled ones, so a shift from one vector to the next
         // would show.
         EXPECT_EQ(floats(v[1]), (std::vector<float>{0, 0, 0}));
         EXPECT_EQ(floats(v[2]), (std::vector<float>{0, 0, 9}));
     }},
    {"status_choice", 0, ONSP_MESSAGE_STATUS_CHOICE_51,
     [](const onsp_message& m) {
         EXPECT_EQ(m.status_choice.status, ONSP_STATUS_OPERATION_FAILED);
         EXPECT_EQ(m.status_choice.value, 2u);
     }},
    {"choice", 0, ONSP_MESSAGE_CHOICE_52, [](const onsp_message& m) { EXPECT_EQ(m.value.value, 1u); }},
    {"level", 0, ONSP_MESSAGE_LEVEL_56,
     [](const onsp_message& m) {
         EXPECT_EQ(m.level.variant, 1u);
         EXPECT_EQ(m.level.level, 8u);
     }},
    {"status_level", 0, ONSP_MESSAGE_STATUS_LEVEL_57,
     [](const onsp_message& m) {
         EXPECT_EQ(m.status_level.status, ONSP_STATUS_FAILURE);
         // Variant and level are separate: variant 2 is reported although its level is 0.
         EXPECT_EQ(m.status_level.level.variant, 2u);
         EXPECT_EQ(m.status_level.level.level, 0u);
     }},
    {"undecoded_tagged", 53, ONSP_MESSAGE_NONE, [](const onsp_message& m) { EXPECT_TRUE(member_is_zero(m)); }},
    {"member_64", 64, ONSP_MESSAGE_NONE, [](const onsp_message& m) { EXPECT_TRUE(member_is_zero(m)); }},
};

// Adds a way to parse builder output to the base class, which supplies the parsing helpers, the
// counting allocator and the log recorder used below.
class OnspDecode : public onsp_test {
protected:
    // Verifies and decodes a payload written by our own builder, for shapes flatc's JSON cannot express.
    onsp_error parse_built(flatbuffers::FlatBufferBuilder& builder, onsp_delivery& delivery) {
        // The builder must have been finished by now; FlatBuffers gives out the buffer pointer
        // only after Finish.
        const auto frame = onsp_frame_of(std::span(builder.GetBufferPointer(), builder.GetSize()));
        return parse(frame, delivery);
    }
};

TEST_F(OnspDecode, FlatcPayloadsDecodeFieldByField) {
    for (const auto& c : fixture_cases) {
        // Names the fixture in each failure, since the loop reports every case from the same
        // lines.
        SCOPED_TRACE(c.fixture);
        parse_one(onsp_fixture(c.fixture), [&](const onsp_message& m) {
            EXPECT_EQ(m.request_id, c.request_id);
            EXPECT_EQ(m.kind, c.kind);
            c.check(m);
        });
    }
    // Nothing is logged for the whole table, which includes the unreadable sample type and the
    // undecoded members: these are normal results, not errors.
    EXPECT_EQ(log_.count(), 0u);
}

// Payloads laid out by hand from the schema's field ids, so that a wrong id in our schema, which flatc's fixtures
// would share, shows. Every table is preceded by its vtable: {vtable size, table size, offset of field 0, ...},
// with 0 for an absent field; a table begins with the distance back to its vtable.
struct hand_payload {
    // Grows strictly from front to back. Offsets in the payload are written as plain numbers, so
    // inserting anything early shifts what those numbers point at.
    std::vector<uint8_t> bytes;
    // Writes the low byte first, the byte order of FlatBuffers, whatever the host's order is.
    hand_payload& u16s(std::initializer_list<uint16_t> values) {
        for (const uint16_t v : values)
            bytes.insert(bytes.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
        return *this;
    }
    hand_payload& u32s(std::initializer_list<uint32_t> values) {
        // Low half first as well, so 0x00010002 becomes the bytes 02 00 01 00.
        for (const uint32_t v : values) u16s({static_cast<uint16_t>(v), static_cast<uint16_t>(v >> 16)});
        return *this;
    }
    hand_payload& f32s(std::initializer_list<float> values) {
        // Stores the bit pattern and not a converted number: 1.5f is 0x3FC00000 and becomes 00 00
        // C0 3F.
        for (const float v : values) u32s({std::bit_cast<uint32_t>(v)});
        return *this;
    }
    // Adds the characters alone. The caller writes the length before them and the terminating zero
    // after them.
    hand_payload& text(const char* t) {
        bytes.insert(bytes.end(), t, t + std::strlen(t));
        return *this;
    }
    // The root table at 16 with its vtable at 4: the request id, then the member's table at 40, then the member
    // number and three bytes of padding.
    static hand_payload rooted(uint32_t request_id, uint32_t member) {
        // The vtable {10, 13, 4, 12, 8} puts the request id at 4, the member number at 12 and the
        // member's offset at 8 within the root table; the last 0 pads the root to 16. That offset
        // lies at 24 and holds 16, hence the table at 40. The bytes end at 32, so a caller must
        // append exactly 8 bytes of vtable before its table.
        hand_payload p;
        p.u32s({16}).u16s({10, 13, 4, 12, 8, 0}).u32s({12, request_id, 16, member});
        return p;
    }
};

TEST_F(OnspDecode, HandWrittenPayloadsDecodeByTheSchemasFieldIds) {
    // Status (member 1), request id 5: the status table's vtable at 32.
    const hand_payload status = hand_payload::rooted(5, 1).u16s({6, 8, 4, 0}).u32s({8, 6});
    // In {6, 8, 4, 0} the single field lies at 4 in an 8-byte table and the 0 is padding. The
    // table at 40 holds 8, which leads back to 32, and then the status 6 at 44.
    parse_one(status.bytes, [](const onsp_message& m) {
        EXPECT_EQ(m.request_id, 5u);
        EXPECT_EQ(m.kind, ONSP_MESSAGE_NOT_SUPPORTED);
        EXPECT_EQ(m.reply.status, 6u);
    });

    // Initialize (member 2), request id 4: the table holds the name's offset (to 52) and the client id.
    const hand_payload initialize =
        hand_payload::rooted(4, 2).u16s({8, 12, 4, 8}).u32s({8, 8, 77}).u32s({2}).text("ab").u16s({0});
    // The name's offset lies at 44 and holds 8, which leads to 52: a length of 2, then "ab" at 56
    // and a zero. The closing 16-bit zero is the terminator plus one byte of padding.
    parse_one(initialize.bytes, [](const onsp_message& m) {
        EXPECT_EQ(m.request_id, 4u);
        EXPECT_EQ(m.kind, ONSP_MESSAGE_INITIALIZE);
        EXPECT_STREQ(m.initialize.client_name, "ab");
        EXPECT_EQ(m.initialize.client_id, 77u);
    });

    // Head pose (member 8) without a request id: the root's vtable names no field 0 and the pose's table lies at
    // 56 behind its vtable at 28, with fields 0 to 8 and 10; 9 and 11 are absent and read as 1.
    const hand_payload head_pose = hand_payload()
                                       .u32s({16})
                                       .u16s({10, 9, 0, 8, 4, 0})
                                       .u32s({12, 36, 8})
                                       .u16s({28, 44, 4, 8, 12, 16, 20, 24, 28, 32, 36, 0, 40, 0})
                                       .u32s({28, 1, 2})
                                       .f32s({1.5f, -2.25f, 600.0f, 0.125f, -0.5f, 3.0f})
                                       .u32s({0, 0});
    // The member's offset lies at 20 and holds 36, which leads to 56. Fields 0 and 1 are the high
    // and low halves of the timestamp, 2 to 7 the six floats, and 8 and 10 the two validities sent
    // as 0.
    parse_one(head_pose.bytes, [](const onsp_message& m) {
        EXPECT_EQ(m.request_id, 0u);
        ASSERT_EQ(m.kind, ONSP_MESSAGE_HEAD_POSE);
        const auto& p = m.head_pose;
        EXPECT_EQ(p.timestamp, (uint64_t{1} << 32) + 2);
        EXPECT_EQ(floats(p.position), (std::vector<float>{1.5f, -2.25f, 600.0f}));
        EXPECT_EQ(floats(p.rotation), (std::vector<float>{0.125f, -0.5f, 3.0f}));
        EXPECT_EQ(p.position_validity, 0u);
        EXPECT_EQ(std::vector<uint32_t>(p.rotation_validity, p.rotation_validity + 3),
                  (std::vector<uint32_t>{1, 0, 1}));
    });
    EXPECT_EQ(log_.count(), 0u);
}

// Lists live only for the callback: the decoder takes one block per list and gives it back afterwards.
TEST_F(OnspDecode, ListsAreTakenFromTheAllocatorAndReturned) {
    // The context already holds blocks of its own, so the counts are taken relative to this value.
    const int64_t live_before = allocator_.live_blocks();
    int64_t live_during = 0;
    parse_one(onsp_fixture("stream_status"), [&](const onsp_message&) { live_during = allocator_.live_blocks(); });
    // The payload has two lists, began and ended, hence two blocks more.
    EXPECT_EQ(live_during, live_before + 2);
    EXPECT_EQ(allocator_.live_blocks(), live_before);
}

TEST_F(OnspDecode, AUnionNamingNoMemberMustCarryNoTable) {
    using namespace onsp_wire;
    using build_fn = std::function<flatbuffers::Offset<void>(flatbuffers::FlatBufferBuilder&, bool)>;
    // A payload shape with a union in it. Each is built once in a valid form and once with the
    // stray table, so a refusal can be put down to the stray table and not to the shape.
    struct holder_case {
        const char* what;
        Payload member;
        build_fn build; // with `stray` the holder's union names no member but carries a table
    } cases[] = {
        {"root", Payload::NONE, [](auto& b, bool stray) { return stray ? CreateEmpty(b).Union() : 0; }},
        {"tagged", Payload::Tagged53,
         [](auto& b, bool stray) {
             // FlatBuffers cannot build one table inside another. CreateEmpty is an argument here,
             // so it is complete before CreateTagged starts its own table. An empty table is
             // enough for any type, because absent fields are allowed.
             return CreateTagged(b, stray ? TaggedItem::NONE : TaggedItem::Tag1, CreateEmpty(b).Union()).Union();
         }},
        {"stream data", Payload::StreamData,
         [](auto& b, bool stray) {
             return CreateStreamData(b, stray ? Sample::NONE : Sample::Sample3, CreateEmpty(b).Union()).Union();
         }},
        {"variant", Payload::Variant56,
         [](auto& b, bool stray) {
             return CreateVariantHolder(b, stray ? Variant::NONE : Variant::Named, CreateEmpty(b).Union()).Union();
         }},
        {"status variant", Payload::StatusVariant59,
         [](auto& b, bool stray) {
             return CreateStatusVariant(b, 0, stray ? Variant::NONE : Variant::Vectors, CreateEmpty(b).Union()).Union();
         }},
        {"second of a variant list", Payload::StatusVariantList61,
         [](auto& b, bool stray) {
             // The first item is valid in both runs, so the refusal proves that the check goes
             // beyond the first element.
             const flatbuffers::Offset<VariantHolder> items[] = {
                 CreateVariantHolder(b, Variant::Named, CreateEmpty(b).Union()),
                 CreateVariantHolder(b, stray ? Variant::NONE : Variant::Named, CreateEmpty(b).Union())};
             return CreateStatusVariantList(b, 0, b.CreateVector(items, 2)).Union();
         }},
        {"level", Payload::Level62,
         [](auto& b, bool stray) {
             return CreateLevelHolder(b, stray ? Level::NONE : Level::Level9, CreateEmpty(b).Union()).Union();
         }},
        {"status level", Payload::StatusLevel63,
         [](auto& b, bool stray) {
             return CreateStatusLevel(b, 0, stray ? StatusLevelItem::NONE : StatusLevelItem::Item10,
                                      CreateEmpty(b).Union())
                 .Union();
         }},
    };
    for (const auto& c : cases) {
        for (bool stray : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (stray ? " with a stray table" : ""));
            flatbuffers::FlatBufferBuilder builder;
            // Built before the envelope for the same reason of nesting. For the valid root case
            // this is offset 0, which leaves the field out of the envelope.
            const auto payload = c.build(builder, stray);
            builder.Finish(CreateEnvelope(builder, 1, c.member, payload));
            onsp_delivery delivery;
            EXPECT_EQ(parse_built(builder, delivery), stray ? ONSP_ERROR_INVALID_DATA : ONSP_ERROR_NO_ERROR);
            // A refused payload must not reach the callback at all, not even as a message without
            // content.
            EXPECT_EQ(delivery.messages.size(), stray ? 0u : 1u);
        }
    }
}

// A member this library does not know passes with its table unread, whatever that table holds.
TEST_F(OnspDecode, AnUnknownMemberIsDeliveredAsNoneWithoutReadingItsTable) {
    flatbuffers::FlatBufferBuilder builder;
    // A string where a table would be: verifying it as a table would fail.
    const auto not_a_table = builder.CreateString("not a table");
    // The cast forces a member number that has no name in the schema. The string is complete
    // before the envelope starts, and Union() drops its type so that it fits the field.
    builder.Finish(onsp_wire::CreateEnvelope(builder, 9, static_cast<onsp_wire::Payload>(200), not_a_table.Union()));
    onsp_delivery delivery;
    EXPECT_EQ(parse_built(builder, delivery), ONSP_ERROR_NO_ERROR);
    ASSERT_EQ(delivery.messages.size(), 1u);
    EXPECT_EQ(delivery.messages[0].kind, ONSP_MESSAGE_NONE);
    // The request id belongs to the envelope and not to the member's table, so it arrives even
    // though the table stays unread.
    EXPECT_EQ(delivery.messages[0].request_id, 9u);
}

// A device entry costs a few bytes on the wire and almost a kilobyte decoded, so the number of tables is bounded:
// the root, the reply and the entries together.
TEST_F(OnspDecode, TheNumberOfTablesIsBounded) {
    // The largest count that fits and the first that does not: with max - 2 entries the total is
    // exactly max, with max - 1 it is one more.
    for (uint32_t entries : {onsp_max_tables - 2, onsp_max_tables - 1}) {
        SCOPED_TRACE(entries);
        flatbuffers::FlatBufferBuilder builder;
        const auto entry = onsp_wire::CreateDeviceEntry(builder);
        // The vector refers to one single entry many times, which keeps the payload small. The
        // bound must therefore count references followed and not distinct tables, or the second
        // case would pass.
        const std::vector<flatbuffers::Offset<onsp_wire::DeviceEntry>> same_entry(entries, entry);
        const auto reply = onsp_wire::CreateDeviceListReply(builder, 0, builder.CreateVector(same_entry));
        builder.Finish(onsp_wire::CreateEnvelope(builder, 1, onsp_wire::Payload::DeviceListReply, reply.Union()));
        onsp_delivery delivery{{}, [&](const onsp_message& m) { EXPECT_EQ(m.device_list.count, entries); }};
        const bool within = entries + 2 <= onsp_max_tables;
        EXPECT_EQ(parse_built(builder, delivery), within ? ONSP_ERROR_NO_ERROR : ONSP_ERROR_INVALID_DATA);
        EXPECT_EQ(delivery.messages.size(), within ? 1u : 0u);
    }
}

TEST_F(OnspDecode, AListLongerThanItsPayloadFailsVerification) {
    flatbuffers::FlatBufferBuilder builder;
    const uint32_t ids[] = {1, 2};
    const auto status = onsp_wire::CreateStreamStatus(builder, builder.CreateVector(ids, 2));
    builder.Finish(onsp_wire::CreateEnvelope(builder, 1, onsp_wire::Payload::NotifyStreamStatus, status.Union()));
    std::vector<uint8_t> payload(builder.GetBufferPointer(), builder.GetBufferPointer() + builder.GetSize());
    // The generated accessors are used without verification, which is fine for a buffer built just
    // above. The vector pointer they return points at its length word, so the difference below is
    // where the count is stored.
    const auto* began = onsp_wire::GetEnvelope(payload.data())->payload_as_NotifyStreamStatus()->began();
    const auto count_at = static_cast<size_t>(reinterpret_cast<const uint8_t*>(began) - payload.data());
    // 2^30 ids of 4 bytes make 2^32 bytes. A size computed in 32 bits would wrap to 0 and seem to
    // fit, so this value tests the overflow as well as the bound.
    const uint32_t claimed = 1u << 30;
    // Changes the count only; the two ids and the rest of the payload stay as built, so the
    // refusal comes from the length.
    std::memcpy(payload.data() + count_at, &claimed, sizeof claimed);

    onsp_delivery delivery;
    EXPECT_EQ(parse(onsp_frame_of(payload), delivery), ONSP_ERROR_INVALID_DATA);
    EXPECT_TRUE(delivery.messages.empty());
}

} // namespace
