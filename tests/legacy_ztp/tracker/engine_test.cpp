// The request engine: deadlines, what counts as the answer, the deep copy, the send buffer and the wake event.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "client_fixture.h"

namespace {

using clock_type = std::chrono::steady_clock;

bytes gaze_frame(int64_t timestamp) {
    return stream_frame(1280, {column(1, s64f(timestamp))});
}

struct TrackerEngine : testing::Test {
    void SetUp() override { ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR); }
    client_fixture f;
};

TEST_F(TrackerEngine, ALateAnswerWithinTheDeadlineSucceedsAndSilenceRunsOut) {
    f.peer->answer(1700, scripted_answer{string_field("late"), 0, 2500});
    char name[64] = {};
    EXPECT_EQ(tracker_get_device_name(f.tracker, name), TRACKER_ERROR_NO_ERROR);
    EXPECT_STREQ(name, "late");

    f.peer->silence(1700);
    f.log.clear();
    const auto start = clock_type::now();
    EXPECT_EQ(tracker_get_device_name(f.tracker, name), TRACKER_ERROR_FIRMWARE_NO_RESPONSE);
    const auto waited = clock_type::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(3000));
    // Each layer that passes the failure on reports it.
    EXPECT_EQ(f.log.count_containing("TRACKER_ERROR_FIRMWARE_NO_RESPONSE"), 3u);
    EXPECT_EQ(f.log.count_containing("tracker_get_device_name ("), 1u);
}

TEST_F(TrackerEngine, TheTrackersErrorStatusBecomesTheRequestsCode) {
    const struct {
        uint32_t status;
        tracker_error code;
    } cases[] = {{0x20000509, TRACKER_ERROR_INVALID_PARAMETER},    {0x20000508, TRACKER_ERROR_BAD_STATE},
                 {0x20000516, TRACKER_ERROR_TOO_MANY_SUBSCRIBERS}, {0x20000500, TRACKER_ERROR_NOT_SUPPORTED},
                 {0x20000502, TRACKER_ERROR_OPERATION_FAILED},     {0x20000999, TRACKER_ERROR_INTERNAL}};
    for (const auto& c : cases) {
        f.peer->answer(1010, scripted_answer{{}, c.status});
        EXPECT_EQ(tracker_calibration_start(f.tracker), c.code) << std::hex << c.status;
    }
}

TEST_F(TrackerEngine, OnlyTheFirstResponseWithTheAwaitedIdIsTheAnswer) {
    f.peer->intercept([](scripted_tracker& peer, const received_request& request) {
        if (request.opcode != 1700) return false;
        const uint32_t id = request.transaction_id;
        // An old id, stream data and a notification that carry the awaited id, the answer, then a second answer
        // and a malformed frame with the same id: all in one read.
        peer.send(frame('R', id - 1, 1700, string_field("stale")) + frame('S', id, 1280, stream_record({})) +
                  frame('N', id, 1040, {}) + frame('R', id, 1700, string_field("right")) +
                  frame('R', id, 1700, string_field("second")) + frame('R', id, 1700, {}, 0x20000509));
        return true;
    });
    char name[64] = {};
    EXPECT_EQ(tracker_get_device_name(f.tracker, name), TRACKER_ERROR_NO_ERROR);
    EXPECT_STREQ(name, "right");
    EXPECT_EQ(f.gazes.size(), 1u);
    EXPECT_EQ(f.notifications.size(), 1u);
}

TEST_F(TrackerEngine, AStreamFrameWithTheAwaitedIdDoesNotAnswerTheRequest) {
    f.peer->intercept([](scripted_tracker& peer, const received_request& request) {
        if (request.opcode != 1700) return false;
        peer.send(frame('S', request.transaction_id, 1280, stream_record({})));
        peer.send(frame('R', request.transaction_id, 1700, string_field("answer")));
        return true;
    });
    char name[64] = {};
    EXPECT_EQ(tracker_get_device_name(f.tracker, name), TRACKER_ERROR_NO_ERROR);
    EXPECT_STREQ(name, "answer");
}

TEST_F(TrackerEngine, ALateErrorAnswerFailsNeitherTheNextRequestNorAPoll) {
    f.peer->silence(1010);
    f.peer->set_chunk_bytes(0);
    // The abandoned request's answer arrives with the next request's.
    f.peer->intercept([](scripted_tracker& peer, const received_request& request) {
        if (request.opcode != 1020) return false;
        peer.send(frame('R', request.transaction_id - 1, 1010, {}, 0x20000509));
        peer.send(frame('R', request.transaction_id, 1020, {}));
        return true;
    });
    f.peer->answer(1010, scripted_answer{{}, 0, 3300});
    EXPECT_EQ(tracker_calibration_start(f.tracker), TRACKER_ERROR_FIRMWARE_NO_RESPONSE);
    EXPECT_EQ(tracker_calibration_stop(f.tracker), TRACKER_ERROR_NO_ERROR);
    f.peer->send(frame('R', 999, 1010, {}, 0x20000509));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(tracker_process_data(f.tracker), TRACKER_ERROR_NO_ERROR);
}

TEST_F(TrackerEngine, ARefusedStreamRecordEndsTheWaitUnlessTheAnswerCameWithIt) {
    f.taken = 0;
    f.peer->intercept([](scripted_tracker& peer, const received_request& request) {
        if (request.opcode == 1010) {
            peer.send(gaze_frame(1) + frame('R', request.transaction_id, 1010, {}));
            return true;
        }
        if (request.opcode == 1020) {
            peer.send(gaze_frame(2));
            peer.flush();
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            peer.send(frame('R', request.transaction_id, 1020, {}));
            return true;
        }
        return false;
    });
    EXPECT_EQ(tracker_calibration_start(f.tracker), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(tracker_calibration_stop(f.tracker), TRACKER_ERROR_OPERATION_FAILED);
    EXPECT_EQ(f.gazes.size(), 2u); // both were handed over, and refused
}

TEST_F(TrackerEngine, LargeBlobsGoToTheLargeBufferAndSmallOnesStayInTheArea) {
    bytes big(20000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7);
    f.peer->answer(1100, blob_field(big));
    bytes got;
    tracker_block_receiver receiver{[](const void* data, uint64_t size, void* user) {
                                        const auto* p = static_cast<const uint8_t*>(data);
                                        static_cast<bytes*>(user)->assign(p, p + size);
                                    },
                                    &got};
    const uint64_t before = f.allocator.requests();
    EXPECT_EQ(tracker_calibration_retrieve(f.tracker, &receiver), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(got, big);
    EXPECT_EQ(f.allocator.requests(), before + 2); // the frame's payload buffer, then the large one for the blob
    const bytes small(10000, 0x5A);
    f.peer->answer(1100, blob_field(small));
    EXPECT_EQ(tracker_calibration_retrieve(f.tracker, &receiver), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(got, small);
    f.peer->answer(1100, blob_field(big));
    EXPECT_EQ(tracker_calibration_retrieve(f.tracker, &receiver), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(got, big);
    EXPECT_EQ(f.allocator.requests(), before + 2); // both kept until destroy
}

TEST_F(TrackerEngine, ALargeBufferThatCannotGrowFailsWithNothingDangling) {
    f.peer->answer(1100, blob_field(bytes(30000, 1)));
    tracker_block_receiver receiver{[](const void*, uint64_t, void*) {}, nullptr};
    f.allocator.fail_from(f.allocator.requests() + 2); // the payload's buffer comes, the large one does not
    EXPECT_EQ(tracker_calibration_retrieve(f.tracker, &receiver), TRACKER_ERROR_ALLOCATION_FAILED);
    f.allocator.fail_never();
    // The failed buffer is not taken for one that holds the blob: the next answer allocates its own.
    const uint64_t before = f.allocator.requests();
    EXPECT_EQ(tracker_calibration_retrieve(f.tracker, &receiver), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(f.allocator.requests(), before + 1);
}

TEST_F(TrackerEngine, TheSendBufferGrowsForABlockAndAFailedGrowthSendsNothing) {
    const uint64_t requests_before = f.allocator.requests();
    const int64_t bytes_before = f.allocator.live_bytes();
    EXPECT_EQ(tracker_calibration_start(f.tracker), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(f.allocator.requests(), requests_before); // a small request is built in the inline buffer
    const bytes block(5000, 0x42);
    f.peer->answer(5000, blob_field({9}));
    EXPECT_EQ(tracker_send_custom_command(
                  f.tracker, block.data(), block.size(), [](const void*, uint64_t, void*) {}, nullptr),
              TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(f.allocator.requests(), requests_before + 1);
    EXPECT_GE(f.allocator.live_bytes() - bytes_before, 6024);
    EXPECT_EQ(f.sent(5000).at(0).fields, blob_field(block));
    EXPECT_EQ(tracker_calibration_apply(f.tracker, block.data(), 3000), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(f.allocator.requests(), requests_before + 1); // the grown buffer serves again

    f.allocator.fail_from(1);
    const bytes huge(100000, 1);
    EXPECT_EQ(tracker_calibration_apply(f.tracker, huge.data(), huge.size()), TRACKER_ERROR_ALLOCATION_FAILED);
    f.allocator.fail_never();
    EXPECT_EQ(f.peer->count(1110), 1u);
    // The refused request took no transaction id.
    const uint32_t last = f.last_transaction_id();
    EXPECT_EQ(tracker_calibration_stop(f.tracker), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(f.last_transaction_id(), last + 1);
}

TEST_F(TrackerEngine, UnbuildableRequestsFailWithNothingSent) {
    const std::size_t before = f.peer->requests().size();
    EXPECT_EQ(tracker_set_output_frequency(f.tracker, std::numeric_limits<float>::quiet_NaN()), TRACKER_ERROR_INTERNAL);
    EXPECT_EQ(tracker_set_output_frequency(f.tracker, 40000.0f), TRACKER_ERROR_INTERNAL);
    EXPECT_EQ(tracker_calibration_add_point(f.tracker, 3e6f, 0.5f), TRACKER_ERROR_INTERNAL);
    const float area[9] = {0, 0, 0, 1, 1, 1, std::numeric_limits<float>::infinity(), 0, 0};
    EXPECT_EQ(tracker_set_display_area(f.tracker, area), TRACKER_ERROR_INTERNAL);
    const std::string long_name(2000, 'n');
    EXPECT_EQ(tracker_set_device_name(f.tracker, long_name.c_str()), TRACKER_ERROR_INTERNAL);
    const uint8_t byte = 0;
    EXPECT_EQ(tracker_calibration_apply(f.tracker, &byte, uint64_t{1} << 32), TRACKER_ERROR_INTERNAL);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(f.peer->requests().size(), before);
}

TEST_F(TrackerEngine, ARequestLeavesNoWakeSetForItsThreadsNextWait) {
    EXPECT_EQ(tracker_calibration_start(f.tracker), TRACKER_ERROR_NO_ERROR);
    transport_waitable* handles[3] = {};
    ASSERT_EQ(tracker_acquire_wait_handles(f.tracker, handles), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(transport_wait_any(&handles[1], 1, 0, nullptr), TRANSPORT_ERROR_TIMED_OUT);
    EXPECT_EQ(tracker_release_wait_handles(f.tracker), TRACKER_ERROR_NO_ERROR);
}

TEST_F(TrackerEngine, ARequestWakesAnOutsideWaitAndGetsTheLock) {
    transport_waitable* handles[3] = {};
    ASSERT_EQ(tracker_acquire_wait_handles(f.tracker, handles), TRACKER_ERROR_NO_ERROR);
    ASSERT_NE(handles[0], nullptr);
    std::thread requester([&] { EXPECT_EQ(tracker_calibration_start(f.tracker), TRACKER_ERROR_NO_ERROR); });
    // The waiter reads what the connection brings until the wake event asks it to give the lock up.
    uint32_t index = 99;
    for (int i = 0; i < 100 && index != 1; ++i) {
        ASSERT_EQ(transport_wait_any(handles, 3, 2000000, &index), TRANSPORT_ERROR_NO_ERROR);
        if (index != 1) {
            EXPECT_EQ(tracker_process_data(f.tracker), TRACKER_ERROR_NO_ERROR);
        }
    }
    EXPECT_EQ(index, 1u);
    EXPECT_EQ(tracker_release_wait_handles(f.tracker), TRACKER_ERROR_NO_ERROR);
    requester.join();
}

} // namespace
