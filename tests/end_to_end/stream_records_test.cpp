// The records that carry words only by position: what is copied, cut or renumbered on the way to the subscriber.

#include <zorva/zorva_internal.h>
#include <zorva/zorva_streams.h>
#include <zorva/zorva_wearable.h>

#include <cstring>
#include <utility>
#include <vector>

#include "service_fixture.h"

namespace {

TEST_F(external_device, FoveatedGazeKeepsAKnownStateAndItsPoint) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    received<zorva_wearable_foveated_gaze_t> got;
    ASSERT_EQ(zorva_wearable_foveated_gaze_subscribe(device, &received<zorva_wearable_foveated_gaze_t>::callback, &got),
              ZORVA_ERROR_NO_ERROR);
    for (const uint32_t state : {2u, 3u}) {
        clp_stream_record record{};
        record.wearable_foveated.timestamp_us = 100;
        for (uint32_t i = 0; i < 11; ++i) record.wearable_foveated.values[i] = 1000 + i;
        record.wearable_foveated.values[0] = state;
        const float point[3] = {0.5f, -0.25f, 2.0f};
        std::memcpy(&record.wearable_foveated.values[7], point, sizeof point);
        ASSERT_TRUE(service->push_stream(CLP_STREAM_ENUM_WEARABLE_FOVEATED, record));
    }
    EXPECT_EQ(process_until([&] { return got.records.size() >= 2; }), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(got.records.size(), 2u);
    EXPECT_EQ(got.records[0].tracking_state, 2u);
    EXPECT_EQ(got.records[1].tracking_state, 0u);
    EXPECT_EQ(got.records[0].value[0], 0.5f);
    EXPECT_EQ(got.records[0].value[1], -0.25f);
    EXPECT_EQ(got.records[0].value[2], 2.0f);
}

TEST_F(external_device, DiagnosticsImagesAreRenumberedAndCut) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    received<zorva_diagnostics_image_t> got;
    ASSERT_EQ(zorva_diagnostics_image_subscribe(device, &received<zorva_diagnostics_image_t>::callback, &got),
              ZORVA_ERROR_NO_ERROR);
    static const uint8_t pixels[] = {1, 2, 3};
    for (const uint32_t type : {1u, 3u, 4u}) {
        clp_stream_record record{};
        record.diagnostics_image = {200, 7, 8, 4, {}, type, {pixels, sizeof pixels}};
        record.diagnostics_image.regions[3][6] = 99;
        ASSERT_TRUE(service->push_stream(CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE, record));
    }
    EXPECT_EQ(process_until([&] { return got.records.size() >= 3; }), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(got.records.size(), 3u);
    EXPECT_EQ(got.records[0].image_type, 0u);
    EXPECT_EQ(got.records[1].image_type, 2u);
    EXPECT_EQ(got.records[2].image_type, 0u);
    EXPECT_EQ(got.records[0].tracker_timestamp_us, 200);
    EXPECT_EQ(got.records[0].region_count, 4);
    EXPECT_EQ(got.records[0].regions[3][6], 99u);
    EXPECT_EQ(got.records[0].size, sizeof pixels);
}

TEST_F(external_device, CollectionsAndFacesArriveWithTheirEntries) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    received<zorva_image_collection_t> got;
    ASSERT_EQ(zorva_image_collection_subscribe(device, &received<zorva_image_collection_t>::callback, &got),
              ZORVA_ERROR_NO_ERROR);
    received<zorva_multiple_faces_position_t> faces;
    ASSERT_EQ(
        zorva_multiple_faces_position_subscribe(device, &received<zorva_multiple_faces_position_t>::callback, &faces),
        ZORVA_ERROR_NO_ERROR);
    clp_packet package{};
    package.operation = CLP_OPERATION_ENUM_STREAM_PACKAGE;
    package.id = CLP_STREAM_ENUM_IMAGE_COLLECTION;
    package.record.stream.image_collection.image_count = 2;
    package.record.stream.image_collection.images[1][8] = 42;
    package.record.stream.image_collection.region_count = 1;
    ASSERT_TRUE(service->push(package));
    clp_stream_record many{};
    many.multiple_faces_position.count = 3;
    many.multiple_faces_position.positions[2][1] = 5.0f;
    ASSERT_TRUE(service->push_stream(CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION, many));
    EXPECT_EQ(process_until([&] { return !got.records.empty() && !faces.records.empty(); }), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(got.records.size(), 1u);
    EXPECT_EQ(got.records[0].image_count, 2);
    EXPECT_EQ(got.records[0].images[1][8], 42u);
    ASSERT_EQ(faces.records.size(), 1u);
    EXPECT_EQ(faces.records[0].count, 3);
    EXPECT_EQ(faces.records[0].position[2][1], 5.0f);
}

TEST_F(external_device, FaceIdStatesAndParametersReachTheirSubscribers) {
    clp_property_value state{};
    state.face_id_state = {4, 17};
    service->set_property(CLP_PROPERTY_ENUM_FACE_ID_STATE, state);
    clp_property_value parameters{};
    parameters.face_id_parameters = 0xBEEF;
    service->set_property(CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS, parameters);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    std::vector<zorva_face_id_state_t> states;
    std::vector<uint32_t> words;
    ASSERT_EQ(zorva_face_id_state_subscribe(
                  device,
                  [](const zorva_face_id_state_t* s, void* user) {
                      static_cast<std::vector<zorva_face_id_state_t>*>(user)->push_back(*s);
                  },
                  &states),
              ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(
        zorva_face_id_parameters_subscribe(
            device, [](const uint32_t* p, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(*p); },
            &words),
        ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_device_process_callbacks(device), ZORVA_ERROR_NO_ERROR);
    // Subscribers of face id states see the states renumbered from 0; a read renumbers them from 1.
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0].state, 3u);
    EXPECT_EQ(states[0].value, 17u);
    EXPECT_EQ(words, std::vector<uint32_t>{0xBEEF});
    zorva_face_id_state_t read{};
    ASSERT_EQ(zorva_get_face_id_state(device, &read), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(read.state, 3u);
}

} // namespace

namespace {

// A limited-image subscriber that keeps the bytes too: they live only as long as the callback.
struct limited_images {
    std::vector<zorva_wearable_limited_image_t> records;
    std::vector<std::vector<uint8_t>> first, second;
    static void callback(const zorva_wearable_limited_image_t* image, void* user) {
        auto* self = static_cast<limited_images*>(user);
        self->records.push_back(*image);
        const auto bytes = [](const zorva_wearable_limited_image_frame_t& frame) {
            const auto* data = static_cast<const uint8_t*>(frame.data);
            return std::vector<uint8_t>(data, data + frame.size);
        };
        self->first.push_back(bytes(image->first_image));
        self->second.push_back(bytes(image->second_image));
    }
};

template <std::size_t N>
void expect_floats(const float (&got)[N], const float (&want)[N], const char* what) {
    for (std::size_t i = 0; i < N; ++i) EXPECT_EQ(got[i], want[i]) << what << "[" << i << "]";
}

// What the consumer and the advanced records have in common: each eye's guides and openness, the combined gaze,
// the convergence distance and the two advice flags.
template <typename Record>
void expect_wearable(const Record& got, const Record& want) {
    EXPECT_EQ(got.timestamp_us, want.timestamp_us);
    for (const auto& [from, to] : {std::pair{&got.left, &want.left}, std::pair{&got.right, &want.right}}) {
        EXPECT_EQ(from->pupil_position_validity, to->pupil_position_validity);
        expect_floats(from->pupil_position, to->pupil_position, "pupil position");
        EXPECT_EQ(from->position_guide_validity, to->position_guide_validity);
        expect_floats(from->position_guide, to->position_guide, "position guide");
        EXPECT_EQ(from->eye_openness_validity, to->eye_openness_validity);
        EXPECT_EQ(from->eye_closed, to->eye_closed);
    }
    EXPECT_EQ(got.combined_origin_validity, want.combined_origin_validity);
    expect_floats(got.combined_origin, want.combined_origin, "combined origin");
    EXPECT_EQ(got.combined_direction_validity, want.combined_direction_validity);
    expect_floats(got.combined_direction, want.combined_direction, "combined direction");
    EXPECT_EQ(got.convergence_distance_validity, want.convergence_distance_validity);
    EXPECT_EQ(got.convergence_distance, want.convergence_distance);
    EXPECT_EQ(got.improve_user_position, want.improve_user_position);
    EXPECT_EQ(got.increase_eye_relief, want.increase_eye_relief);
}

} // namespace

// Every field of the low-frequency head, limited-image, position-guide and native wearable records reaches the
// application, each timestamp moved onto the library's clock by one and the same offset.
TEST_F(external_device, LowFrequencyGuideAndNativeWearableRecordsArriveFieldByField) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    received<zorva_low_frequency_head_position_t> positions;
    received<zorva_low_frequency_head_rotation_t> rotations;
    limited_images images;
    received<zorva_user_position_guide_t> guides;
    received<zorva_wearable_consumer_data_t> consumers;
    received<zorva_wearable_advanced_data_t> advanced;
    ASSERT_EQ(zorva_low_frequency_head_position_subscribe(
                  device, &received<zorva_low_frequency_head_position_t>::callback, &positions),
              ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_low_frequency_head_rotation_subscribe(
                  device, &received<zorva_low_frequency_head_rotation_t>::callback, &rotations),
              ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_wearable_limited_image_subscribe(device, &limited_images::callback, &images), ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(zorva_user_position_guide_subscribe(device, &received<zorva_user_position_guide_t>::callback, &guides),
              ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(
        zorva_wearable_consumer_data_subscribe(device, &received<zorva_wearable_consumer_data_t>::callback, &consumers),
        ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(
        zorva_wearable_advanced_data_subscribe(device, &received<zorva_wearable_advanced_data_t>::callback, &advanced),
        ZORVA_ERROR_NO_ERROR);

    clp_stream_record position{};
    position.low_frequency_head_position = {1000, 1, {10.5f, -20.25f, 600}};
    ASSERT_TRUE(service->push_stream(CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_POSITION, position));
    clp_stream_record rotation{};
    rotation.low_frequency_head_rotation = {2000, 0, {0.125f, -0.5f, 1.75f}};
    ASSERT_TRUE(service->push_stream(CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_ROTATION, rotation));
    static const uint8_t left_pixels[] = {1, 2, 3};
    static const uint8_t right_pixels[] = {9, 8, 7, 6, 5};
    clp_stream_record limited{};
    limited.wearable_limited_image = {
        3000, 0xA1, {{{0xB1, 0xB2}, {left_pixels, sizeof left_pixels}}, {{0xC1, 0xC2}, {right_pixels, 5}}}};
    ASSERT_TRUE(service->push_stream(CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE, limited));
    clp_compound_stream_record guide{};
    guide.user_position_guide_xyz = {4000, 0, {0.1f, 0.2f, 0.3f}, 1, {0.4f, 0.5f, 0.6f}};
    ASSERT_TRUE(service->push_compound(CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ, guide));
    clp_compound_stream_record consumer{};
    consumer.wearable_consumer = {5000,
                                  {1, {0.11f, 0.12f}, 0, {0.13f, 0.14f}, 1, 1},
                                  {0, {0.21f, 0.22f}, 1, {0.23f, 0.24f}, 0, 0},
                                  1,
                                  {1, 2, 3},
                                  0,
                                  {4, 5, 6},
                                  1,
                                  640,
                                  0,
                                  1};
    ASSERT_TRUE(service->push_compound(CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER, consumer));
    clp_compound_stream_record advance{};
    advance.wearable_advanced = {6000,
                                 {1, {1, 2, 3}, 0, {4, 5, 6}, 1, 3.5f, 0, {0.31f, 0.32f}, 1, {0.33f, 0.34f}, 1, 0},
                                 {0, {7, 8, 9}, 1, {10, 11, 12}, 0, 4.5f, 1, {0.41f, 0.42f}, 0, {0.43f, 0.44f}, 0, 1},
                                 0,
                                 {13, 14, 15},
                                 1,
                                 {16, 17, 18},
                                 0,
                                 720,
                                 1,
                                 0};
    ASSERT_TRUE(service->push_compound(CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED, advance));

    EXPECT_EQ(process_until([&] {
                  return !positions.records.empty() && !rotations.records.empty() && !images.records.empty() &&
                         !guides.records.empty() && !consumers.records.empty() && !advanced.records.empty();
              }),
              ZORVA_ERROR_NO_ERROR);
    ASSERT_EQ(positions.records.size(), 1u);
    ASSERT_EQ(rotations.records.size(), 1u);
    ASSERT_EQ(images.records.size(), 1u);
    ASSERT_EQ(guides.records.size(), 1u);
    ASSERT_EQ(consumers.records.size(), 1u);
    ASSERT_EQ(advanced.records.size(), 1u);

    const int64_t offset = positions.records[0].timestamp_us - 1000;
    EXPECT_NEAR(static_cast<double>(offset), static_cast<double>(tracker_lag_us),
                static_cast<double>(offset_tolerance_us));
    const zorva_low_frequency_head_position_t& p = positions.records[0];
    EXPECT_EQ(p.validity, 1u);
    expect_floats(p.position, {10.5f, -20.25f, 600}, "position");
    const zorva_low_frequency_head_rotation_t& r = rotations.records[0];
    EXPECT_EQ(r.timestamp_us, 2000 + offset);
    EXPECT_EQ(r.validity, 0u);
    expect_floats(r.rotation, {0.125f, -0.5f, 1.75f}, "rotation");

    const zorva_wearable_limited_image_t& l = images.records[0];
    EXPECT_EQ(l.timestamp_us, 3000 + offset);
    EXPECT_EQ(l.word, 0xA1u);
    EXPECT_EQ(l.first_image.first_word, 0xB1u);
    EXPECT_EQ(l.first_image.second_word, 0xB2u);
    EXPECT_EQ(l.second_image.first_word, 0xC1u);
    EXPECT_EQ(l.second_image.second_word, 0xC2u);
    EXPECT_EQ(images.first[0], std::vector<uint8_t>(std::begin(left_pixels), std::end(left_pixels)));
    EXPECT_EQ(images.second[0], std::vector<uint8_t>(std::begin(right_pixels), std::end(right_pixels)));

    const zorva_user_position_guide_t& g = guides.records[0];
    EXPECT_EQ(g.timestamp_us, 4000 + offset);
    EXPECT_EQ(g.left_validity, 0u);
    expect_floats(g.left, {0.1f, 0.2f, 0.3f}, "guide left");
    EXPECT_EQ(g.right_validity, 1u);
    expect_floats(g.right, {0.4f, 0.5f, 0.6f}, "guide right");

    // The application's records as they must arrive: the wire's fields in the same order, flags widened.
    const zorva_wearable_consumer_data_t consumer_wanted{5000 + offset,
                                                         {1, {0.11f, 0.12f}, 0, {0.13f, 0.14f}, 1, 1},
                                                         {0, {0.21f, 0.22f}, 1, {0.23f, 0.24f}, 0, 0},
                                                         1,
                                                         {1, 2, 3},
                                                         0,
                                                         {4, 5, 6},
                                                         1,
                                                         640,
                                                         0,
                                                         1};
    expect_wearable(consumers.records[0], consumer_wanted);
    const zorva_wearable_advanced_data_t advanced_wanted{
        6000,
        6000 + offset,
        {1, {1, 2, 3}, 0, {4, 5, 6}, 1, 3.5f, 0, {0.31f, 0.32f}, 1, {0.33f, 0.34f}, 1, 0},
        {0, {7, 8, 9}, 1, {10, 11, 12}, 0, 4.5f, 1, {0.41f, 0.42f}, 0, {0.43f, 0.44f}, 0, 1},
        0,
        {13, 14, 15},
        1,
        {16, 17, 18},
        0,
        720,
        1,
        0};
    const zorva_wearable_advanced_data_t& a = advanced.records[0];
    expect_wearable(a, advanced_wanted);
    EXPECT_EQ(a.tracker_timestamp_us, 6000);
    for (const auto& [got, want] :
         {std::pair{&a.left, &advanced_wanted.left}, std::pair{&a.right, &advanced_wanted.right}}) {
        EXPECT_EQ(got->origin_validity, want->origin_validity);
        expect_floats(got->origin, want->origin, "origin");
        EXPECT_EQ(got->direction_validity, want->direction_validity);
        expect_floats(got->direction, want->direction, "direction");
        EXPECT_EQ(got->pupil_diameter_validity, want->pupil_diameter_validity);
        EXPECT_EQ(got->pupil_diameter, want->pupil_diameter);
    }
}
