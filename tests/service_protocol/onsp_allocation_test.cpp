#include <gtest/gtest.h>

#include <string>

#include "onsp_test_support.h"
#include "service_protocol/onsp_request.h"

namespace {

void count_frame(const void*, size_t, void* user) {
    ++*static_cast<int*>(user);
}

// One round of everything that allocates: create, parse a stream with lists and a frame that grows the receive
// buffer, send a request that grows the send buffer, destroy. It fails allocation n for every n until a round
// passes untouched; each failure must be reported as such, deliver or send nothing half-made, leave the context
// usable, and leak nothing.
TEST(OnspAllocation, EveryFailedAllocationIsReportedAndLeaksNothing) {
    const auto frame_of = [](const char* name) { return onsp_frame_of(onsp_fixture(name)); };
    const std::vector<uint8_t> stream = onsp_join(
        {frame_of("device_list"), frame_of("stream_status"), frame_of("named_value_list"), frame_of("head_pose")});
    const std::string long_value(9000, 'v');
    // A stream status of 2000 ids makes a frame beyond the first receive buffer.
    const std::vector<uint32_t> ids(2000, 7);

    for (uint64_t failing = 1;; ++failing) {
        SCOPED_TRACE(failing);
        counting_allocator allocator;
        allocator.fail_at(failing);
        const custom_alloc alloc = allocator.triple();
        log_recorder log;
        const log_sink sink = log.sink();
        alignas(onsp_context) unsigned char memory[onsp_context_size];
        onsp_context* ctx = nullptr;

        const onsp_error created = onsp_context_create(&ctx, memory, sizeof memory, &alloc, &sink);
        if (created != ONSP_ERROR_NO_ERROR) {
            EXPECT_EQ(created, ONSP_ERROR_ALLOCATION_FAILED);
            EXPECT_EQ(allocator.live_blocks(), 0);
            continue;
        }

        // A large request, sent to ourselves below.
        std::vector<uint8_t> large_frame;
        const auto keep = [](const void* frame, size_t size, void* user) {
            const auto* first = static_cast<const uint8_t*>(frame);
            static_cast<std::vector<uint8_t>*>(user)->assign(first, first + size);
        };
        const onsp_error built =
            onsp_request_notify_stream_status(ctx, 1, ids.data(), 2000, nullptr, 0, keep, &large_frame);
        EXPECT_TRUE(built == ONSP_ERROR_NO_ERROR || built == ONSP_ERROR_ALLOCATION_FAILED);
        EXPECT_EQ(large_frame.empty(), built != ONSP_ERROR_NO_ERROR);

        int small_frames = 0;
        const onsp_error sent =
            onsp_request_send_statistics(ctx, 2, "k", long_value.c_str(), count_frame, &small_frames);
        EXPECT_TRUE(sent == ONSP_ERROR_NO_ERROR || sent == ONSP_ERROR_ALLOCATION_FAILED);
        EXPECT_EQ(small_frames, sent == ONSP_ERROR_NO_ERROR ? 1 : 0);

        onsp_delivery delivery{{}, [](const onsp_message& m) {
                                   if (m.kind == ONSP_MESSAGE_DEVICE_LIST_REPLY) {
                                       EXPECT_NE(m.device_list.entries, nullptr);
                                   }
                                   if (m.kind == ONSP_MESSAGE_NOTIFY_STREAM_STATUS) {
                                       EXPECT_NE(m.stream_status.began, nullptr);
                                   }
                               }};
        const std::vector<uint8_t> everything =
            onsp_join({stream, large_frame.empty() ? std::vector<uint8_t>{} : large_frame});
        const onsp_error parsed =
            onsp_parse_message(ctx, everything.data(), everything.size(), &onsp_delivery::collect, &delivery);
        EXPECT_TRUE(parsed == ONSP_ERROR_NO_ERROR || parsed == ONSP_ERROR_ALLOCATION_FAILED);
        if (parsed == ONSP_ERROR_NO_ERROR) {
            EXPECT_EQ(delivery.messages.size(), large_frame.empty() ? 4u : 5u);
        }
        EXPECT_EQ(log.count_containing(onsp_logged(ONSP_ERROR_ALLOCATION_FAILED)), allocator.failures());

        // Whatever happened, the context takes the next frame from a clean start.
        allocator.fail_never();
        onsp_delivery after;
        const auto next = frame_of("statistics_reply");
        EXPECT_EQ(onsp_parse_message(ctx, next.data(), next.size(), &onsp_delivery::collect, &after),
                  ONSP_ERROR_NO_ERROR);
        EXPECT_EQ(after.messages.size(), 1u);

        const bool untouched = allocator.failures() == 0;
        EXPECT_EQ(onsp_context_destroy(ctx), ONSP_ERROR_NO_ERROR);
        EXPECT_EQ(allocator.live_blocks(), 0);
        if (untouched) break;
        ASSERT_LT(failing, 100u);
    }
}

} // namespace
