// Each allocation of the module's start and of its first streams made to fail in turn, alone and together with
// every later one: each run ends in an error code or in a correct result, never in a crash, and every block
// comes back.

#include <cmath>

#include "platmod_fixture.h"

namespace {

enum failing : uint32_t {
    FAIL_ONCE,
    FAIL_FROM_THEN_ON
};

constexpr uint32_t emitted = 3;

// Subscribes gaze, the image and the custom stream and pumps three of each through. A subscription whose
// request never left is kept as one made while the tracker is away, so nothing comes for it. Gaze needs no
// memory once started; a frame or payload that finds none is dropped, and a line says so.
void first_streams(platmod_fixture& f, uint64_t n) {
    recorder<platmod_gaze_point_t> gaze;
    recorder<zorva_image_t> images;
    recorder<platmod_custom_data_t> custom;
    struct stream {
        tracker_stream_type type;
        std::function<uint32_t()> subscribe;
        std::function<std::size_t()> count;
        bool needs_memory; // frames and payloads are copied, gaze samples are not
        bool expected = false;
    } streams[] = {
        {TRACKER_STREAM_GAZE,
         [&] { return platmod_stream_gaze_point_subscribe(f.module, 0, &recorder<platmod_gaze_point_t>::on, &gaze); },
         [&] { return gaze.records.size(); }, false},
        {TRACKER_STREAM_IMAGE,
         [&] {
             return static_cast<uint32_t>(platmod_ztp_image_subscribe(f.module, &recorder<zorva_image_t>::on, &images));
         },
         [&] { return images.records.size(); }, true},
        {TRACKER_STREAM_CUSTOM,
         [&] { return platmod_stream_custom_subscribe(f.module, 0, 0, &recorder<platmod_custom_data_t>::on, &custom); },
         [&] { return custom.records.size(); }, true},
    };
    for (stream& s : streams) {
        const uint32_t asked = sim_tracker_request_count(f.tracker, ZTP_OPCODE_SUBSCRIBE);
        const uint32_t result = s.subscribe();
        s.expected = result == 0 && sim_tracker_request_count(f.tracker, ZTP_OPCODE_SUBSCRIBE) > asked;
        if (s.expected) sim_tracker_emit(f.tracker, s.type, emitted);
    }
    bool failed = false;
    const bool all = f.pump_until(
        [&] {
            failed = failed || platmod_process(f.module, 0) != 0;
            bool done = true;
            for (const stream& s : streams) done = done && (!s.expected || s.count() >= emitted);
            return failed || done;
        },
        2000);
    if (!failed && !all) {
        for (const stream& s : streams) {
            if (!s.expected || s.count() >= emitted) continue;
            EXPECT_TRUE(s.needs_memory) << "gaze was lost, request " << n;
            EXPECT_GT(f.log.count(), 0U) << "a frame or payload was lost without a line, request " << n;
        }
    }
    for (const platmod_gaze_point_t& r : gaze.records) {
        EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y)) << n;
        EXPECT_GT(r.timestamp_us, 0) << n;
    }
    for (const zorva_image_t& r : images.records) EXPECT_NE(r.data, nullptr) << n;
    for (const platmod_custom_data_t& r : custom.records) EXPECT_EQ(r.data != nullptr, r.size != 0) << n;
}

class AllocationFailures : public testing::TestWithParam<failing> {};

TEST_P(AllocationFailures, EveryRequestOfStartAndFirstStreams) {
    platmod_fixture f;
    ASSERT_TRUE(f.start_simulators());
    // A clean run first, to know how many requests each failing run must at least have its turn at.
    uint64_t before = 0;
    ASSERT_EQ(f.start_module([&] { before = f.allocator.requests(); }), 0U);
    first_streams(f, 0);
    const uint64_t clean_requests = f.allocator.requests() - before;
    f.stop_module();
    ASSERT_GT(clean_requests, 0U);
    uint64_t runs = 0;
    for (uint64_t n = 1;; ++n) {
        f.descriptions.clear();
        f.log.clear();
        uint64_t failures_before = 0;
        const uint32_t started = f.start_module([&] {
            failures_before = f.allocator.failures();
            const uint64_t request = f.allocator.requests() + n;
            GetParam() == FAIL_ONCE ? f.allocator.fail_at(request) : f.allocator.fail_from(request);
        });
        EXPECT_EQ(f.descriptions.size(), started == 0 ? 1U : 0U) << n;
        if (started == 0) first_streams(f, n);
        const bool met = f.allocator.failures() > failures_before;
        f.allocator.fail_never();
        f.stop_module();
        EXPECT_EQ(f.allocator.live_blocks(), 0) << "request " << n << " failed";
        ++runs;
        if (!met || testing::Test::HasFailure()) break;
    }
    EXPECT_GT(runs, clean_requests) << "every request of the clean run was failed once";
}

INSTANTIATE_TEST_SUITE_P(Modes, AllocationFailures, testing::Values(FAIL_ONCE, FAIL_FROM_THEN_ON),
                         [](const testing::TestParamInfo<failing>& param) {
                             return param.param == FAIL_ONCE ? std::string("once") : std::string("from_then_on");
                         });

} // namespace
