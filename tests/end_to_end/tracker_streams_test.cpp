// A legacy tracker's samples on their way to the application: values as the tracker measured them, or as the
// module derives them, and timestamps moved onto the library's clock once.

#include <zorva/zorva_internal.h>
#include <zorva/zorva_streams.h>

#include <vector>

#include "c_gaze_sink.h"
#include "tracker_fixture.h"

namespace {

using tracker_streams = tracker_device;

template <typename Record>
struct received {
    std::vector<Record> records;
    static void callback(const Record* record, void* user) { static_cast<received*>(user)->records.push_back(*record); }
};

TEST_P(tracker_streams, GazeReachesACCallbackOnThePcClock) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    c_gaze_sink_t sink{};
    ASSERT_EQ(zorva_gaze_point_subscribe(device, &c_gaze_sink, &sink), ZORVA_ERROR_NO_ERROR);
    ASSERT_TRUE(sim_tracker_subscribed(tracker, TRACKER_STREAM_GAZE));
    int64_t before_us = 0;
    ASSERT_EQ(zorva_system_clock(api, &before_us), ZORVA_ERROR_NO_ERROR);
    sim_tracker_emit(tracker, TRACKER_STREAM_GAZE, 5);
    EXPECT_EQ(process_until([&] { return sink.count >= 5; }), ZORVA_ERROR_NO_ERROR);
    int64_t after_us = 0;
    ASSERT_EQ(zorva_system_clock(api, &after_us), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(sink.count, 5);
    EXPECT_GE(sink.first.timestamp_us, before_us - tracker_offset_tolerance_us);
    EXPECT_LE(sink.last.timestamp_us, after_us + tracker_offset_tolerance_us);
    EXPECT_LE(sink.first.timestamp_us, sink.last.timestamp_us);
    EXPECT_EQ(sink.last.validity, ZORVA_VALIDITY_VALID);
    for (const float coordinate : sink.last.position) {
        EXPECT_GT(coordinate, 0.0F);
        EXPECT_LT(coordinate, 1.0F);
    }
}

ZORVA_TRACKER_ROADS(tracker_streams);

} // namespace
