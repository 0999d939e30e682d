#include <gtest/gtest.h>
#include <onsp_schema_generated.h>

#include <regex>

#include "onsp_test_support.h"
#include "service_protocol/onsp_frame.h"

namespace {

using bytes = std::vector<uint8_t>;

class OnspParse : public onsp_test {
protected:
    bytes frame(const std::string& fixture) { return onsp_frame_of(onsp_fixture(fixture)); }

    bytes header(uint32_t magic, uint32_t payload_size, uint32_t check) {
        bytes out(onsp_frame_header_size);
        onsp_frame_header_write({magic, payload_size, check},
                                std::span<uint8_t, onsp_frame_header_size>(out.data(), onsp_frame_header_size));
        return out;
    }

    std::vector<uint32_t> request_ids(const onsp_delivery& delivery) {
        std::vector<uint32_t> ids;
        for (const auto& message : delivery.messages) ids.push_back(message.request_id);
        return ids;
    }

    // A context that parses this afterwards has nothing left over from earlier calls.
    void expect_clean_start() {
        onsp_delivery delivery;
        EXPECT_EQ(parse(frame("statistics_reply"), delivery), ONSP_ERROR_NO_ERROR);
        EXPECT_EQ(request_ids(delivery), std::vector<uint32_t>{50});
    }
};

TEST_F(OnspParse, DeliversWholeFramesInOrderAndKeepsAPartialOne) {
    const bytes first = frame("initialize_reply"); // request id 11
    const bytes second = frame("device_list");     // request id 21
    const bytes third = frame("statistics_reply"); // request id 50
    const bytes stream = onsp_join({first, second, third});

    struct split_case {
        const char* what;
        size_t cut;
        onsp_error first_result;
        std::vector<uint32_t> first_ids;
        bool need_more_logged;
    } cases[] = {
        {"everything at once", stream.size(), ONSP_ERROR_NO_ERROR, {11, 21, 50}, false},
        {"two frames and 5 bytes", first.size() + second.size() + 5, ONSP_ERROR_NEED_MORE_DATA, {11, 21}, false},
        {"a header alone", first.size() + 12, ONSP_ERROR_NEED_MORE_DATA, {11}, false},
        {"a header and one payload byte", first.size() + 13, ONSP_ERROR_NEED_MORE_DATA, {11}, true},
        {"all but the last byte", stream.size() - 1, ONSP_ERROR_NEED_MORE_DATA, {11, 21}, true},
    };
    for (const auto& c : cases) {
        onsp_delivery delivery;
        log_.clear();
        EXPECT_EQ(parse(std::span(stream).first(c.cut), delivery), c.first_result) << c.what;
        EXPECT_EQ(request_ids(delivery), c.first_ids) << c.what;
        EXPECT_EQ(log_.count_containing(onsp_logged(ONSP_ERROR_NEED_MORE_DATA)), c.need_more_logged ? 1u : 0u)
            << c.what;
        if (c.cut < stream.size()) {
            EXPECT_EQ(parse(std::span(stream).subspan(c.cut), delivery), ONSP_ERROR_NO_ERROR) << c.what;
        }
        EXPECT_EQ(request_ids(delivery), (std::vector<uint32_t>{11, 21, 50})) << c.what;
    }
}

// Whatever the transport's chunks, the same messages come out.
TEST_F(OnspParse, EveryCutOfAStreamGivesTheSameMessages) {
    const bytes stream = onsp_join({frame("head_pose"), frame("display_info"), frame("stream_status")});
    for (size_t chunk : {size_t{1}, size_t{3}, size_t{7}, size_t{12}, size_t{13}, size_t{64}}) {
        onsp_delivery delivery;
        onsp_error last = ONSP_ERROR_NO_ERROR;
        for (size_t at = 0; at < stream.size(); at += chunk) {
            last = parse(std::span(stream).subspan(at, std::min(chunk, stream.size() - at)), delivery);
            ASSERT_TRUE(last == ONSP_ERROR_NO_ERROR || last == ONSP_ERROR_NEED_MORE_DATA) << chunk;
        }
        EXPECT_EQ(last, ONSP_ERROR_NO_ERROR) << chunk;
        ASSERT_EQ(delivery.messages.size(), 3u) << chunk;
        EXPECT_EQ(delivery.messages[0].kind, ONSP_MESSAGE_HEAD_POSE);
        EXPECT_EQ(delivery.messages[1].kind, ONSP_MESSAGE_DISPLAY_INFO_REPLY);
        EXPECT_EQ(delivery.messages[2].kind, ONSP_MESSAGE_NOTIFY_STREAM_STATUS);
    }
}

TEST_F(OnspParse, ABadFrameDropsEverythingBufferedAndTheContextRecovers) {
    const bytes good = frame("initialize_reply");
    const bytes payload(onsp_fixture("choice").begin(), onsp_fixture("choice").end());
    const auto size = static_cast<uint32_t>(payload.size());
    const bytes garbage_payload(16, 0xEE);

    struct bad_case {
        const char* what;
        bytes bad;
    } cases[] = {
        {"bad magic", onsp_join({header(0x6F6E7370, size, size ^ 0x6F6E7370), payload})},
        {"bad check word", onsp_join({header(onsp_frame_magic, size, size), payload})},
        {"payload failing verification",
         onsp_join({header(onsp_frame_magic, 16, 16 ^ onsp_frame_magic), garbage_payload})},
        {"payload above a mebibyte",
         onsp_join({header(onsp_frame_magic, onsp_max_payload_size + 1, (onsp_max_payload_size + 1) ^ onsp_frame_magic),
                    payload})},
    };
    for (const auto& c : cases) {
        onsp_delivery delivery;
        log_.clear();
        // The good frame ahead is delivered; the bad one takes the good one behind it along.
        EXPECT_EQ(parse(onsp_join({good, c.bad, good}), delivery), ONSP_ERROR_INVALID_DATA) << c.what;
        EXPECT_EQ(request_ids(delivery), std::vector<uint32_t>{11}) << c.what;
        const auto lines = log_.lines();
        ASSERT_EQ(lines.size(), 1u) << c.what;
        EXPECT_EQ(lines[0].text, onsp_logged(ONSP_ERROR_INVALID_DATA)) << c.what;
        EXPECT_EQ(property(lines[0], "Function"), "onsp_parse_message");
        EXPECT_TRUE(std::regex_match(property(lines[0], "FileName"), std::regex(R"(onsp_parse\.cpp\(\d+\))")));
        expect_clean_start();
    }
}

TEST_F(OnspParse, AnOversizedAnnouncementIsRefusedBeforeAnythingGrows) {
    const uint32_t huge = 0xFFFFFFF0;
    const bytes stream = onsp_join({header(onsp_frame_magic, huge, huge ^ onsp_frame_magic), bytes(100, 0)});
    const uint64_t requests_before = allocator_.requests();
    onsp_delivery delivery;
    EXPECT_EQ(parse(stream, delivery), ONSP_ERROR_INVALID_DATA);
    EXPECT_EQ(allocator_.requests(), requests_before);
    EXPECT_TRUE(delivery.messages.empty());
}

TEST_F(OnspParse, AnEmptyPayloadWaitsForMoreAndThenFailsWithWhatFollows) {
    onsp_delivery delivery;
    EXPECT_EQ(parse(header(onsp_frame_magic, 0, onsp_frame_magic), delivery), ONSP_ERROR_NEED_MORE_DATA);
    EXPECT_EQ(log_.count(), 0u);
    EXPECT_EQ(parse(frame("choice"), delivery), ONSP_ERROR_INVALID_DATA);
    EXPECT_TRUE(delivery.messages.empty());
    expect_clean_start();
}

// A frame larger than the buffer grows it, keeping the bytes that arrived first; many frames passed at once never
// make it hold more than one.
TEST_F(OnspParse, TheReceiveBufferGrowsForOneFrameOnly) {
    std::string long_value(20000, 'v');
    // A statistics payload whose value is long, written by hand since flatc fixtures stay small.
    flatbuffers::FlatBufferBuilder builder;
    const auto key = builder.CreateString("k");
    const auto value = builder.CreateString(long_value);
    builder.Finish(onsp_wire::CreateEnvelope(builder, 3, onsp_wire::Payload::SendStatistics,
                                             onsp_wire::CreateStatistics(builder, key, value).Union()));
    const bytes big = onsp_frame_of(std::span(builder.GetBufferPointer(), builder.GetSize()));

    const uint64_t requests_before = allocator_.requests();
    onsp_delivery delivery{{}, [](const onsp_message& message) {
                               EXPECT_EQ(message.kind, ONSP_MESSAGE_SEND_STATISTICS);
                               EXPECT_STREQ(message.statistics.key, "k");
                               EXPECT_EQ(std::string(message.statistics.value), std::string(255, 'v'));
                           }};
    for (size_t at = 0; at < big.size(); at += 1000) {
        const onsp_error result = parse(std::span(big).subspan(at, std::min<size_t>(1000, big.size() - at)), delivery);
        EXPECT_EQ(result, at + 1000 >= big.size() ? ONSP_ERROR_NO_ERROR : ONSP_ERROR_NEED_MORE_DATA);
    }
    EXPECT_EQ(delivery.messages.size(), 1u);
    EXPECT_EQ(allocator_.requests(), requests_before + 1);

    // Two hundred small frames at once: no further growth.
    std::vector<bytes> frames(200, frame("head_pose"));
    bytes many;
    for (const auto& f : frames) many.insert(many.end(), f.begin(), f.end());
    ASSERT_GT(many.size(), 4096u * 2);
    const uint64_t before_many = allocator_.requests();
    onsp_delivery many_delivery;
    EXPECT_EQ(parse(many, many_delivery), ONSP_ERROR_NO_ERROR);
    EXPECT_EQ(many_delivery.messages.size(), 200u);
    EXPECT_EQ(allocator_.requests(), before_many);
}

TEST_F(OnspParse, RefusesMissingArguments) {
    const bytes good = frame("choice");
    onsp_delivery delivery;
    EXPECT_EQ(onsp_parse_message(nullptr, good.data(), good.size(), &onsp_delivery::collect, &delivery),
              ONSP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(log_.count(), 0u);
    EXPECT_EQ(onsp_parse_message(ctx_, nullptr, good.size(), &onsp_delivery::collect, &delivery),
              ONSP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(onsp_parse_message(ctx_, good.data(), 0, &onsp_delivery::collect, &delivery),
              ONSP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(onsp_parse_message(ctx_, good.data(), good.size(), nullptr, &delivery), ONSP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(log_.count_containing(onsp_logged(ONSP_ERROR_INVALID_PARAMETER)), 3u);
    EXPECT_TRUE(delivery.messages.empty());
    expect_clean_start();
}

} // namespace
