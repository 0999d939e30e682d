// The client against the simulated tracker, which keeps a tracker's state, streams to subscribers and misbehaves
// on request.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "client_fixture.h"
#include "simulator/tracker/sim_tracker.h"
#include "support/sim_tracker_start.h"

namespace {

using namespace std::chrono_literals;

// Runs the tracker client's public functions against a simulated tracker, with the whole suite
// repeated over TCP and over a pipe. SetUp() prepares the simulator's options, a test may still
// change them, and start() then launches the simulator, hands its url to the client and connects,
// so options changed after start() do not reach the running simulator. From there a test calls the
// client and compares the result with the simulator's own state, or changes the simulator's faults
// to see which error code comes back. TearDown() destroys the client while the simulator still
// runs.
struct TrackerOnSimulator : testing::TestWithParam<sim_tracker_transport> {
    void SetUp() override {
        options.transport = GetParam();
        // A pipe is found by name, so the test takes a unique one; over TCP the address stays at
        // the options' default.
        if (GetParam() == SIM_TRACKER_PIPE) options.address = unique_tracker_name();
        // Copied by pointer range and array size, so a zero byte inside the key would not cut it
        // short.
        options.realm.key.assign(test_realm_key, test_realm_key + sizeof test_realm_key);
        // With the rates at zero the tests see just the records they ask for through
        // sim_tracker_emit(), which lets them compare exact counts.
        for (auto& rate : options.state.stream_rate_hz) rate = 0;
    }
    void TearDown() override {
        f.destroy();
        sim_tracker_stop(sim);
    }
    // Call it after the last change to the options. The simulator has to run before its url can be
    // asked for, and the url has to be in the parameters before the client is created. It returns
    // void because the ASSERT macros need that.
    void start() {
        ASSERT_TRUE(start_sim_tracker(options, &sim));
        copy_string(f.params.url, sim_tracker_url(sim).c_str(), sizeof f.params.url);
        ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    }
    // Reads the current faults, lets the caller edit them and writes them back, so successive
    // calls add up. A test that wants a single fault assigns {} first to drop the earlier ones.
    void faults(const std::function<void(sim_tracker_faults&)>& change) {
        sim_tracker_faults now = sim_tracker_get_faults(sim);
        change(now);
        sim_tracker_set_faults(sim, now);
    }

    sim_tracker_options options;
    sim_tracker* sim = nullptr;
    client_fixture f;
};

// Expected values come from a snapshot of the simulator's state instead of literals, so the test
// holds whatever defaults the simulator has. It changes nothing on the tracker, hence one snapshot
// at the start is enough.
TEST_P(TrackerOnSimulator, ReadsWhatTheTrackerKnows) {
    start();
    EXPECT_EQ(tracker_get_protocol_version(f.tracker), 0x10008u);
    const sim_tracker_state state = sim_tracker_get_state(sim);
    tracker_device_info info{};
    ASSERT_EQ(tracker_get_device_info(f.tracker, &info), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(std::string(info.identity_1), state.model);
    EXPECT_EQ(std::string(info.generation), state.generation);
    tracker_properties properties{};
    ASSERT_EQ(tracker_get_properties(f.tracker, &properties), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(std::string(properties.property_0), state.properties.at(0));
    // Presence is a field of its own, so a property that was sent can be told from one whose value
    // is merely zero.
    EXPECT_EQ(properties.property_5_present, 1u);
    tracker_status status{};
    ASSERT_EQ(tracker_get_status(f.tracker, &status), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(status.device_paused_present, 1u);
    uint32_t flags[6] = {};
    ASSERT_EQ(tracker_get_capabilities(f.tracker, flags), TRACKER_ERROR_NO_ERROR);
    // The client hands back words where the state holds truth values, so they are brought to 1 or
    // 0 before the comparison. The index is printed on a failure.
    for (int i = 0; i < 6; ++i) EXPECT_EQ(flags[i], state.capabilities[i] ? 1u : 0u) << i;
    char text[64] = {};
    ASSERT_EQ(tracker_get_device_name(f.tracker, text), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(std::string(text), state.device_name);
    float area[9] = {};
    ASSERT_EQ(tracker_get_display_area(f.tracker, area), TRACKER_ERROR_NO_ERROR);
    // A comparison of the bytes, which demands that the nine floats come through the wire bit for
    // bit, with no tolerance for rounding.
    EXPECT_EQ(std::memcmp(area, state.display_area.data(), sizeof area), 0);
    float box[24] = {};
    ASSERT_EQ(tracker_get_track_box(f.tracker, box), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(std::memcmp(box, state.track_box.data(), sizeof box), 0);
    tracker_geometry_mounting mounting{};
    ASSERT_EQ(tracker_get_geometry_mounting(f.tracker, &mounting), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(mounting.angle, state.mounting.angle_degrees);
    float lenses[6] = {};
    ASSERT_EQ(tracker_get_lens_configuration(f.tracker, lenses), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(lenses[0], state.lens_configuration[0]);
    uint32_t hz = 0, first = 0, eye = 0, writable = 0;
    ASSERT_EQ(tracker_get_frequencies(f.tracker, &hz, &first), TRACKER_ERROR_NO_ERROR);
    // The first value handed back belongs to the second member of the state's pair.
    EXPECT_EQ(hz, state.frequency.second);
    ASSERT_EQ(tracker_get_enabled_eye(f.tracker, &eye), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(eye, state.enabled_eye);
    ASSERT_EQ(tracker_display_area_writable(f.tracker, &writable), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(writable, state.display_area_writable);
    float frequency = 0;
    ASSERT_EQ(tracker_get_output_frequency(f.tracker, &frequency), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(frequency, state.output_frequency);
    // The buffer that held the device name is used again; a successful call overwrites it with its
    // own text.
    ASSERT_EQ(tracker_get_illumination_mode(f.tracker, text), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(std::string(text), state.illumination_mode);
    ASSERT_EQ(tracker_get_face_type(f.tracker, text), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(std::string(text), state.face_type);
    char value[512] = {};
    // This value is looked up by a key's name, and the expected text is a literal because it is
    // not taken from the state snapshot.
    ASSERT_EQ(tracker_get_configuration_key(f.tracker, value, "tracker.name"), TRACKER_ERROR_NO_ERROR);
    EXPECT_STREQ(value, "Simulated tracker");
}

// Enumerations report one item per callback call. The test collects them through the user pointer
// and compares the totals with the options the simulator was started with.
TEST_P(TrackerOnSimulator, ListsStreamsColumnsModesAndExtensions) {
    start();
    std::vector<tracker_enumerated_stream_type> types;
    ASSERT_EQ(tracker_enumerate_stream_types(
                  f.tracker,
                  [](const tracker_stream_type_record* r, void* u) {
                      // The lambda captures nothing, so it converts to a plain function pointer.
                      // The vector travels as the untyped user pointer, and the cast here must
                      // name the type that is passed as the last argument below.
                      static_cast<std::vector<tracker_enumerated_stream_type>*>(u)->push_back(r->stream_type);
                  },
                  &types),
              TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(types.size(), options.state.stream_types.size());
    // The position matters too: presence has to be the second type reported.
    EXPECT_EQ(types.at(1), TRACKER_ENUMERATED_STREAM_PRESENCE);
    std::vector<uint32_t> columns;
    ASSERT_EQ(tracker_enumerate_stream_type_columns(
                  f.tracker, TRACKER_ENUMERATED_STREAM_GAZE,
                  [](const tracker_stream_column_record* r, void* u) {
                      static_cast<std::vector<uint32_t>*>(u)->push_back(r->column_id);
                  },
                  &columns),
              TRACKER_ERROR_NO_ERROR);
    // Column 23 is the one a gaze record delivers as the left eyeball centre, so the simulator has
    // to list it among the gaze columns.
    EXPECT_NE(std::find(columns.begin(), columns.end(), 23u), columns.end());
    std::vector<std::string> texts;
    const tracker_text_receiver receiver{
        [](const char* item, void* u) { static_cast<std::vector<std::string>*>(u)->push_back(item); }, &texts};
    // Both text enumerations append to the same vector through one receiver. With 2 illumination
    // modes and 3 face types, for example, the sum checked below would be 5.
    ASSERT_EQ(tracker_enumerate_illumination_modes(f.tracker, &receiver), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(tracker_enumerate_face_types(f.tracker, &receiver), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(texts.size(), options.state.illumination_modes.size() + options.state.face_types.size());
    std::vector<float> frequencies;
    const tracker_frequency_receiver frequency_receiver{
        [](float value, void* u) { static_cast<std::vector<float>*>(u)->push_back(value); }, &frequencies};
    ASSERT_EQ(tracker_enumerate_output_frequencies(f.tracker, &frequency_receiver), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(frequencies, options.state.output_frequencies);
    int pairs = 0;
    ASSERT_EQ(tracker_enumerate_frequencies(
                  f.tracker, [](uint32_t, uint32_t, void* u) { ++*static_cast<int*>(u); }, &pairs),
              TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(pairs, 4);
    int extensions = 0;
    ASSERT_EQ(tracker_enumerate_extensions(
                  f.tracker, [](const tracker_extension_record*, void* u) { ++*static_cast<int*>(u); }, &extensions),
              TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(extensions, 2);
    // Starts at a value that is neither 0 nor 1, so a getter that reports success without writing
    // would show.
    uint32_t low_blink = 9;
    ASSERT_EQ(tracker_set_lowblinkmode(f.tracker, 1), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(tracker_get_lowblinkmode(f.tracker, &low_blink), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(low_blink, 1u);
}

// Sends a series of changes, then checks them from two sides: in the simulator's state, and in the
// notifications the client received about them.
TEST_P(TrackerOnSimulator, ChangesAreAnsweredAndAnnounced) {
    start();
    // Three corner points of three coordinates each: (-100, 200, 0), (100, 200, 0) and (-100, 0,
    // 0), an area 200 wide and 200 high.
    const float area[9] = {-100, 200, 0, 100, 200, 0, -100, 0, 0};
    ASSERT_EQ(tracker_set_display_area(f.tracker, area), TRACKER_ERROR_NO_ERROR);
    float read[9] = {};
    ASSERT_EQ(tracker_get_display_area(f.tracker, read), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(std::memcmp(read, area, sizeof area), 0);
    ASSERT_EQ(tracker_set_device_name(f.tracker, "renamed"), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(tracker_set_enabled_eye(f.tracker, 1), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(tracker_set_frequencies(f.tracker, 120, 2), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(tracker_set_output_frequency(f.tracker, 90), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(tracker_set_illumination_mode(f.tracker, "Bright"), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(tracker_set_face_type(f.tracker, "Mannequin"), TRACKER_ERROR_NO_ERROR);
    const float lenses[6] = {-30, 1, 2, 30, 1, 2};
    ASSERT_EQ(tracker_set_lens_configuration(f.tracker, lenses), TRACKER_ERROR_NO_ERROR);
    // Resuming stands last on purpose of the wait below: its notification follows those of the
    // earlier changes on the same connection, so once it has come, the display area's has come as
    // well.
    for (auto* call : {&tracker_power_save_activate, &tracker_power_save_deactivate, &tracker_remote_wake_activate,
                       &tracker_remote_wake_deactivate, &tracker_pause_device, &tracker_resume_device}) {
        EXPECT_EQ(call(f.tracker), TRACKER_ERROR_NO_ERROR);
    }
    ASSERT_TRUE(f.poll_until([&] {
        // The predicate takes the fixture's mutex itself on each evaluation and gives it back
        // between polls, so it must not be held around poll_until().
        const std::lock_guard<std::mutex> lock(f.mutex);
        for (const auto& n : f.notifications) {
            if (n.type == TRACKER_NOTIFICATION_DEVICE_RESUMED) return true;
        }
        return false;
    }));
    const sim_tracker_state state = sim_tracker_get_state(sim);
    EXPECT_EQ(state.device_name, "renamed");
    EXPECT_EQ(state.enabled_eye, 1u);
    EXPECT_EQ(state.face_type, "Mannequin");
    EXPECT_EQ(state.lens_configuration[0], -30.0f);
    const std::lock_guard<std::mutex> lock(f.mutex);
    bool display_area_announced = false;
    for (const auto& n : f.notifications) {
        if (n.type == TRACKER_NOTIFICATION_DISPLAY_AREA) {
            // Assigned, not accumulated: if the area were announced more than once, the last
            // announcement would decide.
            display_area_announced = std::memcmp(n.value.display_area, area, sizeof area) == 0;
        }
    }
    EXPECT_TRUE(display_area_announced);
}

TEST_P(TrackerOnSimulator, EveryStreamReachesItsCallback) {
    start();
    // The subscriptions are complete before the first record is emitted, since the simulator
    // streams to subscribers and a record emitted earlier would be missing from the counts.
    for (auto* subscribe :
         {&tracker_gaze_subscribe, &tracker_presence_subscribe, &tracker_image_subscribe, &tracker_clean_ir_subscribe,
          &tracker_wearable_subscribe, &tracker_custom_stream_subscribe, &tracker_diagnostics_image_subscribe,
          &tracker_digital_syncport_subscribe, &tracker_image_collection_subscribe}) {
        ASSERT_EQ(subscribe(f.tracker), TRACKER_ERROR_NO_ERROR);
    }
    for (tracker_stream_type stream :
         {TRACKER_STREAM_GAZE, TRACKER_STREAM_PRESENCE, TRACKER_STREAM_IMAGE, TRACKER_STREAM_CLEAN_IR,
          TRACKER_STREAM_WEARABLE, TRACKER_STREAM_CUSTOM, TRACKER_STREAM_DIAGNOSTICS_IMAGE,
          TRACKER_STREAM_DIGITAL_SYNCPORT, TRACKER_STREAM_IMAGE_COLLECTION}) {
        // Three records on nine streams, 27 callbacks in total.
        sim_tracker_emit(sim, stream, 3);
    }
    // The counts are compared for equality, so a duplicated record keeps the predicate false and
    // fails the test just as a lost one does.
    ASSERT_TRUE(f.poll_until([&] {
        const std::lock_guard<std::mutex> lock(f.mutex);
        return f.gazes.size() == 3 && f.presences.size() == 3 && f.images.size() == 3 && f.clean_irs.size() == 3 &&
               f.wearables.size() == 3 && f.customs.size() == 3 && f.diagnostics_images.size() == 3 &&
               f.syncports.size() == 3 && f.collections.size() == 3;
    }));
    EXPECT_GT(f.gazes[2].timestamp_us, f.gazes[0].timestamp_us);
    // Pixels times bits per pixel, in bytes: 640 by 480 at 8 bits would be 307200. The width is
    // widened first so that the product is computed in 64 bits.
    EXPECT_EQ(f.images[0].data_size, uint64_t{f.images[0].width} * f.images[0].height * f.images[0].column_2 / 8);
    ASSERT_EQ(tracker_gaze_unsubscribe(f.tracker), TRACKER_ERROR_NO_ERROR);
    // No polling is needed here: the unsubscribe call returns after the tracker's answer, so the
    // simulator has already taken the stream off.
    EXPECT_FALSE(sim_tracker_subscribed(sim, TRACKER_STREAM_GAZE));
}

// Walks through one calibration in the order the tracker demands: start, add and remove points,
// compute, retrieve, stop. Starting twice or stopping twice gives a bad state, which shows that
// the simulator tracks whether a calibration is open.
TEST_P(TrackerOnSimulator, RunsACalibrationAndPassesBlocksThrough) {
    start();
    ASSERT_EQ(tracker_calibration_start(f.tracker), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(tracker_calibration_start(f.tracker), TRACKER_ERROR_BAD_STATE);
    for (float x : {0.1f, 0.9f}) ASSERT_EQ(tracker_calibration_add_point(f.tracker, x, 0.5f), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(tracker_calibration_add_point_3d(f.tracker, 0, 0, 600), TRACKER_ERROR_NO_ERROR);
    // Points are removed by their coordinates, so these must equal the ones added. Of (0.1, 0.5)
    // and (0.9, 0.5) the second remains.
    ASSERT_EQ(tracker_calibration_remove_point(f.tracker, 0.1f, 0.5f), TRACKER_ERROR_NO_ERROR);
    uint32_t status = 0;
    ASSERT_EQ(tracker_calibration_add_point_per_eye(f.tracker, 0.5f, 0.5f, 1, &status), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(tracker_calibration_remove_point_per_eye(f.tracker, 0.5f, 0.5f, 1), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(tracker_calibration_add_point(f.tracker, 0.5f, 0.1f), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(tracker_calibration_compute_and_apply(f.tracker), TRACKER_ERROR_NO_ERROR);
    bytes data;
    // Copies the block while the callback runs, so the test does not depend on the pointer
    // afterwards. It replaces the vector's former contents, which allows the receiver's function
    // to be used again for the diagnostics data below.
    const tracker_block_receiver keep{[](const void* d, uint64_t n, void* u) {
                                          const auto* p = static_cast<const uint8_t*>(d);
                                          static_cast<bytes*>(u)->assign(p, p + n);
                                      },
                                      &data};
    ASSERT_EQ(tracker_calibration_retrieve(f.tracker, &keep), TRACKER_ERROR_NO_ERROR);
    EXPECT_FALSE(data.empty());
    ASSERT_EQ(tracker_calibration_stop(f.tracker), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(tracker_calibration_stop(f.tracker), TRACKER_ERROR_BAD_STATE);
    // Applying a retrieved calibration works after the stop, outside an open calibration, and the
    // simulator must then hold the very same bytes.
    ASSERT_EQ(tracker_calibration_apply(f.tracker, data.data(), data.size()), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(sim_tracker_get_state(sim).calibration_data, data);
    ASSERT_TRUE(f.poll_until([&] {
        const std::lock_guard<std::mutex> lock(f.mutex);
        // At least two notifications are awaited, and the first in order has to be the one for the
        // start.
        return f.notifications.size() >= 2;
    }));
    EXPECT_EQ(f.notifications[0].type, TRACKER_NOTIFICATION_CALIBRATION_STARTED);

    bytes reply;
    const uint8_t command[] = {1, 2, 3};
    ASSERT_EQ(tracker_send_custom_command(
                  f.tracker, command, sizeof command,
                  [](const void* d, uint64_t n, void* u) {
                      const auto* p = static_cast<const uint8_t*>(d);
                      static_cast<bytes*>(u)->assign(p, p + n);
                  },
                  &reply),
              TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(tracker_diagnostics_get_data(f.tracker, 1, keep.fn, &data), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(data, bytes({'d', 'i', 'a', 'g'}));
    EXPECT_EQ(tracker_diagnostics_dump_images(f.tracker, 1, 2), TRACKER_ERROR_NO_ERROR);
}

TEST_P(TrackerOnSimulator, OpensTheAnnouncedRealmWithItsKey) {
    // The realm has to be announced before start(), because the client deals with it while it
    // connects.
    options.realm.announced = true;
    options.realm.closed_status = SIM_STATUS_NOT_SUPPORTED;
    start();
    // The test has not called tracker_open_realm() yet, so this one opening was made by the client
    // itself during creation.
    EXPECT_EQ(sim_tracker_realm_openings(sim), 1u);
    char name[64] = {};
    EXPECT_EQ(tracker_get_device_name(f.tracker, name), TRACKER_ERROR_NO_ERROR);
    // A key the tracker does not know: its answer is refused and the client disconnects.
    EXPECT_EQ(tracker_open_realm(f.tracker, 7, "wrong", 5), TRACKER_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(tracker_get_device_name(f.tracker, name), TRACKER_ERROR_CONNECTION_FAILED);
}

TEST_P(TrackerOnSimulator, ALyingSilentOrVanishingTrackerGivesItsCode) {
    start();
    // 1700 is the opcode of the device name request, the call this test uses to probe most of the
    // faults.
    faults([](sim_tracker_faults& x) { x.malformed_response.insert(1700); });
    char name[64] = {};
    EXPECT_EQ(tracker_get_device_name(f.tracker, name), TRACKER_ERROR_INTERNAL);
    // The malformed response is still set, as faults() builds on the current ones, yet the error
    // status decides the result.
    faults([](sim_tracker_faults& x) { x.error_status[1700] = SIM_STATUS_BAD_STATE; });
    EXPECT_EQ(tracker_get_device_name(f.tracker, name), TRACKER_ERROR_BAD_STATE);
    faults([](sim_tracker_faults& x) {
        x = {};
        x.split_seed = 7;
    });
    tracker_device_info info{};
    // Several requests in a row, so that more than one answer has to be put together under this
    // setting.
    for (int i = 0; i < 5; ++i) ASSERT_EQ(tracker_get_device_info(f.tracker, &info), TRACKER_ERROR_NO_ERROR);
    faults([](sim_tracker_faults& x) {
        x = {};
        x.silent = true;
    });
    // Emptied so that the count below speaks for the next call alone.
    f.log.clear();
    EXPECT_EQ(tracker_get_device_name(f.tracker, name), TRACKER_ERROR_FIRMWARE_NO_RESPONSE);
    EXPECT_GE(f.log.count_containing("TRACKER_ERROR_FIRMWARE_NO_RESPONSE"), 1u);
    faults([](sim_tracker_faults& x) {
        x = {};
        x.drop_on.insert(1700);
    });
    f.log.clear();
    EXPECT_EQ(tracker_get_device_name(f.tracker, name), TRACKER_ERROR_CONNECTION_FAILED);
    EXPECT_GE(f.log.count_containing("TRACKER_ERROR_CONNECTION_FAILED"), 1u);
    // The fault has to go before reconnecting, or the next device name request would lose the
    // connection again.
    faults([](sim_tracker_faults& x) { x = {}; });
    ASSERT_EQ(tracker_reconnect(f.tracker, &f), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(tracker_get_device_name(f.tracker, name), TRACKER_ERROR_NO_ERROR);
    sim_tracker_restart(sim);
    // Leaves time for the closing to reach the client, as the poll that follows is made once and
    // not repeated.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(tracker_process_data(f.tracker), TRACKER_ERROR_CONNECTION_FAILED);
    ASSERT_EQ(tracker_reconnect(f.tracker, &f), TRACKER_ERROR_NO_ERROR);
}

TEST_P(TrackerOnSimulator, MeasuresTheTrackersClock) {
    start();
    // The clock is served on a datagram port that another simulator may hold; then there is
    // nothing to measure and the test is skipped instead of failed.
    if (!sim_tracker_serves_timesync(sim)) GTEST_SKIP() << "the datagram port is another simulator's here";
    tracker_timesync_result result{};
    ASSERT_EQ(tracker_timesync(f.tracker, &result), TRACKER_ERROR_NO_ERROR);
    // Both times become signed before the subtraction, because the tracker's clock may be behind:
    // 1000 minus 5000 has to give -4000, not a huge unsigned number.
    const int64_t offset = static_cast<int64_t>(result.tracker_time_us) - static_cast<int64_t>(result.request_time_us);
    // The tolerance is 200000 microseconds, a fifth of a second, to cover the exchange itself and
    // a busy machine.
    EXPECT_NEAR(static_cast<double>(offset), static_cast<double>(options.clock_offset_us), 200000.0);
    sim_tracker_set_timesync_mode(sim, SIM_TIMESYNC_SHORT_REPLY);
    EXPECT_EQ(tracker_timesync(f.tracker, &result), TRACKER_ERROR_OPERATION_FAILED);
    // A failed measurement must not spoil the next one: the same client succeeds once proper
    // replies are back.
    sim_tracker_set_timesync_mode(sim, SIM_TIMESYNC_ANSWER);
    EXPECT_EQ(tracker_timesync(f.tracker, &result), TRACKER_ERROR_NO_ERROR);
}

// Runs the tests above for both carriers. The name function makes a failure readable, as in
// Carriers/TrackerOnSimulator.MeasuresTheTrackersClock/Tcp, where the default would be a bare
// index.
INSTANTIATE_TEST_SUITE_P(Carriers, TrackerOnSimulator, testing::Values(SIM_TRACKER_TCP, SIM_TRACKER_PIPE),
                         [](const testing::TestParamInfo<sim_tracker_transport>& carrier) {
                             return std::string(carrier.param == SIM_TRACKER_TCP ? "Tcp" : "Pipe");
                         });

} // namespace
