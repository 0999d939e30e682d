#include "corlane_ipc_service/ring_buffer.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

struct ring_fixture : ::testing::Test {
    struct calls {
        std::vector<uint64_t> removed;
        std::vector<uint64_t> discarded;
    } seen;
    std::unique_ptr<ring_buffer_t> ring = std::make_unique<ring_buffer_t>();

    static void on_removed(ring_buffer_entry_t* entry, void* context) {
        static_cast<calls*>(context)->removed.push_back(entry->handle);
    }
    static void on_discarded(ring_buffer_entry_t* entry, void* context) {
        static_cast<calls*>(context)->discarded.push_back(entry->handle);
    }
    void SetUp() override { ASSERT_TRUE(ring_buffer_create(ring.get(), &on_removed, &on_discarded, &seen)); }
    void TearDown() override { ring_buffer_destroy(ring.get()); }
    void push_numbered(uint64_t first, uint64_t count) {
        for (uint64_t n = first; n < first + count; ++n) {
            const ring_buffer_entry_t entry{n, nullptr};
            ASSERT_TRUE(ring_buffer_push(ring.get(), &entry));
        }
    }
};

TEST_F(ring_fixture, holds_255_and_a_full_push_drops_the_oldest_once) {
    push_numbered(1, 255);
    EXPECT_EQ(ring_buffer_count(ring.get()), 255);
    EXPECT_TRUE(seen.removed.empty());
    push_numbered(256, 1);
    EXPECT_EQ(ring_buffer_count(ring.get()), 255);
    EXPECT_EQ(seen.discarded, std::vector<uint64_t>{1});
    EXPECT_EQ(seen.removed, std::vector<uint64_t>{1});
    ring_buffer_entry_t all[255];
    ASSERT_EQ(ring_buffer_pop_many(ring.get(), all, 255), 255);
    EXPECT_EQ(all[0].handle, 2U);
    EXPECT_EQ(all[254].handle, 256U);
}

TEST_F(ring_fixture, pop_many_takes_the_oldest_in_order_and_refuses_empty_requests) {
    push_numbered(1, 300);
    ring_buffer_entry_t out[128];
    EXPECT_EQ(ring_buffer_pop_many(ring.get(), out, 0), 0);
    EXPECT_EQ(ring_buffer_pop_many(ring.get(), out, -1), 0);
    ASSERT_EQ(ring_buffer_pop_many(ring.get(), out, 128), 128);
    EXPECT_EQ(out[0].handle, 46U);
    EXPECT_EQ(out[127].handle, 173U);
    EXPECT_EQ(ring_buffer_count(ring.get()), 255 - 128);
}

// A pool hands out what came back last, and keeps its reserve for those who may use it.
TEST_F(ring_fixture, pop_newest_takes_the_last_pushed_and_leaves_what_it_must_keep) {
    push_numbered(1, 4);
    ring_buffer_entry_t out{};
    ASSERT_TRUE(ring_buffer_pop_newest(ring.get(), 0, &out));
    EXPECT_EQ(out.handle, 4U);
    push_numbered(9, 1);
    ASSERT_TRUE(ring_buffer_pop_newest(ring.get(), 2, &out));
    EXPECT_EQ(out.handle, 9U);
    ASSERT_TRUE(ring_buffer_pop_newest(ring.get(), 2, &out));
    EXPECT_EQ(out.handle, 3U);
    EXPECT_FALSE(ring_buffer_pop_newest(ring.get(), 2, &out)); // two are held: the reserve
    EXPECT_EQ(ring_buffer_count(ring.get()), 2);
    ring_buffer_entry_t oldest[2];
    ASSERT_EQ(ring_buffer_pop_many(ring.get(), oldest, 2), 2);
    EXPECT_EQ(oldest[0].handle, 1U);
    EXPECT_EQ(oldest[1].handle, 2U);
    EXPECT_FALSE(ring_buffer_pop_newest(ring.get(), 0, &out));
    // Across the end of the entries, after a wrap.
    push_numbered(100, 300);
    ASSERT_TRUE(ring_buffer_pop_newest(ring.get(), 0, &out));
    EXPECT_EQ(out.handle, 399U);
    EXPECT_EQ(ring_buffer_count(ring.get()), 254);
    EXPECT_FALSE(ring_buffer_pop_newest(ring.get(), 0, nullptr));
}

TEST_F(ring_fixture, clear_and_destroy_hand_every_held_entry_to_on_removed) {
    push_numbered(1, 3);
    ring_buffer_clear(ring.get());
    EXPECT_EQ(seen.removed, (std::vector<uint64_t>{1, 2, 3}));
    ring_buffer_entry_t out{};
    EXPECT_FALSE(ring_buffer_pop(ring.get(), &out));
    push_numbered(7, 2);
    ring_buffer_destroy(ring.get());
    EXPECT_EQ(seen.removed, (std::vector<uint64_t>{1, 2, 3, 7, 8}));
    ASSERT_TRUE(ring_buffer_create(ring.get(), &on_removed, &on_discarded, &seen)); // for TearDown
}

TEST(ring_buffer, clear_without_callback_only_empties) {
    auto ring = std::make_unique<ring_buffer_t>();
    ASSERT_TRUE(ring_buffer_create(ring.get(), nullptr, nullptr, nullptr));
    const ring_buffer_entry_t entry{5, nullptr};
    ASSERT_TRUE(ring_buffer_push(ring.get(), &entry));
    ring_buffer_clear(ring.get());
    EXPECT_EQ(ring_buffer_count(ring.get()), 0);
    EXPECT_FALSE(ring_buffer_push(ring.get(), nullptr));
    ring_buffer_destroy(ring.get());
}

} // namespace
