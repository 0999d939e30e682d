// Start, pump and the gaze streams against the simulated tracker: the road every sample takes.

#include <algorithm>
#include <cmath>

#include "platmod_fixture.h"

namespace {

// Looks only at the first `count` entries, so whatever lies behind them in the array does not
// matter and an empty list contains nothing.
bool lists(const platmod_id_list_t& list, uint32_t id) {
    return std::find(list.ids, list.ids + list.count, id) != list.ids + list.count;
}

class MainRoad : public testing::TestWithParam<sim_tracker_transport> {};

// Runs once for each carrier. Start and description come first, then a short warm-up and a counted
// burst on the same subscription.
TEST_P(MainRoad, StartsDescribesAndDeliversGazeWithoutAllocating) {
    platmod_fixture f(GetParam());
    ASSERT_EQ(f.start(), 0U);
    ASSERT_EQ(f.descriptions.size(), 1U);
    const platmod_device_description_t& d = f.descriptions[0];
    EXPECT_STREQ(d.device_id, "device-0");
    EXPECT_STREQ(d.identity_1, "ZS-SIM tracker");
    EXPECT_STREQ(d.generation, "ZS5");
    EXPECT_TRUE(lists(d.streams, PLATMOD_STREAM_GAZE_POINT));
    EXPECT_TRUE(lists(d.streams, PLATMOD_STREAM_HEAD_POSE)) << "the endpoint offers head pose";
    EXPECT_TRUE(platmod_head_pose_available(f.module));
    EXPECT_EQ(legacy_api_stream_supported(f.module, 10), 1U) << "head pose";
    EXPECT_EQ(legacy_api_stream_supported(f.module, 9), 1U) << "the tracker's own syncport stream";
    EXPECT_EQ(d.geometry_valid, 1U);
    EXPECT_EQ(d.compound_stream_count, 1);

    recorder<platmod_gaze_point_t> got;
    ASSERT_EQ(platmod_stream_gaze_point_subscribe(f.module, 0, &recorder<platmod_gaze_point_t>::on, &got), 0U);
    // The simulated tracker streams only what was asked for, so the samples may be emitted only
    // once the subscription has reached it.
    ASSERT_TRUE(sim_tracker_wait_requests(f.tracker, ZTP_OPCODE_SUBSCRIBE, 1, 3000));
    // Warm up so that the connection's buffers exist, then count allocations over a burst.
    sim_tracker_emit(f.tracker, TRACKER_STREAM_GAZE, 5);
    ASSERT_TRUE(f.pump_until([&] { return got.records.size() >= 5; }));
    // Taken after the five warm-up samples have been delivered. The burst adds 100 to them, hence
    // the 105 awaited below.
    const uint64_t before = f.allocator.requests();
    sim_tracker_emit(f.tracker, TRACKER_STREAM_GAZE, 100);
    ASSERT_TRUE(f.pump_until([&] { return got.records.size() >= 105; }));
    EXPECT_EQ(f.allocator.requests(), before) << "a gaze sample allocates nothing";
    for (const platmod_gaze_point_t& r : got.records) {
        EXPECT_TRUE(std::isfinite(r.x) && std::isfinite(r.y));
        EXPECT_GT(r.timestamp_us, 0);
    }
    // The records are in the order of delivery, so this also shows that no sample overtook
    // another. Equal time stamps pass; only a step backwards fails.
    EXPECT_TRUE(std::is_sorted(got.records.begin(), got.records.end(),
                               [](const auto& a, const auto& b) { return a.timestamp_us < b.timestamp_us; }));
}

TEST_P(MainRoad, StartsWithoutTheServicesEndpoint) {
    platmod_fixture f(GetParam());
    f.with_services = false;
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(f.start(), 0U);
    const auto took = std::chrono::steady_clock::now() - begun;
    // The bound counts a pause for each try, 3 times 50 ms; pauses only between the tries would
    // add up to 100 ms.
    EXPECT_GE(took, std::chrono::milliseconds(150)) << "three tries, 50 ms apart";
    EXPECT_EQ(f.module->services_connected, 0);
    ASSERT_EQ(f.descriptions.size(), 1U);
    EXPECT_FALSE(lists(f.descriptions[0].streams, PLATMOD_STREAM_HEAD_POSE));
    EXPECT_FALSE(platmod_head_pose_available(f.module));
    EXPECT_EQ(legacy_api_stream_supported(f.module, 10), 0U);
    // The missing endpoint decides the answer, even though the callback passed here is null.
    EXPECT_EQ(platmod_stream_head_pose_subscribe(f.module, 0, nullptr, nullptr), PLATMOD_ERROR_NOT_SUPPORTED);
}

TEST(MainRoadFailures, UnreachableTrackerFailsTheStartAndStopFreesNothingTwice) {
    // The start has to fail here, so the parts are built by hand. The allocator and the recorder
    // are declared first because the API object uses both until it is destroyed.
    counting_allocator allocator;
    log_recorder log;
    const custom_alloc triple = allocator.triple();
    const custom_log sink = log.callback();
    zorva_api_t* api = nullptr;
    ASSERT_EQ(api_create(&api, &triple, &sink), ZORVA_ERROR_NO_ERROR);
    // Taken through the API's allocator, so the block counts among the live ones until it is freed
    // below.
    void* memory = api_alloc(api, platmod_device_block_bytes);
    const std::string url = "zorva-ztp://" + unique_name("platmod-absent");
    const platmod_create_params_t params{api, triple, url.c_str(), "d", memory, platmod_device_block_bytes};
    platmod_t* module = nullptr;
    ASSERT_EQ(platmod_create(&module, &params), 0U);
    bool described = false;
    const platmod_device_change_t change{
        [](platmod_t*, uint64_t, const platmod_device_description_t*, void* user) { *static_cast<bool*>(user) = true; },
        &described};
    const platmod_host_callbacks_t host{[](uint32_t, const char*, void*) {}, nullptr, nullptr};
    // Nothing listens under the unique name, so the connection fails and the change callback,
    // which would set `described`, must not run.
    EXPECT_EQ(platmod_start(module, &change, &host), PLATMOD_ERROR_CONNECTION_FAILED);
    EXPECT_FALSE(described);
    EXPECT_EQ(module->tracker, nullptr);
    // Exactly one line, so the failure is not reported a second time under the name of
    // `platmod_start`.
    EXPECT_EQ(log.count_containing("\"PLATMOD_ERROR_CONNECTION_FAILED\" (00000007) in function \"platmod_start\""), 1U);
    // The order matters: the module lies inside `memory`, so it is stopped and destroyed before
    // the block is freed, and the API object goes last because it does the freeing.
    EXPECT_EQ(platmod_stop(module), 0U);
    EXPECT_EQ(platmod_destroy(module), 0U);
    api_free(api, memory);
    EXPECT_EQ(allocator.live_blocks(), 1) << "only the API object remains";
    api_destroy(api);
}

TEST(MainRoadFailures, FailedFirstRestartLeavesNoTrackerToDestroyTwice) {
    platmod_fixture f;
    f.with_services = false;
    // Simulators and module are started separately so that the fault can be set in between. The
    // tracker is then reachable, and the start fails later, at the display area request.
    ASSERT_TRUE(f.start_simulators());
    sim_tracker_faults faults;
    faults.error_status[ZTP_OPCODE_GET_DISPLAY_AREA] = SIM_STATUS_INTERNAL;
    sim_tracker_set_faults(f.tracker, faults);
    EXPECT_NE(f.start_module(), 0U);
    EXPECT_TRUE(f.descriptions.empty());
    EXPECT_EQ(f.module->tracker, nullptr) << "the client destroyed itself when its connect callback failed";
    // The fixture's stop releases the rest, and nothing twice.
}

TEST(MainRoadFailures, MoreStreamTypesThanTheListHoldsFailTheRestart) {
    platmod_fixture f;
    f.with_services = false;
    // All 21 entries are the same type, so repeats take up room in the list like any other entry.
    f.tracker_options.state.stream_types.assign(21, TRACKER_STREAM_GAZE);
    EXPECT_EQ(f.start(), PLATMOD_ERROR_INTERNAL);
    EXPECT_TRUE(f.descriptions.empty());
    EXPECT_EQ(f.module->tracker, nullptr);
}

TEST(MainRoadProtocol, OlderProtocolLeavesTheStatusUnknown) {
    platmod_fixture f;
    // Set before the start, because the protocol version shapes the description that the start
    // produces.
    f.tracker_options.protocol_version = 0x10003;
    ASSERT_EQ(f.start(), 0U);
    ASSERT_EQ(f.descriptions.size(), 1U);
    const platmod_device_description_t& d = f.descriptions[0];
    for (uint32_t id :
         {PLATMOD_PROPERTY_DEVICE_PAUSED, PLATMOD_PROPERTY_CALIBRATION_ACTIVE, PLATMOD_PROPERTY_CALIBRATION_ID,
          PLATMOD_PROPERTY_REMOTE_WAKE_ACTIVE, PLATMOD_PROPERTY_POWER_SAVE_ACTIVE, PLATMOD_PROPERTY_EXCLUSIVE_MODE}) {
        EXPECT_FALSE(lists(d.readable_properties, id)) << id;
    }
    // Being subscribable does not depend on being readable: this property is missing from the
    // readable list above and is still offered for subscription.
    EXPECT_TRUE(lists(d.subscribable_properties, PLATMOD_PROPERTY_CALIBRATION_ACTIVE));
    uint32_t value = 0;
    // The getter must agree with the description: what is not listed as readable is refused when
    // it is read.
    EXPECT_EQ(platmod_property_device_paused_get(f.module, 0, &value), PLATMOD_ERROR_NOT_SUPPORTED);
    float lenses[6];
    EXPECT_EQ(platmod_property_lens_configuration_get(f.module, 0, lenses), PLATMOD_ERROR_NOT_SUPPORTED);
    EXPECT_EQ(platmod_property_enabled_eye_get(f.module, 0, &value), PLATMOD_ERROR_NOT_SUPPORTED)
        << "capabilities need a newer protocol";
}

TEST(MainRoadFailures, NullHostLogFunctionIsRefusedBeforeAnything) {
    // A byte array has no alignment of its own beyond 1, and the instance is placed at its start,
    // hence the alignas. Static storage keeps the large block off the stack.
    alignas(8) static uint8_t memory[platmod_device_block_bytes];
    platmod_t* module = nullptr;
    const platmod_create_params_t params{nullptr, {}, "zorva-ztp://x", "d", memory, sizeof memory};
    ASSERT_EQ(platmod_create(&module, &params), 0U);
    const platmod_host_callbacks_t host{nullptr, nullptr, nullptr};
    EXPECT_EQ(platmod_start(module, nullptr, &host), PLATMOD_ERROR_INVALID_PARAMETER);
    // The create zeroed the instance, so a null here shows that the refused start had not yet set
    // anything up. The stop must cope with such an instance too.
    EXPECT_EQ(module->sif, nullptr);
    EXPECT_EQ(platmod_stop(module), 0U);
}

// The build settings and the generation decide what the description offers beyond what the tracker says.
struct description_case {
    const char* model;
    const char* generation;
    // This and the two names above are given to the simulator; the fields below are what the
    // description must then offer.
    uint32_t tracker_says_writable;
    bool area_writable;
    bool lens_and_3d; // the lens configuration and the 3D calibration set
    bool calibration_2d;
};

TEST(Description, ModelAndGenerationDecideWhatIsOffered) {
    // The model can overrule the tracker both ways: ZS-AW is writable although the tracker says 0,
    // ZS-F1 and ZS-F2 are not although it says 1, and ZS-SIM follows the tracker. The generation
    // picks the calibration: ZS5 gets the 2D set, VR5 the lens configuration and the 3D set, ZS0
    // neither.
    const description_case cases[] = {
        {"ZS-SIM tracker", "ZS5", 1, true, false, true},  {"ZS-SIM tracker", "ZS5", 0, false, false, true},
        {"ZS-AW tracker", "ZS5", 0, true, false, true},   {"ZS-F1 tracker", "ZS5", 1, false, false, true},
        {"ZS-F2 tracker", "ZS5", 1, false, false, true},  {"ZS-SIM tracker", "VR5", 1, true, true, false},
        {"ZS-SIM tracker", "ZS0", 1, true, false, false},
    };
    for (const description_case& c : cases) {
        // A new fixture for each case, because the model and the generation are read when the
        // simulator and the module start.
        platmod_fixture f;
        f.tracker_options.state.model = c.model;
        f.tracker_options.state.generation = c.generation;
        f.tracker_options.state.display_area_writable = c.tracker_says_writable;
        ASSERT_EQ(f.start(), 0U) << c.model;
        ASSERT_EQ(f.descriptions.size(), 1U);
        const platmod_device_description_t& d = f.descriptions[0];
        const std::string at = std::string(c.model) + " " + c.generation;
        EXPECT_EQ(lists(d.writable_properties, PLATMOD_PROPERTY_DISPLAY_AREA), c.area_writable) << at;
        EXPECT_EQ(lists(d.readable_properties, PLATMOD_PROPERTY_LENS_CONFIGURATION), c.lens_and_3d) << at;
        EXPECT_EQ(lists(d.commands, PLATMOD_COMMAND_CALIBRATION_COLLECT_DATA_3D), c.lens_and_3d) << at;
        EXPECT_EQ(lists(d.commands, PLATMOD_COMMAND_CALIBRATION_COLLECT_DATA_2D), c.calibration_2d) << at;
        // The start command is shared by both calibration sets, so either one brings it in; for
        // ZS0 both are false and it must be absent.
        EXPECT_EQ(lists(d.commands, PLATMOD_COMMAND_CALIBRATION_START), c.lens_and_3d || c.calibration_2d) << at;
        EXPECT_TRUE(lists(d.commands, PLATMOD_COMMAND_CUSTOM_COMMAND)) << at;
        EXPECT_TRUE(lists(d.commands, PLATMOD_COMMAND_TIMESTAMP)) << at;
    }
}

// Only the `MainRoad` tests are repeated for each carrier; the other suites in this file run once,
// on the fixture's default.
INSTANTIATE_TEST_SUITE_P(Carriers, MainRoad, PLATMOD_CARRIERS);

} // namespace
