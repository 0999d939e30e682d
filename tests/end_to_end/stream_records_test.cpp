// The records that carry words only by position: what is copied, cut or renumbered on the way to the subscriber.

#include <zorva/zorva_internal.h>
#include <zorva/zorva_streams.h>
#include <zorva/zorva_wearable.h>

#include <cstring>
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
