#include "legacy_ztp/wire/frame_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "support/counting_allocator.h"
#include "wire_bytes.h"

namespace {

struct frame_reader_test : testing::Test {
    void SetUp() override {
        ASSERT_EQ(ztp_reader_init(*reader, ztp_tracker_payload_limit), 0);
        ASSERT_EQ(ztp_reader_set_allocator(*reader, allocator.triple()), 0);
    }
    void TearDown() override {
        ztp_reader_free_payload(*reader);
        EXPECT_EQ(allocator.live_blocks(), 0);
    }
    // Keeps the bytes alive while the reader reads them.
    void feed(bytes data) {
        input = std::move(data);
        ztp_reader_feed(*reader, input);
    }
    // Feeds `data` whole and returns every result up to the input's end.
    std::vector<ztp_frame_result> run(const bytes& data) {
        feed(data);
        std::vector<ztp_frame_result> results;
        for (;;) {
            const ztp_frame_result result = ztp_reader_process(*reader);
            results.push_back(result);
            if (result == ZTP_FRAME_NEED_INPUT) return results;
            ztp_reader_free_payload(*reader);
        }
    }
    bytes payload_left() const {
        const ztp_cursor& c = reader->payload_cursor;
        return bytes(c.data + c.read_pos, c.data + c.write_pos);
    }
    counting_allocator allocator;
    bytes input;
    std::unique_ptr<ztp_frame_reader> reader = std::make_unique<ztp_frame_reader>();
};

using results = std::vector<ztp_frame_result>;

TEST_F(frame_reader_test, AHeaderArrivingBytewiseCompletesOnItsLastByte) {
    const bytes header = frame('R', 5, 1000, {});
    for (std::size_t i = 0; i + 1 < header.size(); ++i) {
        ztp_reader_feed(*reader, {header.data() + i, 1});
        ASSERT_EQ(ztp_reader_process(*reader), ZTP_FRAME_NEED_INPUT) << i;
    }
    ztp_reader_feed(*reader, {header.data() + 23, 1});
    ASSERT_EQ(ztp_reader_process(*reader), ZTP_FRAME_READY);
    EXPECT_EQ(reader->header.kind, uint32_t{'R'});
    EXPECT_EQ(reader->header.transaction_id, 5u);
    EXPECT_EQ(reader->header.opcode, 1000u);
    EXPECT_EQ(reader->header.payload_size, 0u);
}

TEST_F(frame_reader_test, ShortOrPrefixedPayloadsAreMalformed) {
    const bytes header_only = frame('R', 1, 1, {});
    bytes one_byte = header_only;
    one_byte[23] = 1;
    one_byte.push_back(0);
    EXPECT_EQ(run(one_byte), (results{ZTP_FRAME_MALFORMED, ZTP_FRAME_NEED_INPUT}));
    bytes prefixed = header_only;
    prefixed[23] = 2;
    prefixed = prefixed + hex("00 01");
    EXPECT_EQ(run(prefixed), (results{ZTP_FRAME_MALFORMED, ZTP_FRAME_NEED_INPUT}));
    bytes bare_prefix = header_only;
    bare_prefix[23] = 2;
    bare_prefix = bare_prefix + hex("00 00");
    feed(bare_prefix);
    ASSERT_EQ(ztp_reader_process(*reader), ZTP_FRAME_READY);
    EXPECT_EQ(reader->payload_cursor.readable, 0u);
}

TEST_F(frame_reader_test, PayloadsAboveTheInlineBufferComeFromTheAllocator) {
    feed(frame('S', 0, 1280, bytes(1022, 0x11)));
    ASSERT_EQ(ztp_reader_process(*reader), ZTP_FRAME_READY); // payload of 1024: inline
    EXPECT_EQ(allocator.requests(), 0u);
    ztp_reader_free_payload(*reader);
    feed(frame('S', 0, 1280, bytes(1023, 0x22)));
    ASSERT_EQ(ztp_reader_process(*reader), ZTP_FRAME_READY); // 1025: allocated
    EXPECT_EQ(allocator.requests(), 1u);
    EXPECT_EQ(allocator.live_bytes(), 1025);
    EXPECT_EQ(payload_left(), bytes(1023, 0x22));
    ztp_reader_free_payload(*reader);
    EXPECT_EQ(allocator.live_blocks(), 0);
}

TEST_F(frame_reader_test, FramesCutAtEveryByteReassembleTheSame) {
    const bytes stream = frame('R', 1, 1000, u32f(0x10008)) + frame('S', 0, 1280, bytes(1500, 0x5A)) +
                         frame('N', 0, 1271, {}) + frame('R', 2, 1700, string_field("name"));
    struct seen {
        ztp_frame_header header;
        bytes payload;
        bool operator==(const seen& other) const {
            return std::memcmp(&header, &other.header, sizeof header) == 0 && payload == other.payload;
        }
    };
    auto collect = [&](std::size_t cut) {
        std::vector<seen> frames;
        const std::size_t parts[][2] = {{0, cut}, {cut, stream.size() - cut}};
        for (const auto& part : parts) {
            ztp_reader_feed(*reader, {stream.data() + part[0], part[1]});
            while (ztp_reader_process(*reader) == ZTP_FRAME_READY) {
                frames.push_back({reader->header, payload_left()});
                ztp_reader_free_payload(*reader);
            }
        }
        return frames;
    };
    const std::vector<seen> whole = collect(stream.size());
    ASSERT_EQ(whole.size(), 4u);
    EXPECT_EQ(whole[1].payload, bytes(1500, 0x5A));
    for (std::size_t cut = 0; cut < stream.size(); ++cut) ASSERT_TRUE(collect(cut) == whole) << "cut at " << cut;
}

TEST_F(frame_reader_test, TwoFramesInOneFeedComeOneByOne) {
    EXPECT_EQ(run(frame('R', 1, 1000, u32f(1)) + frame('R', 2, 1000, u32f(2))),
              (results{ZTP_FRAME_READY, ZTP_FRAME_READY, ZTP_FRAME_NEED_INPUT}));
}

TEST_F(frame_reader_test, OversizedFramesAreSkippedAndTheNextOneRead) {
    std::unique_ptr<ztp_frame_reader> small = std::make_unique<ztp_frame_reader>();
    ASSERT_EQ(ztp_reader_init(*small, 600), 0);
    const bytes stream = frame('S', 0, 1281, bytes(599, 0)) + frame('R', 3, 1000, u32f(4));
    ztp_reader_feed(*small, stream);
    EXPECT_EQ(ztp_reader_process(*small), ZTP_FRAME_SKIPPED);
    ASSERT_EQ(ztp_reader_process(*small), ZTP_FRAME_READY);
    EXPECT_EQ(small->header.transaction_id, 3u);
    EXPECT_EQ(ztp_reader_process(*small), ZTP_FRAME_NEED_INPUT);
}

TEST_F(frame_reader_test, APayloadWithoutMemoryIsSkippedNotWrittenThrough) {
    allocator.fail_at(1);
    const bytes stream = frame('S', 0, 1281, bytes(5000, 0x33)) + frame('R', 4, 1000, u32f(5));
    EXPECT_EQ(run(stream), (results{ZTP_FRAME_SKIPPED, ZTP_FRAME_READY, ZTP_FRAME_NEED_INPUT}));
    EXPECT_EQ(allocator.failures(), 1u);
    EXPECT_EQ(reader->header.transaction_id, 4u);
}

TEST_F(frame_reader_test, AFrameWithoutPayloadLeavesNoStalePayload) {
    feed(frame('R', 1, 1700, string_field("old")) + frame('R', 2, 1330, {}));
    ASSERT_EQ(ztp_reader_process(*reader), ZTP_FRAME_READY);
    EXPECT_GT(reader->payload_cursor.readable, 0u);
    // The owner forgets to free: the next frame still starts clean.
    ASSERT_EQ(ztp_reader_process(*reader), ZTP_FRAME_READY);
    EXPECT_EQ(reader->payload_cursor.readable, 0u);
}

TEST_F(frame_reader_test, AHeldHeapPayloadIsNotLostToTheNextFrame) {
    feed(frame('S', 0, 1281, bytes(3000, 1)) + frame('S', 0, 1281, bytes(3000, 2)));
    ASSERT_EQ(ztp_reader_process(*reader), ZTP_FRAME_READY);
    ASSERT_EQ(ztp_reader_process(*reader), ZTP_FRAME_READY); // without a free in between
    EXPECT_EQ(allocator.live_blocks(), 1);
    // Abandoning a frame half collected frees its buffer too.
    const bytes partial = frame('S', 0, 1281, bytes(3000, 3));
    ztp_reader_feed(*reader, {partial.data(), 100});
    EXPECT_EQ(ztp_reader_process(*reader), ZTP_FRAME_NEED_INPUT);
    ztp_reader_free_payload(*reader);
    EXPECT_EQ(allocator.live_blocks(), 0);
    EXPECT_EQ(run(frame('R', 9, 1000, u32f(1))), (results{ZTP_FRAME_READY, ZTP_FRAME_NEED_INPUT}));
}

TEST(FrameReader, InitAndAllocatorRules) {
    auto reader = std::make_unique<ztp_frame_reader>();
    reader->max_payload = 77;
    EXPECT_EQ(ztp_reader_init(*reader, 511), -1);
    EXPECT_EQ(reader->max_payload, 77u); // untouched
    ASSERT_EQ(ztp_reader_init(*reader, 512), 0);
    counting_allocator allocator;
    custom_alloc missing = allocator.triple();
    missing.free_func = nullptr;
    EXPECT_EQ(ztp_reader_set_allocator(*reader, missing), -1);
    ASSERT_EQ(ztp_reader_set_allocator(*reader, allocator.triple()), 0);
    EXPECT_EQ(ztp_reader_set_allocator(*reader, allocator.triple()), -1);

    // Without an allocator of its own the reader takes the runtime heap; a held payload blocks setting one.
    ASSERT_EQ(ztp_reader_init(*reader, ztp_tracker_payload_limit), 0);
    const bytes large = frame('S', 0, 1281, bytes(2000, 0));
    ztp_reader_feed(*reader, large);
    ASSERT_EQ(ztp_reader_process(*reader), ZTP_FRAME_READY);
    EXPECT_EQ(ztp_reader_set_allocator(*reader, allocator.triple()), -1);
    ztp_reader_free_payload(*reader);
    EXPECT_EQ(ztp_reader_set_allocator(*reader, allocator.triple()), 0);
}

} // namespace
