// The receive accumulator: growth through the caller's allocator, its limits and failures, and delivery of the
// frames it holds with their bytes kept until each packet has been used.

#include "corlane_protocol/clp_accumulator.h"

#include <gtest/gtest.h>

#include <string>

#include "clp_test_support.h"
#include "support/counting_allocator.h"

namespace {

struct ClpAccumulator : codec_fixture, testing::Test {
    ClpAccumulator() {
        const custom_alloc triple = allocator.triple();
        EXPECT_EQ(clp_accumulator_create(&accumulator, &triple), CLP_ERROR_NO_ERROR);
    }
    ~ClpAccumulator() override {
        if (accumulator.data != nullptr) {
            EXPECT_EQ(clp_accumulator_destroy(&accumulator), CLP_ERROR_NO_ERROR);
        }
        EXPECT_EQ(allocator.live_blocks(), 0);
    }
    clp_error push(const bytes& data) { return clp_accumulator_push(&accumulator, data.data(), data.size()); }

    counting_allocator allocator;
    clp_accumulator accumulator{};
};

// The first bytes of a frame whose header announces `length` bytes of payload, padded to `stored` bytes.
bytes header_announcing(uint32_t length, std::size_t stored) {
    bytes data = wire().words({clp_frame_magic, length, length ^ clp_frame_magic}).get();
    data.resize(stored, 0x11);
    return data;
}

// A custom stream package whose blob holds `text`.
bytes custom_frame(codec_fixture& codec, uint32_t transaction_id, const std::string& text) {
    clp_packet packet = empty_packet(CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_CUSTOM, transaction_id);
    packet.record.stream.custom.data = {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
    return codec.encode(packet);
}

TEST_F(ClpAccumulator, GrowsOnceToHoldTheWholeAnnouncedFrame) {
    struct growth_case {
        const char* what;
        bytes stored;
        uint64_t pushed;
        uint64_t capacity;
    };
    const growth_case cases[] = {
        {"one byte past a full inline buffer", header_announcing(4085, 4096), 1, 8192},
        {"a large frame announced early", header_announcing(100000, 20), 5000, 131072},
        {"a need that is a power of two", header_announcing(16, 4096), 4096, 8192},
        {"no header yet", bytes(12, 0x22), 5000, 8192},
    };
    for (const auto& c : cases) {
        counting_allocator counting;
        const custom_alloc triple = counting.triple();
        clp_accumulator local{};
        ASSERT_EQ(clp_accumulator_create(&local, &triple), CLP_ERROR_NO_ERROR);
        ASSERT_EQ(clp_accumulator_push(&local, c.stored.data(), c.stored.size()), CLP_ERROR_NO_ERROR) << c.what;
        EXPECT_EQ(counting.requests(), 0u) << c.what;
        const bytes more(c.pushed, 0x33);
        ASSERT_EQ(clp_accumulator_push(&local, more.data(), more.size()), CLP_ERROR_NO_ERROR) << c.what;
        EXPECT_EQ(local.capacity, c.capacity) << c.what;
        EXPECT_EQ(counting.requests(), 1u) << c.what;
        EXPECT_EQ(counting.live_bytes(), static_cast<int64_t>(c.capacity)) << c.what;
        EXPECT_EQ(local.size, c.stored.size() + c.pushed) << c.what;
        EXPECT_EQ(bytes(local.data, local.data + c.stored.size()), c.stored) << c.what;
        ASSERT_EQ(clp_accumulator_destroy(&local), CLP_ERROR_NO_ERROR);
        EXPECT_EQ(counting.live_blocks(), 0) << c.what;
    }
}

// An allocator that only notes the size asked for, and gives nothing.
struct refusing_allocator {
    static void* allocate(void* ctx, uint64_t size) {
        static_cast<refusing_allocator*>(ctx)->asked.push_back(size);
        return nullptr;
    }
    static void release(void*, void*) {}
    std::vector<uint64_t> asked;
};

TEST_F(ClpAccumulator, RefusesFramesBeyondTwoGigabytes) {
    refusing_allocator refusing;
    const custom_alloc triple{&refusing, &refusing_allocator::allocate, &refusing_allocator::release};
    clp_accumulator limited{};
    ASSERT_EQ(clp_accumulator_create(&limited, &triple), CLP_ERROR_NO_ERROR);
    const bytes more(4096, 0);

    // A frame of exactly 2^31 bytes may be asked for.
    const bytes largest = header_announcing(0x80000000u - 12, 16);
    ASSERT_EQ(clp_accumulator_push(&limited, largest.data(), largest.size()), CLP_ERROR_NO_ERROR);
    EXPECT_EQ(clp_accumulator_push(&limited, more.data(), more.size()), CLP_ERROR_INTERNAL);
    EXPECT_EQ(refusing.asked, std::vector<uint64_t>{0x80000000u});

    // One byte more would wrap a 32-bit capacity to 0: refused without asking.
    for (uint32_t length : {0x80000000u - 11, 0xFFFFFFFFu}) {
        refusing.asked.clear();
        ASSERT_EQ(clp_accumulator_clear(&limited), CLP_ERROR_NO_ERROR);
        const bytes huge = header_announcing(length, 16);
        ASSERT_EQ(clp_accumulator_push(&limited, huge.data(), huge.size()), CLP_ERROR_NO_ERROR);
        EXPECT_EQ(clp_accumulator_push(&limited, more.data(), more.size()), CLP_ERROR_INTERNAL) << length;
        EXPECT_TRUE(refusing.asked.empty()) << length;
        EXPECT_EQ(limited.size, 16u) << "a failed push stores nothing";
        EXPECT_EQ(limited.capacity, clp_accumulator_inline_size);
    }
    // So is a single push that could never fit.
    ASSERT_EQ(clp_accumulator_clear(&limited), CLP_ERROR_NO_ERROR);
    EXPECT_EQ(clp_accumulator_push(&limited, more.data(), (uint64_t{1} << 31) + 1), CLP_ERROR_INTERNAL);
    EXPECT_EQ(clp_accumulator_push(&limited, more.data(), UINT64_MAX), CLP_ERROR_INTERNAL);
    EXPECT_TRUE(refusing.asked.empty());
    ASSERT_EQ(clp_accumulator_destroy(&limited), CLP_ERROR_NO_ERROR);
}

TEST_F(ClpAccumulator, AFailedGrowthKeepsWhatWasStored) {
    const bytes first = header_announcing(8000, 4000);
    ASSERT_EQ(push(first), CLP_ERROR_NO_ERROR);
    allocator.fail_at(1);
    const bytes rest(4012, 0x44);
    EXPECT_EQ(push(rest), CLP_ERROR_INTERNAL);
    EXPECT_EQ(accumulator.size, first.size());
    EXPECT_EQ(accumulator.data, accumulator.inline_storage);
    EXPECT_EQ(bytes(accumulator.data, accumulator.data + first.size()), first);
    ASSERT_EQ(push(rest), CLP_ERROR_NO_ERROR);
    EXPECT_EQ(accumulator.capacity, 8192u);
    EXPECT_EQ(allocator.live_blocks(), 1);
}

TEST_F(ClpAccumulator, ChecksItsArgumentsAndItsState) {
    const uint8_t byte = 0;
    const custom_alloc no_free{nullptr, allocator.triple().malloc_func, nullptr};
    const custom_alloc no_malloc{nullptr, nullptr, allocator.triple().free_func};
    clp_accumulator other{};
    EXPECT_EQ(clp_accumulator_create(nullptr, &no_free), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_accumulator_create(&other, nullptr), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_accumulator_create(&other, &no_free), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_accumulator_create(&other, &no_malloc), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_accumulator_push(nullptr, &byte, 1), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_accumulator_push(&accumulator, nullptr, 1), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_accumulator_push(&accumulator, &byte, 0), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_accumulator_consume(nullptr, 0), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_accumulator_clear(nullptr), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_accumulator_destroy(nullptr), CLP_ERROR_INVALID_PARAMETER);

    ASSERT_EQ(clp_accumulator_destroy(&accumulator), CLP_ERROR_NO_ERROR);
    EXPECT_EQ(accumulator.capacity, 0u);
    EXPECT_EQ(clp_accumulator_destroy(&accumulator), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_accumulator_push(&accumulator, &byte, 1), CLP_ERROR_INTERNAL);
}

TEST_F(ClpAccumulator, ConsumesFromTheFront) {
    const bytes data = wire().words({1, 2, 3}).get();
    ASSERT_EQ(push(data), CLP_ERROR_NO_ERROR);
    EXPECT_EQ(clp_accumulator_consume(&accumulator, 13), CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(accumulator.size, 12u);
    ASSERT_EQ(clp_accumulator_consume(&accumulator, 0), CLP_ERROR_NO_ERROR);
    ASSERT_EQ(clp_accumulator_consume(&accumulator, 4), CLP_ERROR_NO_ERROR);
    EXPECT_EQ(bytes(accumulator.data, accumulator.data + accumulator.size), wire().words({2, 3}).get());
    ASSERT_EQ(clp_accumulator_consume(&accumulator, 8), CLP_ERROR_NO_ERROR);
    EXPECT_EQ(accumulator.size, 0u);

    const bytes big(5000, 0x55);
    ASSERT_EQ(push(big), CLP_ERROR_NO_ERROR);
    uint8_t* grown = accumulator.data;
    ASSERT_EQ(clp_accumulator_consume(&accumulator, 5000), CLP_ERROR_NO_ERROR);
    ASSERT_EQ(push(big), CLP_ERROR_NO_ERROR);
    ASSERT_EQ(clp_accumulator_clear(&accumulator), CLP_ERROR_NO_ERROR);
    EXPECT_EQ(accumulator.size, 0u);
    EXPECT_EQ(accumulator.data, grown) << "storage never shrinks";
    EXPECT_EQ(allocator.requests(), 1u);
}

// What a receiver saw of each packet while it had it.
struct seen {
    std::vector<uint32_t> transactions;
    std::vector<std::string> blobs;
    std::size_t stop_after = SIZE_MAX;

    static bool note(const clp_packet* packet, void* user) {
        auto* self = static_cast<seen*>(user);
        self->transactions.push_back(packet->transaction_id);
        const clp_blob& blob = packet->record.stream.custom.data;
        self->blobs.push_back(blob.data != nullptr ? std::string(reinterpret_cast<const char*>(blob.data), blob.size)
                                                   : std::string());
        return self->transactions.size() < self->stop_after;
    }
};

TEST_F(ClpAccumulator, KeepsAFramesBytesUntilItsPacketWasUsed) {
    bytes chunk = custom_frame(*this, 1, "the first frame's blob");
    const bytes second = custom_frame(*this, 2, "the second one");
    chunk.insert(chunk.end(), second.begin(), second.end());
    seen receiver;
    clp_packet packet;
    EXPECT_EQ(clp_accumulator_receive(&accumulator, &sink, chunk.data(), chunk.size(), &packet, &seen::note, &receiver),
              CLP_ERROR_NEED_MORE_DATA);
    EXPECT_EQ(receiver.transactions, (std::vector<uint32_t>{1, 2}));
    EXPECT_EQ(receiver.blobs, (std::vector<std::string>{"the first frame's blob", "the second one"}));
    EXPECT_EQ(accumulator.size, 0u);
    EXPECT_EQ(allocator.requests(), 0u);
}

TEST_F(ClpAccumulator, AReceiverMayStopAndResume) {
    bytes chunk;
    for (uint32_t id = 1; id <= 3; ++id) {
        const bytes frame = custom_frame(*this, id, "frame " + std::to_string(id));
        chunk.insert(chunk.end(), frame.begin(), frame.end());
    }
    seen receiver;
    receiver.stop_after = 1;
    clp_packet packet;
    EXPECT_EQ(clp_accumulator_receive(&accumulator, &sink, chunk.data(), chunk.size(), &packet, &seen::note, &receiver),
              CLP_ERROR_NO_ERROR);
    EXPECT_EQ(receiver.transactions, std::vector<uint32_t>{1});
    EXPECT_EQ(accumulator.size, chunk.size() * 2 / 3);

    // What stays is decoded in place, without being dropped, until consumed.
    uint64_t frame_size = 0;
    ASSERT_EQ(clp_accumulator_decode(&accumulator, &sink, &packet, &frame_size), CLP_ERROR_NO_ERROR);
    EXPECT_EQ(packet.transaction_id, 2u);
    EXPECT_EQ(accumulator.size, chunk.size() * 2 / 3);

    receiver.stop_after = SIZE_MAX;
    EXPECT_EQ(clp_accumulator_receive(&accumulator, &sink, nullptr, 0, &packet, &seen::note, &receiver),
              CLP_ERROR_NEED_MORE_DATA);
    EXPECT_EQ(receiver.transactions, (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(receiver.blobs.back(), "frame 3");
}

TEST_F(ClpAccumulator, DeliversFramesInOrderWhateverTheChunksAndAllocatesNothing) {
    bytes stream;
    for (uint32_t id = 1; id <= 200; ++id) {
        const bytes frame = custom_frame(*this, id, std::string(id % 37, static_cast<char>('a' + id % 26)));
        stream.insert(stream.end(), frame.begin(), frame.end());
    }
    for (std::size_t chunk_size : {std::size_t{1}, std::size_t{7}, std::size_t{64}, std::size_t{1000}}) {
        seen receiver;
        clp_packet packet;
        for (std::size_t at = 0; at < stream.size(); at += chunk_size) {
            const std::size_t count = std::min(chunk_size, stream.size() - at);
            const clp_error result = clp_accumulator_receive(&accumulator, &sink, stream.data() + at, count, &packet,
                                                             &seen::note, &receiver);
            ASSERT_EQ(result, CLP_ERROR_NEED_MORE_DATA) << chunk_size << " at " << at;
        }
        ASSERT_EQ(receiver.transactions.size(), 200u) << chunk_size;
        for (uint32_t id = 1; id <= 200; ++id) {
            EXPECT_EQ(receiver.transactions[id - 1], id);
            EXPECT_EQ(receiver.blobs[id - 1], std::string(id % 37, static_cast<char>('a' + id % 26)));
        }
        EXPECT_EQ(accumulator.size, 0u);
    }
    EXPECT_EQ(allocator.requests(), 0u) << "frames that fit the inline storage need no allocation";
}

TEST_F(ClpAccumulator, GrowsOnceForAFrameLargerThanItsStorage) {
    const bytes frame = custom_frame(*this, 9, std::string(10000, 'x'));
    seen receiver;
    clp_packet packet;
    for (std::size_t at = 0; at < frame.size(); at += 100) {
        (void)clp_accumulator_receive(&accumulator, &sink, frame.data() + at,
                                      std::min<std::size_t>(100, frame.size() - at), &packet, &seen::note, &receiver);
    }
    ASSERT_EQ(receiver.blobs.size(), 1u);
    EXPECT_EQ(receiver.blobs[0], std::string(10000, 'x'));
    EXPECT_EQ(allocator.requests(), 1u);
    EXPECT_EQ(accumulator.capacity, 16384u);
}

TEST_F(ClpAccumulator, ReportsWhatItCannotTakeOrDecode) {
    seen receiver;
    clp_packet packet;
    // An undecodable frame stays at the front, and every later call meets it again.
    bytes broken = custom_frame(*this, 1, "x");
    put_word(broken, 8, 0);
    const bytes good = custom_frame(*this, 2, "y");
    EXPECT_EQ(
        clp_accumulator_receive(&accumulator, &sink, broken.data(), broken.size(), &packet, &seen::note, &receiver),
        CLP_ERROR_INVALID_DATA);
    EXPECT_EQ(clp_accumulator_receive(&accumulator, &sink, good.data(), good.size(), &packet, &seen::note, &receiver),
              CLP_ERROR_INVALID_DATA);
    EXPECT_EQ(accumulator.size, broken.size() + good.size());
    EXPECT_TRUE(receiver.transactions.empty());
    ASSERT_EQ(clp_accumulator_clear(&accumulator), CLP_ERROR_NO_ERROR);

    // A push that fails is reported as such, and nothing is delivered.
    const bytes large = custom_frame(*this, 3, std::string(5000, 'z'));
    allocator.fail_at(1);
    EXPECT_EQ(clp_accumulator_receive(&accumulator, &sink, large.data(), large.size(), &packet, &seen::note, &receiver),
              CLP_ERROR_INTERNAL);
    EXPECT_TRUE(receiver.transactions.empty());
    EXPECT_EQ(accumulator.size, 0u);

    EXPECT_EQ(clp_accumulator_receive(nullptr, &sink, good.data(), good.size(), &packet, &seen::note, &receiver),
              CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_accumulator_receive(&accumulator, &sink, good.data(), good.size(), nullptr, &seen::note, &receiver),
              CLP_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(clp_accumulator_receive(&accumulator, &sink, good.data(), good.size(), &packet, nullptr, &receiver),
              CLP_ERROR_INVALID_PARAMETER);
}

} // namespace
