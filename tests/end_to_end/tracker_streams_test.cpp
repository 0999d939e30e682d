// A legacy tracker's samples on their way to the application: values as the tracker measured them, or as the
// module derives them, and timestamps moved onto the library's clock once.

#include <zorva/zorva_advanced.h>
#include <zorva/zorva_config.h>
#include <zorva/zorva_internal.h>
#include <zorva/zorva_streams.h>
#include <zorva/zorva_wearable.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "c_gaze_sink.h"
#include "tracker_fixture.h"

namespace {

using tracker_streams = tracker_device;

// A callback that ignores its record, of whatever type a subscription export takes.
template <typename... Args>
void ignore(Args...) {}
// The argument serves only for its type, from which the compiler deduces Args. The pointer is
// neither called nor read, so it may be null.
template <typename... Args>
constexpr auto ignoring(void (*)(Args...)) {
    return &ignore<Args...>;
}
// One subscription export bound to a callback that ignores everything.
template <typename Callback>
std::function<zorva_error_t(zorva_device_t*)> subscriber(zorva_error_t (*subscribe)(zorva_device_t*, Callback, void*)) {
    // Callback{} is a null pointer of the export's own callback type. For a callback taking (const
    // zorva_image_t*, void*), ignoring() returns ignore<const zorva_image_t*, void*>, which fits
    // the export without a cast. The user pointer can be null because ignore() never looks at it.
    return [subscribe](zorva_device_t* device) { return subscribe(device, ignoring(Callback{}), nullptr); };
}

TEST_P(tracker_streams, GazeReachesACCallbackOnThePcClock) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    ASSERT_TRUE(clock_exchange_recorded());
    c_gaze_sink_t sink{};
    ASSERT_EQ(zorva_gaze_point_subscribe(device, &c_gaze_sink, &sink), ZORVA_ERROR_NO_ERROR);
    // The tracker knows of the subscription as soon as the subscribe has returned, so the samples
    // can be emitted without any processing in between.
    ASSERT_TRUE(sim_tracker_subscribed(tracker, TRACKER_STREAM_GAZE));
    int64_t before_us = 0;
    // This reading and the one after the processing enclose the moment when the samples were made,
    // both on the library's clock.
    ASSERT_EQ(zorva_system_clock(api, &before_us), ZORVA_ERROR_NO_ERROR);
    sim_tracker_emit(tracker, TRACKER_STREAM_GAZE, 5);
    EXPECT_EQ(process_until([&] { return sink.count >= 5; }), ZORVA_ERROR_NO_ERROR);
    int64_t after_us = 0;
    ASSERT_EQ(zorva_system_clock(api, &after_us), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(sink.count, 5);
    // The offset is known to within 3000 us, so both bounds are widened by that much. With
    // before_us at 1000000, the earliest stamp accepted is 997000, while a stamp left on the
    // tracker's clock would be about an hour late.
    EXPECT_GE(sink.first.timestamp_us, before_us - tracker_offset_tolerance_us);
    EXPECT_LE(sink.last.timestamp_us, after_us + tracker_offset_tolerance_us);
    EXPECT_LE(sink.first.timestamp_us, sink.last.timestamp_us);
    EXPECT_EQ(sink.last.validity, ZORVA_VALIDITY_VALID);
    // The sink starts zeroed, so the strict lower bound also catches a position that was never
    // written.
    for (const float coordinate : sink.last.position) {
        EXPECT_GT(coordinate, 0.0F);
        EXPECT_LT(coordinate, 1.0F);
    }
}

TEST_P(tracker_streams, RawGazeKeepsTrackerTimeAndTheGazePointGetsTheOffsetOnce) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    ASSERT_TRUE(clock_exchange_recorded());
    gaze_subscribers gaze;
    subscribe_gaze(gaze);
    const std::vector<zorva_gaze_raw_t>& raw = gaze.raw.records;
    const std::vector<zorva_gaze_point_t>& points = gaze.points.records;
    sim_tracker_emit(tracker, TRACKER_STREAM_GAZE, 3);
    EXPECT_EQ(process_until([&] { return gaze.hold(3); }), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(raw.size(), 3u);
    ASSERT_EQ(points.size(), 3u);
    // The records are paired by index. This works because both streams come from the same three
    // emitted samples and deliver them completely and in order.
    for (std::size_t i = 0; i < 3; ++i) {
        const zorva_gaze_raw_t& sample = raw[i];
        const zorva_gaze_point_t& point = points[i];
        // The raw record keeps the tracker's time and the point has the library's, so their
        // difference is the offset itself. It would be near 0 if the point had not been converted,
        // and twice the offset if it had been converted twice.
        EXPECT_NEAR(static_cast<double>(sample.tracker_timestamp_us - point.timestamp_us),
                    static_cast<double>(options.clock_offset_us), static_cast<double>(tracker_offset_tolerance_us));
        EXPECT_EQ(sample.left.validity, 0u);
        // The point is the two eyes' mean, smoothed: the first as it is, each later one on the way from the one
        // before towards its own mean.
        for (int axis = 0; axis < 2; ++axis) {
            const float mean = (sample.left.gaze_point_2d[axis] + sample.right.gaze_point_2d[axis]) * 0.5F;
            // For the first point both bounds are its own mean, so it must match to within 1e-6.
            // If a later point follows one at 0.40 and its own mean is 0.50, anything from 0.40 to
            // 0.50 passes, so the test does not depend on the strength of the smoothing.
            const float from = i == 0 ? mean : points[i - 1].position[axis];
            // The mean may lie on either side of the previous point, so min and max put the bounds
            // in order. The 1e-6 leaves room for float rounding.
            EXPECT_GE(point.position[axis], std::min(from, mean) - 1e-6F) << i << " " << axis;
            EXPECT_LE(point.position[axis], std::max(from, mean) + 1e-6F) << i << " " << axis;
        }
    }
}

TEST_P(tracker_streams, PresenceAndImagesArriveAsTheTrackerSentThem) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    uint32_t supported = 0;
    ASSERT_EQ(zorva_stream_supported(device, ZORVA_STREAM_USER_PRESENCE, &supported), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(supported, 1u);
    std::vector<uint32_t> presence;
    const zorva_user_presence_callback_t on_presence = [](uint32_t status, int64_t, void* user) {
        static_cast<std::vector<uint32_t>*>(user)->push_back(status);
    };
    ASSERT_EQ(zorva_user_presence_subscribe(device, on_presence, &presence), ZORVA_ERROR_NO_ERROR);
    // The pixels are copied during the callback. The copied record still holds the library's data
    // pointer, which the test does not follow once the callback has returned.
    struct image_copy {
        zorva_image_t image;
        std::vector<uint8_t> pixels;
    };
    std::vector<image_copy> images;
    const zorva_image_callback_t on_image = [](const zorva_image_t* image, void* user) {
        // One byte per pixel is assumed here, and the check of bits_per_pixel below confirms it.
        // For 64 by 48 pixels, 3072 bytes are copied.
        const auto* bytes = static_cast<const uint8_t*>(image->data);
        static_cast<std::vector<image_copy>*>(user)->push_back(
            {*image, std::vector<uint8_t>(bytes, bytes + std::size_t{image->width} * image->height)});
    };
    ASSERT_EQ(zorva_image_subscribe(device, on_image, &images), ZORVA_ERROR_NO_ERROR);
    sim_tracker_emit(tracker, TRACKER_STREAM_PRESENCE, 1);
    sim_tracker_emit(tracker, TRACKER_STREAM_IMAGE, 1);
    EXPECT_EQ(process_until([&] { return !images.empty() && !presence.empty(); }), ZORVA_ERROR_NO_ERROR);
    ASSERT_FALSE(presence.empty());
    // Only the latest value is compared, since a new subscriber may first get the current value,
    // still unknown, before the one the tracker measured.
    EXPECT_EQ(presence.back(), ZORVA_USER_PRESENCE_PRESENT);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image.width, 64u);
    EXPECT_EQ(images[0].image.height, 48u);
    // In an image 64 pixels wide, index 65 is column 1 of row 1. Its value is therefore 2 above
    // that of index 0, and the sample's number cancels out. A wrong row length would give another
    // difference.
    EXPECT_EQ(images[0].image.bits_per_pixel, 8u);
    // Each pixel is its column plus its row plus the sample's number.
    EXPECT_EQ(images[0].pixels[65] - images[0].pixels[0], 2);
    EXPECT_EQ(zorva_image_unsubscribe(device), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(zorva_image_unsubscribe(device), ZORVA_ERROR_NOT_SUBSCRIBED);
}

// Presence that the tracker has not measured yet reaches each new subscriber once, as unknown: on a fresh device
// while another thread processes (which may deliver it before the subscribe returns), and again after an
// unsubscribe.
TEST_P(tracker_streams, EachNewPresenceSubscriberGetsTheCurrentValueOnce) {
    // The counters are atomic because the callback may run on the processing thread while the
    // test's own thread is still inside the subscribe.
    struct presence_count {
        std::atomic<int> calls{0};
        std::atomic<int> unknown{0};
        static void callback(uint32_t status, int64_t, void* user) {
            auto* self = static_cast<presence_count*>(user);
            ++self->calls;
            if (status == ZORVA_USER_PRESENCE_UNKNOWN) ++self->unknown;
        }
    };
    // The service is in this process, so a few processings after the subscribe deliver what the start brought,
    // and would deliver a second copy of it too.
    const auto settle = [&] {
        for (int i = 0; i < 3; ++i) ASSERT_EQ(zorva_device_process_callbacks(device), ZORVA_ERROR_NO_ERROR);
    };
    // Whether the value is delivered before or after the subscribe returns depends on timing, so
    // the race is run many times. Each round needs a new device, because it tests the first
    // subscription made on one.
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
        // The connection's own unknown presence goes before anyone subscribes; left in the module, it would reach
        // the new subscriber as the next evaluation's record, after the current value.
        ASSERT_EQ(zorva_device_process_callbacks(device), ZORVA_ERROR_NO_ERROR);
        presence_count first;
        std::atomic<bool> subscribed{false};
        // This thread processes from before the subscribe until after it has returned, so a
        // delivery can fall at any point within the call.
        std::thread processing([&] {
            while (!subscribed) (void)zorva_device_process_callbacks(device);
        });
        // EXPECT and not ASSERT: returning from here would leave the thread running without a
        // join.
        EXPECT_EQ(zorva_user_presence_subscribe(device, &presence_count::callback, &first), ZORVA_ERROR_NO_ERROR);
        subscribed = true;
        // The join comes before settle() and before the counters are read, so from here on one
        // thread processes and no callback is still under way.
        processing.join();
        settle();
        // The value can come from the subscribe itself and from the start of the stream. Two calls
        // would mean that both were delivered, none that the race lost the value.
        EXPECT_EQ(first.calls, 1);
        EXPECT_EQ(first.unknown, 1);

        ASSERT_EQ(zorva_user_presence_unsubscribe(device), ZORVA_ERROR_NO_ERROR);
        presence_count again;
        ASSERT_EQ(zorva_user_presence_subscribe(device, &presence_count::callback, &again), ZORVA_ERROR_NO_ERROR);
        settle();
        EXPECT_EQ(again.calls, 1);
        EXPECT_EQ(again.unknown, 1);
        // The first subscriber is gone, so the second subscription's value must not reach its
        // callback. The counter is still in scope, so a stray call would be seen here.
        EXPECT_EQ(first.calls, 1);
        // The device still holds a pointer to the second counter, so it is destroyed before that
        // counter goes out of scope at the end of the round.
        destroy_device();
    }
}

TEST_P(tracker_streams, CustomSamplesKeepTheirBytesAndOnlyStreamZeroExists) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    using sample = std::pair<uint32_t, std::string>;
    std::vector<sample> seen;
    const zorva_custom_stream_callback_t on_custom = [](const zorva_custom_stream_data_t* data, void* user) {
        // The string is built with the record's size, so the bytes need no terminating zero and
        // any zero among them would be kept.
        static_cast<std::vector<sample>*>(user)->emplace_back(
            data->custom_stream_id, std::string(static_cast<const char*>(data->data), data->size));
    };
    // A legacy tracker has one custom stream; any other id is refused, and nothing is kept for it.
    EXPECT_EQ(zorva_custom_stream_subscribe(device, on_custom, 1, &seen), ZORVA_ERROR_NOT_SUPPORTED);
    // The refused subscribe left no entry behind, so there is nothing to remove for this id.
    EXPECT_EQ(zorva_custom_stream_unsubscribe(device, 1), ZORVA_ERROR_NOT_SUBSCRIBED);
    ASSERT_EQ(zorva_custom_stream_subscribe(device, on_custom, 0, &seen), ZORVA_ERROR_NO_ERROR);
    // The second subscribe is refused and does not replace or double the first: the comparison
    // below allows each sample only once.
    EXPECT_EQ(zorva_custom_stream_subscribe(device, on_custom, 0, &seen), ZORVA_ERROR_ALREADY_SUBSCRIBED);
    ASSERT_TRUE(sim_tracker_subscribed(tracker, TRACKER_STREAM_CUSTOM));
    sim_tracker_emit(tracker, TRACKER_STREAM_CUSTOM, 2);
    EXPECT_EQ(process_until([&] { return seen.size() >= 2; }), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(seen, (std::vector<sample>{{0, "custom-0"}, {0, "custom-1"}}));
    ASSERT_EQ(zorva_custom_stream_unsubscribe(device, 0), ZORVA_ERROR_NO_ERROR);
    // The tracker has ended the stream by the time the unsubscribe returns.
    EXPECT_FALSE(sim_tracker_subscribed(tracker, TRACKER_STREAM_CUSTOM));
    EXPECT_EQ(zorva_custom_stream_unsubscribe(device, 0), ZORVA_ERROR_NOT_SUBSCRIBED);
}

TEST_P(tracker_streams, WearableSamplesFeedTheConsumerAndTheAdvancedSubscriber) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    ASSERT_TRUE(clock_exchange_recorded());
    received<zorva_wearable_consumer_data_t> consumer;
    received<zorva_wearable_advanced_data_t> advanced;
    ASSERT_EQ(
        zorva_wearable_consumer_data_subscribe(device, &received<zorva_wearable_consumer_data_t>::callback, &consumer),
        ZORVA_ERROR_NO_ERROR);
    // Both subscriptions are served from one tracker stream, so each emitted sample should produce
    // one record for each subscriber.
    ASSERT_EQ(
        zorva_wearable_advanced_data_subscribe(device, &received<zorva_wearable_advanced_data_t>::callback, &advanced),
        ZORVA_ERROR_NO_ERROR);
    ASSERT_TRUE(sim_tracker_subscribed(tracker, TRACKER_STREAM_WEARABLE));
    int64_t before_us = 0;
    ASSERT_EQ(zorva_system_clock(api, &before_us), ZORVA_ERROR_NO_ERROR);
    sim_tracker_emit(tracker, TRACKER_STREAM_WEARABLE, 2);
    // The processing waits for both subscribers, as one may get its record before the other.
    EXPECT_EQ(process_until([&] { return consumer.records.size() >= 2 && advanced.records.size() >= 2; }),
              ZORVA_ERROR_NO_ERROR);
    int64_t after_us = 0;
    ASSERT_EQ(zorva_system_clock(api, &after_us), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(consumer.records.size(), 2u);
    ASSERT_EQ(advanced.records.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const zorva_wearable_advanced_data_t& a = advanced.records[i];
        const zorva_wearable_consumer_data_t& c = consumer.records[i];
        // Both records come from the same tracker sample and are converted with the same offset,
        // so their times are equal to the microsecond, with no tolerance.
        EXPECT_EQ(c.timestamp_us, a.timestamp_us) << i;
        EXPECT_GE(a.timestamp_us, before_us - tracker_offset_tolerance_us) << i;
        EXPECT_LE(a.timestamp_us, after_us + tracker_offset_tolerance_us) << i;
        // The advanced record carries both clocks, so the offset can be checked inside one record,
        // whatever the time of delivery.
        EXPECT_NEAR(static_cast<double>(a.tracker_timestamp_us - a.timestamp_us),
                    static_cast<double>(options.clock_offset_us), static_cast<double>(tracker_offset_tolerance_us));
        // The simulated lenses sit 32 mm either side of the middle, 12 mm in front of the eyes.
        EXPECT_EQ(a.left.origin[0], -32.0F);
        EXPECT_EQ(a.right.origin[0], 32.0F);
        EXPECT_EQ(a.left.origin[2], -12.0F);
        EXPECT_EQ(a.combined_origin[2], -12.0F);
        EXPECT_LT(a.combined_direction[2], -0.5F) << "the eyes look towards the display";
        EXPECT_EQ(a.left.pupil_diameter_validity, ZORVA_VALIDITY_VALID);
        EXPECT_GT(a.left.pupil_diameter, 2.8F);
        EXPECT_LT(a.left.pupil_diameter, 3.4F);
        EXPECT_EQ(a.right.pupil_position[0], 0.5F);
        // The consumer record repeats the advanced record's values unchanged, hence the exact
        // comparison of floats.
        EXPECT_EQ(c.right.pupil_position[0], a.right.pupil_position[0]);
        EXPECT_EQ(c.combined_direction[2], a.combined_direction[2]);
        // Eyes open nine tenths are open.
        EXPECT_EQ(c.left.eye_closed, 0u);
        EXPECT_EQ(a.right.eye_closed, 0u);
    }
    // The tracker's stream stays until the last of the two subscribers leaves.
    ASSERT_EQ(zorva_wearable_consumer_data_unsubscribe(device), ZORVA_ERROR_NO_ERROR);
    // Leaving must not end the stream for the other subscriber: an unsubscribe sent to the tracker
    // here would cut off the advanced one.
    EXPECT_TRUE(sim_tracker_subscribed(tracker, TRACKER_STREAM_WEARABLE));
    ASSERT_EQ(zorva_wearable_advanced_data_unsubscribe(device), ZORVA_ERROR_NO_ERROR);
    EXPECT_FALSE(sim_tracker_subscribed(tracker, TRACKER_STREAM_WEARABLE));
}

TEST_P(tracker_streams, WearableStreamsALegacyTrackerLacksAreRefused) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    // The count is compared with this reading and not with zero, so subscriptions made while
    // connecting do not matter.
    const uint64_t subscriptions = sim_tracker_request_count(tracker, ZTP_OPCODE_SUBSCRIBE);
    EXPECT_EQ(zorva_wearable_foveated_gaze_subscribe(
                  device, [](const zorva_wearable_foveated_gaze_t*, void*) {}, nullptr),
              ZORVA_ERROR_NOT_SUPPORTED);
    // The answer is "not supported" and not "not subscribed": whether the device has the stream at
    // all is decided before any look at its subscribers.
    EXPECT_EQ(zorva_wearable_foveated_gaze_unsubscribe(device), ZORVA_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(sim_tracker_request_count(tracker, ZTP_OPCODE_SUBSCRIBE), subscriptions);
}

TEST_P(tracker_streams, EachStreamIsServedFromItsTrackerStreamOrRefused) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    const struct {
        const char* stream;
        // The callback types differ from stream to stream, so the subscribe functions are wrapped
        // to fit one field. The unsubscribe functions all take just the device, so a plain pointer
        // will do for them.
        std::function<zorva_error_t(zorva_device_t*)> subscribe;
        zorva_error_t (*unsubscribe)(zorva_device_t*);
        tracker_stream_type source; // TRACKER_STREAM_NONE: a legacy tracker cannot serve it
    } cases[] = {
        {"gaze origin", subscriber(&zorva_gaze_origin_subscribe), &zorva_gaze_origin_unsubscribe, TRACKER_STREAM_GAZE},
        {"eye position", subscriber(&zorva_eye_position_normalized_subscribe),
         &zorva_eye_position_normalized_unsubscribe, TRACKER_STREAM_GAZE},
        {"gaze data", subscriber(&zorva_gaze_data_subscribe), &zorva_gaze_data_unsubscribe, TRACKER_STREAM_GAZE},
        {"foveated gaze point", subscriber(&zorva_foveated_rendering_gaze_point_subscribe),
         &zorva_foveated_rendering_gaze_point_unsubscribe, TRACKER_STREAM_GAZE},
        {"clean infrared", subscriber(&zorva_clean_ir_subscribe), &zorva_clean_ir_unsubscribe, TRACKER_STREAM_CLEAN_IR},
        {"diagnostics image", subscriber(&zorva_diagnostics_image_subscribe), &zorva_diagnostics_image_unsubscribe,
         TRACKER_STREAM_DIAGNOSTICS_IMAGE},
        {"image collection", subscriber(&zorva_image_collection_subscribe), &zorva_image_collection_unsubscribe,
         TRACKER_STREAM_IMAGE_COLLECTION},
        {"digital syncport", subscriber(&zorva_digital_syncport_subscribe), &zorva_digital_syncport_unsubscribe,
         TRACKER_STREAM_DIGITAL_SYNCPORT},
        {"user position guide", subscriber(&zorva_user_position_guide_subscribe),
         &zorva_user_position_guide_unsubscribe, TRACKER_STREAM_NONE},
        {"low-frequency head position", subscriber(&zorva_low_frequency_head_position_subscribe),
         &zorva_low_frequency_head_position_unsubscribe, TRACKER_STREAM_NONE},
        {"low-frequency head rotation", subscriber(&zorva_low_frequency_head_rotation_subscribe),
         &zorva_low_frequency_head_rotation_unsubscribe, TRACKER_STREAM_NONE},
        {"multiple faces", subscriber(&zorva_multiple_faces_position_subscribe),
         &zorva_multiple_faces_position_unsubscribe, TRACKER_STREAM_NONE},
        {"limited image", subscriber(&zorva_wearable_limited_image_subscribe),
         &zorva_wearable_limited_image_unsubscribe, TRACKER_STREAM_NONE},
        {"secondary camera", subscriber(&zorva_secondary_camera_image_subscribe),
         &zorva_secondary_camera_image_unsubscribe, TRACKER_STREAM_NONE},
        {"foveated wearable gaze", subscriber(&zorva_wearable_foveated_gaze_subscribe),
         &zorva_wearable_foveated_gaze_unsubscribe, TRACKER_STREAM_NONE},
        {"head pose without a services endpoint", subscriber(&zorva_head_pose_subscribe), &zorva_head_pose_unsubscribe,
         TRACKER_STREAM_NONE},
    };
    // All rows run on one device, and several share the gaze stream. Each row must therefore
    // unsubscribe before the next begins, or the check that the tracker's stream has ended would
    // fail.
    for (const auto& c : cases) {
        const uint32_t before = sim_tracker_request_count(tracker, ZTP_OPCODE_SUBSCRIBE);
        if (c.source == TRACKER_STREAM_NONE) {
            // Head pose is among the refused streams because this fixture starts no services
            // endpoint, and the tracker itself does not provide it.
            EXPECT_EQ(c.subscribe(device), ZORVA_ERROR_NOT_SUPPORTED) << c.stream;
            EXPECT_EQ(c.unsubscribe(device), ZORVA_ERROR_NOT_SUPPORTED) << c.stream;
            // An unchanged count shows that the library refused without asking the tracker.
            EXPECT_EQ(sim_tracker_request_count(tracker, ZTP_OPCODE_SUBSCRIBE), before) << c.stream;
            continue;
        }
        ASSERT_EQ(c.subscribe(device), ZORVA_ERROR_NO_ERROR) << c.stream;
        EXPECT_TRUE(sim_tracker_subscribed(tracker, c.source)) << c.stream;
        // The repeated subscribe must not add a second subscriber, or the single unsubscribe below
        // would leave the tracker's stream running.
        EXPECT_EQ(c.subscribe(device), ZORVA_ERROR_ALREADY_SUBSCRIBED) << c.stream;
        ASSERT_EQ(c.unsubscribe(device), ZORVA_ERROR_NO_ERROR) << c.stream;
        EXPECT_FALSE(sim_tracker_subscribed(tracker, c.source)) << c.stream;
        EXPECT_EQ(c.unsubscribe(device), ZORVA_ERROR_NOT_SUBSCRIBED) << c.stream;
    }
}

TEST_P(tracker_streams, ACollectionOfMoreThanTenImagesArrivesWithItsFirstTen) {
    // Twelve images are two more than the record can list. The state is changed before the device
    // connects and long before the collection is emitted.
    sim_tracker_update_state(tracker, [](sim_tracker_state& state) { state.collection_items = 12; });
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    // As with single images, the pixels are copied inside the callback, and the data pointer in
    // the copied record is not used later.
    struct collection_copy {
        zorva_image_collection_t record;
        std::vector<uint8_t> pixels;
    };
    std::vector<collection_copy> got;
    ASSERT_EQ(zorva_image_collection_subscribe(
                  device,
                  [](const zorva_image_collection_t* c, void* user) {
                      const auto* bytes = static_cast<const uint8_t*>(c->data);
                      static_cast<std::vector<collection_copy>*>(user)->push_back(
                          {*c, std::vector<uint8_t>(bytes, bytes + c->data_size)});
                  },
                  &got),
              ZORVA_ERROR_NO_ERROR);
    sim_tracker_emit(tracker, TRACKER_STREAM_IMAGE_COLLECTION, 1);
    EXPECT_EQ(process_until([&] { return !got.empty(); }), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(got.size(), 1u);
    const zorva_image_collection_t& c = got[0].record;
    // The record has room for ten: the rest of the list is left behind, and the count says what was kept.
    ASSERT_EQ(c.image_count, ZORVA_MAX_COLLECTION_IMAGES);
    for (uint32_t i = 0; i < ZORVA_MAX_COLLECTION_IMAGES; ++i) {
        EXPECT_EQ(c.images[i][0], i) << i;
        // Each image takes 32 * 24 = 768 bytes, and this entry is where its pixels begin: image 3
        // starts at 2304. The offsets count from the start of the whole block, so leaving out the
        // last two images does not move them.
        EXPECT_EQ(c.images[i][6], i * 768) << i;
    }
    EXPECT_EQ(c.region_count, 2);
    EXPECT_EQ(c.regions[1][0], 1u);
    // The pixels of all twelve images still travel.
    EXPECT_EQ(c.data_size, 32u * 24u * 12u);
    // 9216 bytes in all. The ten listed images end at 7680, and the remaining 1536 bytes belong to
    // the two that the record does not list, so a reader must go by the list and not by the data
    // size to find the number of images.
    EXPECT_EQ(got[0].pixels.size(), 32u * 24u * 12u);
}

// A tracker of the generation without a presence stream, its gaze samples 30 ms apart: ten of them fill the
// 300 ms that the module judges presence on.
class tracker_presence : public tracker_device {
protected:
    void connect_estimating(std::vector<bool> eyes_found) {
        // The generation and the list of streams are changed before connect(), so that the device
        // meets a tracker without a presence stream from the start and has to work presence out
        // from gaze.
        sim_tracker_update_state(tracker, [&](sim_tracker_state& state) {
            state.generation = "ZS3";
            std::erase(state.stream_types, TRACKER_STREAM_PRESENCE);
            state.sample_step_us = 30000;
            state.eyes_found = std::move(eyes_found);
        });
        ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
        // The gaze points give the tests the number of samples delivered and their converted
        // times, against which the presence events are compared.
        ASSERT_EQ(zorva_gaze_point_subscribe(device, &received<zorva_gaze_point_t>::callback, &points),
                  ZORVA_ERROR_NO_ERROR);
        ASSERT_EQ(zorva_user_presence_subscribe(
                      device,
                      [](uint32_t status, int64_t timestamp_us, void* user) {
                          static_cast<tracker_presence*>(user)->events.emplace_back(status, timestamp_us);
                      },
                      this),
                  ZORVA_ERROR_NO_ERROR);
    }
    // A new subscriber is told of unknown presence before anything has been judged. Those events
    // are left out here, and the rest keep their order.
    [[nodiscard]] std::vector<std::pair<uint32_t, int64_t>> decided() const {
        std::vector<std::pair<uint32_t, int64_t>> found;
        for (const auto& event : events) {
            if (event.first != ZORVA_USER_PRESENCE_UNKNOWN) found.push_back(event);
        }
        return found;
    }

    // The device holds pointers to these members through the two subscriptions. TearDown destroys
    // the device first, while the fixture still exists.
    received<zorva_gaze_point_t> points;
    std::vector<std::pair<uint32_t, int64_t>> events;
};

TEST_P(tracker_presence, TheFirstTwentyFiveSamplesAreNotJudged) {
    connect_estimating({});
    // One sample more than the 25 that are not judged, so there is exactly one judgement to look
    // at.
    sim_tracker_emit(tracker, TRACKER_STREAM_GAZE, 26);
    // The points and the event may arrive in different rounds of processing, so both conditions
    // must hold before the results are read.
    EXPECT_EQ(process_until([&] { return points.records.size() >= 26 && !decided().empty(); }), ZORVA_ERROR_NO_ERROR);
    const auto found = decided();
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].first, ZORVA_USER_PRESENCE_PRESENT);
    // Judged first on the 26th sample, whose window holds the 17th to the 26th: the event carries the timestamp
    // of the 16th, the first sample older than the window. A countdown one shorter or longer moves it a sample.
    ASSERT_GE(points.records.size(), 16u);
    // Index 15 is the 16th sample. The tolerance of 15000 us is half the 30000 us between samples,
    // so neither the 15th nor the 17th could pass in its place.
    EXPECT_NEAR(static_cast<double>(found[0].second), static_cast<double>(points.records[15].timestamp_us), 15000.0);
}

TEST_P(tracker_presence, OneValidSampleInAWindowOfTenIsAway) {
    // The pattern is as long as the window. Repeated every ten samples, it puts one sample with
    // eyes found into any ten in a row: in the window of the 17th to the 26th, that is the 21st.
    std::vector<bool> one_in_ten(10, false);
    one_in_ten[0] = true;
    connect_estimating(one_in_ten);
    sim_tracker_emit(tracker, TRACKER_STREAM_GAZE, 26);
    EXPECT_EQ(process_until([&] { return points.records.size() >= 26 && !decided().empty(); }), ZORVA_ERROR_NO_ERROR);
    const auto found = decided();
    ASSERT_EQ(found.size(), 1u);
    // A single sample with eyes found among ten does not count as present, so the judgement looks
    // at the share within the window and not at whether there was any hit.
    EXPECT_EQ(found[0].first, ZORVA_USER_PRESENCE_AWAY);
}

// The presence tests have a fixture class of their own and so form a separate suite, which needs
// its own instantiation beside that of the other stream tests.
ZORVA_TRACKER_ROADS(tracker_presence);
ZORVA_TRACKER_ROADS(tracker_streams);

} // namespace
