// Every other stream, property and query once against the simulated tracker.

#include <cstring>

#include "platmod_fixture.h"

namespace {

template <typename Record>
struct counter {
    std::vector<Record> records;
    static void on(const Record* record, void* user) { static_cast<counter*>(user)->records.push_back(*record); }
};

class Streams : public testing::Test {
protected:
    platmod_fixture f;
    void SetUp() override { ASSERT_EQ(f.start(), 0U); }
};

TEST_F(Streams, EveryTrackerStreamReachesItsSlot) {
    counter<platmod_wearable_t> wearable;
    counter<platmod_custom_data_t> custom;
    counter<platmod_image_collection_t> collection;
    counter<platmod_diagnostics_image_t> diagnostics;
    counter<zorva_clean_ir_image_t> clean_ir;
    ASSERT_EQ(platmod_compound_stream_wearable_subscribe(f.module, 0, &counter<platmod_wearable_t>::on, &wearable), 0U);
    ASSERT_EQ(platmod_stream_custom_subscribe(f.module, 0, 0, &counter<platmod_custom_data_t>::on, &custom), 0U);
    ASSERT_EQ(
        platmod_stream_image_collection_subscribe(f.module, 0, &counter<platmod_image_collection_t>::on, &collection),
        0U);
    ASSERT_EQ(platmod_stream_diagnostics_image_subscribe(f.module, 0, &counter<platmod_diagnostics_image_t>::on,
                                                         &diagnostics),
              0U);
    ASSERT_EQ(platmod_ztp_clean_ir_subscribe(f.module, &counter<zorva_clean_ir_image_t>::on, &clean_ir), 0);
    for (tracker_stream_type s : {TRACKER_STREAM_WEARABLE, TRACKER_STREAM_CUSTOM, TRACKER_STREAM_IMAGE_COLLECTION,
                                  TRACKER_STREAM_DIAGNOSTICS_IMAGE, TRACKER_STREAM_CLEAN_IR}) {
        sim_tracker_emit(f.tracker, s, 2);
    }
    ASSERT_TRUE(f.pump_until([&] {
        return wearable.records.size() >= 2 && custom.records.size() >= 2 && collection.records.size() >= 2 &&
               diagnostics.records.size() >= 2 && clean_ir.records.size() >= 2;
    }));
    EXPECT_GT(wearable.records[0].timestamp_us, 0);
    EXPECT_EQ(custom.records[0].custom_stream_id, 0U);
    EXPECT_EQ(diagnostics.records[0].region_count, 1);
    EXPECT_NE(diagnostics.records[0].data, nullptr);
    EXPECT_GT(clean_ir.records[0].image.width, 0U);

    EXPECT_EQ(platmod_stream_custom_unsubscribe(f.module, 0, 1), PLATMOD_ERROR_NOT_SUPPORTED);
    EXPECT_NE(f.module->slots[PLATMOD_SLOT_CUSTOM].callback, nullptr) << "a wrong id leaves the slot set";
    for (uint32_t result :
         {platmod_compound_stream_wearable_unsubscribe(f.module, 0), platmod_stream_custom_unsubscribe(f.module, 0, 0),
          platmod_stream_image_collection_unsubscribe(f.module, 0),
          platmod_stream_diagnostics_image_unsubscribe(f.module, 0)}) {
        EXPECT_EQ(result, 0U);
    }
    EXPECT_EQ(platmod_ztp_clean_ir_unsubscribe(f.module), 0);
    for (tracker_stream_type s : {TRACKER_STREAM_WEARABLE, TRACKER_STREAM_CUSTOM, TRACKER_STREAM_IMAGE_COLLECTION,
                                  TRACKER_STREAM_DIAGNOSTICS_IMAGE, TRACKER_STREAM_CLEAN_IR}) {
        EXPECT_FALSE(sim_tracker_subscribed(f.tracker, s)) << s;
    }
}

TEST_F(Streams, GeometryAndNameGoToTheTracker) {
    platmod_track_box_t box{};
    EXPECT_EQ(platmod_property_track_box_get(f.module, 0, &box), 0U);
    EXPECT_EQ(box.corners[7][2], 750.0F);
    float lenses[6] = {};
    EXPECT_EQ(platmod_property_lens_configuration_get(f.module, 0, lenses), 0U);
    EXPECT_EQ(lenses[0], -32.0F);
    const float moved[6] = {-30, 1, 2, 30, 1, 2};
    EXPECT_EQ(platmod_property_lens_configuration_set(f.module, 0, moved), 0U);
    EXPECT_EQ(sim_tracker_get_state(f.tracker).lens_configuration[4], 1.0F);
    const std::string name(63, 'n');
    EXPECT_EQ(platmod_property_device_name_set(f.module, 0, name.c_str()), 0U);
    char read[64];
    EXPECT_EQ(platmod_property_device_name_get(f.module, 0, read), 0U);
    EXPECT_EQ(name, read);
    platmod_display_area_t area{};
    EXPECT_EQ(platmod_property_display_area_get(f.module, 0, &area), 0U);
    area.top_left[0] = -250;
    EXPECT_EQ(platmod_property_display_area_set(f.module, 0, &area), 0U);
    EXPECT_EQ(sim_tracker_get_state(f.tracker).display_area[0], -250.0F);
    EXPECT_EQ(platmod_property_track_box_subscribe(f.module, 0, nullptr, nullptr), PLATMOD_ERROR_INVALID_PARAMETER);
}

TEST_F(Streams, PassThroughQueriesForwardEveryItem) {
    std::vector<std::string> names;
    EXPECT_EQ(platmod_ztp_enumerate_extensions(
                  f.module,
                  [](const zorva_extension_t* e, void* user) {
                      static_cast<std::vector<std::string>*>(user)->push_back(e->name);
                  },
                  &names),
              0);
    EXPECT_EQ(names, (std::vector<std::string>{"low blink", "eye tracking"}));
    std::vector<std::string> faces;
    EXPECT_EQ(
        platmod_ztp_enumerate_face_types(
            f.module, [](const char* t, void* user) { static_cast<std::vector<std::string>*>(user)->push_back(t); },
            &faces),
        0);
    EXPECT_EQ(faces, (std::vector<std::string>{"Human", "Mannequin"}));
    EXPECT_EQ(platmod_ztp_set_face_type(f.module, "Mannequin"), 0);
    char face[64];
    EXPECT_EQ(platmod_ztp_get_face_type(f.module, face), 0);
    EXPECT_STREQ(face, "Mannequin");
    std::string diagnostics;
    EXPECT_EQ(platmod_ztp_diagnostics_get_data(
                  f.module, 1,
                  [](const void* data, uint64_t size, void* user) {
                      static_cast<std::string*>(user)->assign(static_cast<const char*>(data), size);
                  },
                  &diagnostics),
              0);
    EXPECT_EQ(diagnostics, "diag");
    float box[24];
    EXPECT_EQ(platmod_ztp_get_track_box(f.module, box), 0);
    EXPECT_EQ(box[0], -150.0F);
    uint32_t supported = 9;
    EXPECT_EQ(platmod_ztp_capability_supported_combined_gaze_vr(f.module, &supported), 0);
    EXPECT_EQ(supported, 1U);
    EXPECT_EQ(platmod_ztp_capability_supported_face_type(f.module, &supported), 0);
    EXPECT_EQ(supported, 1U);
}

} // namespace
