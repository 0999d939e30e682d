#include <gtest/gtest.h>
#include <onsp_schema_generated.h>

#include <functional>
#include <string>

#include "onsp_test_support.h"
#include "service_protocol/onsp_frame.h"
#include "service_protocol/onsp_request.h"
#include "service_protocol/onsp_request_block.h"
#include "support/counting_allocator.h"

namespace {

using bytes = std::vector<uint8_t>;

// Reads tables by field id alone, so that what is checked is the wire contract rather than our schema's names.
constexpr flatbuffers::voffset_t field(int id) {
    return static_cast<flatbuffers::voffset_t>(4 + 2 * id);
}

int field_count(const flatbuffers::Table& table) {
    return (flatbuffers::ReadScalar<flatbuffers::voffset_t>(table.GetVTable()) - 4) / 2;
}

std::vector<uint32_t> u32_list(const flatbuffers::Table& table, int id) {
    const auto* list = table.GetPointer<const flatbuffers::Vector<uint32_t>*>(field(id));
    return list != nullptr ? std::vector<uint32_t>(list->begin(), list->end()) : std::vector<uint32_t>{};
}

std::string text(const flatbuffers::Table& table, int id) {
    const auto* s = table.GetPointer<const flatbuffers::String*>(field(id));
    return s != nullptr ? s->str() : "<absent>";
}

struct sent_frames {
    std::vector<bytes> frames;
    static void send(const void* frame, size_t size, void* user) {
        const auto* first = static_cast<const uint8_t*>(frame);
        static_cast<sent_frames*>(user)->frames.emplace_back(first, first + size);
    }
};

class OnspRequest : public onsp_test {
protected:
    // The one frame sent: its header agrees with its size and its payload verifies against the schema.
    const flatbuffers::Table& root_of(const sent_frames& sent) {
        EXPECT_EQ(sent.frames.size(), 1u);
        if (sent.frames.size() != 1) return empty_table();
        const bytes& frame = sent.frames[0];
        const auto header = onsp_frame_header_read(std::span<const uint8_t, onsp_frame_header_size>(frame.data(), 12));
        EXPECT_EQ(header.magic, onsp_frame_magic);
        EXPECT_EQ(header.payload_size + onsp_frame_header_size, frame.size());
        EXPECT_EQ(header.check, header.payload_size ^ onsp_frame_magic);
        payload_.assign(frame.begin() + onsp_frame_header_size, frame.end());
        flatbuffers::Verifier verifier(payload_.data(), payload_.size());
        if (!onsp_wire::VerifyEnvelopeBuffer(verifier)) {
            ADD_FAILURE() << "the payload does not verify";
            return empty_table();
        }
        return *flatbuffers::GetRoot<flatbuffers::Table>(payload_.data());
    }

    static const flatbuffers::Table& payload_table(const flatbuffers::Table& root, uint8_t member) {
        EXPECT_EQ(root.GetField<uint8_t>(field(1), 0), member);
        const auto* table = root.GetPointer<const flatbuffers::Table*>(field(2));
        if (table == nullptr) ADD_FAILURE() << "no payload table";
        return table != nullptr ? *table : empty_table();
    }

    // Stands in for a table that is missing, so that one failure does not bring down the rest of a test.
    static const flatbuffers::Table& empty_table() {
        alignas(4) static const uint8_t image[] = {4, 0, 4, 0, 4, 0, 0, 0};
        return *reinterpret_cast<const flatbuffers::Table*>(image + 4);
    }

    // Our own parser must read back what we sent.
    void expect_read_back(const sent_frames& sent, const std::function<void(const onsp_message&)>& check) {
        ASSERT_EQ(sent.frames.size(), 1u);
        const bytes& frame = sent.frames[0];
        parse_one(std::span(frame).subspan(onsp_frame_header_size), check);
    }

    bytes payload_;
};

TEST_F(OnspRequest, InitializeCarriesNameAndIdLeavingZeroesOut) {
    sent_frames with_id, without_id;
    ASSERT_EQ(onsp_request_initialize(ctx_, 0, "zorva-ztp://tracker", 5, &sent_frames::send, &with_id),
              ONSP_ERROR_NO_ERROR);
    ASSERT_EQ(onsp_request_initialize(ctx_, 9, "", 0, &sent_frames::send, &without_id), ONSP_ERROR_NO_ERROR);

    const auto& first = root_of(with_id);
    EXPECT_FALSE(first.CheckField(field(0))); // request id 0 is left out
    const auto& initialize = payload_table(first, 2);
    EXPECT_EQ(text(initialize, 0), "zorva-ztp://tracker");
    EXPECT_EQ(initialize.GetField<uint32_t>(field(1), 0), 5u);

    const auto& second = root_of(without_id);
    EXPECT_EQ(second.GetField<uint32_t>(field(0), 0), 9u);
    const auto& empty_name = payload_table(second, 2);
    EXPECT_EQ(text(empty_name, 0), "");
    EXPECT_FALSE(empty_name.CheckField(field(1))); // client id 0 is left out

    expect_read_back(with_id, [](const onsp_message& m) {
        EXPECT_EQ(m.kind, ONSP_MESSAGE_INITIALIZE);
        EXPECT_STREQ(m.initialize.client_name, "zorva-ztp://tracker");
        EXPECT_EQ(m.initialize.client_id, 5u);
    });
}

TEST_F(OnspRequest, EmptyRequestsCarryTheirMemberAndATableWithoutFields) {
    using empty_request = onsp_error (*)(onsp_context*, uint32_t, onsp_send_fn, void*);
    struct empty_case {
        const char* name;
        empty_request request;
        uint8_t member;
        onsp_message_kind kind;
    } cases[] = {
        {"headpose start", onsp_request_headpose_start, 4, ONSP_MESSAGE_HEAD_POSE_START},
        {"headpose stop", onsp_request_headpose_stop, 6, ONSP_MESSAGE_HEAD_POSE_STOP},
        {"get display info", onsp_request_get_display_info, 9, ONSP_MESSAGE_GET_DISPLAY_INFO},
        {"device list changes start", onsp_request_device_list_changes_start, 33,
         ONSP_MESSAGE_DEVICE_LIST_CHANGES_START},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        sent_frames sent;
        ASSERT_EQ(c.request(ctx_, 0xFFFFFFFF, &sent_frames::send, &sent), ONSP_ERROR_NO_ERROR);
        const auto& root = root_of(sent);
        EXPECT_EQ(root.GetField<uint32_t>(field(0), 0), 0xFFFFFFFFu);
        EXPECT_EQ(field_count(payload_table(root, c.member)), 0);
        expect_read_back(sent, [&](const onsp_message& m) { EXPECT_EQ(m.kind, c.kind); });

        log_.clear();
        EXPECT_EQ(c.request(ctx_, 1, nullptr, nullptr), ONSP_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(log_.count_containing(onsp_logged(ONSP_ERROR_INVALID_PARAMETER)), 1u);
        EXPECT_EQ(c.request(nullptr, 1, &sent_frames::send, &sent), ONSP_ERROR_INVALID_PARAMETER);
        EXPECT_EQ(log_.count(), 1u);
        EXPECT_EQ(sent.frames.size(), 1u);
    }
}

TEST_F(OnspRequest, StreamStatusSendsBothListsWithUnknownIdsAsZero) {
    const uint32_t began[] = {13, 0, 1, 14, 15, 0xFFFFFFFF};
    struct list_case {
        const char* what;
        const uint32_t* began;
        int32_t began_count;
        const uint32_t* ended;
        int32_t ended_count;
        std::vector<uint32_t> sent_began;
        std::vector<uint32_t> sent_ended;
    } cases[] = {
        {"one began, no ended list", began, 1, nullptr, 0, {13}, {}},
        {"ids mapped in order", began, 6, began, 2, {13, 0, 1, 14, 0, 0}, {13, 0}},
        {"negative counts read nothing", nullptr, -1, nullptr, -7, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sent_frames sent;
        ASSERT_EQ(onsp_request_notify_stream_status(ctx_, 3, c.began, c.began_count, c.ended, c.ended_count,
                                                    &sent_frames::send, &sent),
                  ONSP_ERROR_NO_ERROR);
        const auto& status = payload_table(root_of(sent), 26);
        // Both lists are present, an empty one as an empty vector rather than an absent field.
        EXPECT_TRUE(status.CheckField(field(0)));
        EXPECT_TRUE(status.CheckField(field(1)));
        EXPECT_EQ(u32_list(status, 0), c.sent_began);
        EXPECT_EQ(u32_list(status, 1), c.sent_ended);
    }

    // A positive count without its list would be read from nowhere.
    sent_frames refused;
    EXPECT_EQ(onsp_request_notify_stream_status(ctx_, 3, nullptr, 2, nullptr, 0, &sent_frames::send, &refused),
              ONSP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(onsp_request_notify_stream_status(ctx_, 3, began, 1, began, 1, nullptr, nullptr),
              ONSP_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(refused.frames.empty());
}

TEST_F(OnspRequest, StatisticsCarryKeyAndValue) {
    sent_frames sent;
    ASSERT_EQ(onsp_request_send_statistics(ctx_, 12, "sessions", "3", &sent_frames::send, &sent), ONSP_ERROR_NO_ERROR);
    const auto& statistics = payload_table(root_of(sent), 50);
    EXPECT_EQ(text(statistics, 0), "sessions");
    EXPECT_EQ(text(statistics, 1), "3");
    expect_read_back(sent, [](const onsp_message& m) {
        EXPECT_EQ(m.kind, ONSP_MESSAGE_SEND_STATISTICS);
        EXPECT_EQ(m.request_id, 12u);
        EXPECT_STREQ(m.statistics.key, "sessions");
        EXPECT_STREQ(m.statistics.value, "3");
    });

    struct refused_case {
        const char* what;
        const char* key;
        const char* value;
        onsp_send_fn send;
    } cases[] = {
        {"no send", "k", "v", nullptr},
        {"no key", nullptr, "v", &sent_frames::send},
        {"no value", "k", nullptr, &sent_frames::send},
    };
    for (const auto& c : cases) {
        log_.clear();
        sent_frames none;
        EXPECT_EQ(onsp_request_send_statistics(ctx_, 1, c.key, c.value, c.send, &none), ONSP_ERROR_INVALID_PARAMETER)
            << c.what;
        EXPECT_TRUE(none.frames.empty()) << c.what;
        const auto lines = log_.lines();
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(property(lines[0], "Function"), "onsp_request_send_statistics");
    }
}

// The builder cannot survive an allocator that fails, so the whole request is reserved up front: whatever the
// sizes, it is built inside that one block, and the send buffer grows only when a request outgrows it.
TEST_F(OnspRequest, RequestsOfEverySizeFitTheirReservation) {
    for (size_t length = 0; length < 5000; length += length < 300 ? 1 : 97) {
        const std::string value(length, 'x');
        sent_frames sent;
        ASSERT_EQ(onsp_request_send_statistics(ctx_, 1, value.c_str(), value.c_str(), &sent_frames::send, &sent),
                  ONSP_ERROR_NO_ERROR);
        const auto& statistics = payload_table(root_of(sent), 50);
        EXPECT_EQ(text(statistics, 1).size(), length);

        const std::vector<uint32_t> ids(length, 13);
        sent_frames lists;
        ASSERT_EQ(onsp_request_notify_stream_status(ctx_, 1, ids.data(), static_cast<int32_t>(length), ids.data(),
                                                    static_cast<int32_t>(length), &sent_frames::send, &lists),
                  ONSP_ERROR_NO_ERROR);
        EXPECT_EQ(u32_list(payload_table(root_of(lists), 26), 1), ids);
    }
}

TEST_F(OnspRequest, ALargeRequestGrowsTheSendBufferOnceAndOneTooLargeIsRefused) {
    const std::string value(100000, 'v');
    const uint64_t requests_before = allocator_.requests();
    sent_frames sent;
    ASSERT_EQ(onsp_request_send_statistics(ctx_, 1, "k", value.c_str(), &sent_frames::send, &sent),
              ONSP_ERROR_NO_ERROR);
    EXPECT_EQ(text(payload_table(root_of(sent), 50), 1), value);
    EXPECT_EQ(allocator_.requests(), requests_before + 1);
    sent.frames.clear();
    ASSERT_EQ(onsp_request_send_statistics(ctx_, 1, "k", value.c_str(), &sent_frames::send, &sent),
              ONSP_ERROR_NO_ERROR);
    EXPECT_EQ(allocator_.requests(), requests_before + 1);

    // Our receiver refuses payloads above a mebibyte, so we send none.
    const std::string too_large(onsp_max_payload_size, 'v');
    sent_frames refused;
    log_.clear();
    EXPECT_EQ(onsp_request_send_statistics(ctx_, 1, "k", too_large.c_str(), &sent_frames::send, &refused),
              ONSP_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(refused.frames.empty());
    EXPECT_EQ(log_.count_containing(onsp_logged(ONSP_ERROR_INVALID_PARAMETER)), 1u);
}

// A request that cannot be built is not sent: the caller learns it at once rather than waiting for a reply.
TEST_F(OnspRequest, ARequestWithoutRoomIsNotSent) {
    const std::string value(10000, 'v');
    allocator_.fail_at(allocator_.requests() + 1);
    sent_frames sent;
    log_.clear();
    EXPECT_EQ(onsp_request_send_statistics(ctx_, 1, "k", value.c_str(), &sent_frames::send, &sent),
              ONSP_ERROR_ALLOCATION_FAILED);
    EXPECT_TRUE(sent.frames.empty());
    EXPECT_EQ(log_.count_containing(onsp_logged(ONSP_ERROR_ALLOCATION_FAILED)), 1u);

    // The old buffer is still there for requests that fit it.
    EXPECT_EQ(onsp_request_headpose_start(ctx_, 2, &sent_frames::send, &sent), ONSP_ERROR_NO_ERROR);
    EXPECT_EQ(sent.frames.size(), 1u);
}

// Should a request outgrow the block reserved for it, the builder still finishes, in the application's memory,
// and the request learns that it must not go out; nothing ends the process and nothing is left allocated.
TEST(OnspRequestBlock, ABuilderThatOutgrowsItsBlockFinishesInBorrowedMemory) {
    counting_allocator allocator;
    alignas(8) uint8_t memory[64] = {};
    {
        onsp_request_block block({memory, sizeof memory}, allocator.triple());
        flatbuffers::FlatBufferBuilder builder(sizeof memory, &block, false);
        const std::string text(300, 't');
        builder.Finish(builder.CreateString(text));
        EXPECT_TRUE(block.outgrown());
        EXPECT_GE(allocator.requests(), 1u);
        EXPECT_EQ(flatbuffers::GetRoot<flatbuffers::String>(builder.GetBufferPointer())->str(), text);
    }
    EXPECT_EQ(allocator.live_blocks(), 0);

    onsp_request_block fits({memory, sizeof memory}, allocator.triple());
    flatbuffers::FlatBufferBuilder builder(sizeof memory, &fits, false);
    builder.Finish(builder.CreateString("short"));
    EXPECT_FALSE(fits.outgrown());
    EXPECT_EQ(builder.GetBufferPointer() - memory + builder.GetSize(), sizeof memory) << "built in the block";
}

} // namespace
