/*
 * Checks how a module's device description becomes the lists, texts and geometry that clients see.
 * A test edits the package held by state_fixture, passes it to device_state_update, then reads the
 * state directly or through a connect response. On the way ids are renumbered, entries are dropped
 * or added, and sizes are cut to what the target can hold. State carries over between updates
 * within one test, but GoogleTest builds a new fixture for each test.
 */
#include "corlane_ipc_service/device_state.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <vector>

#include "corlane_protocol/clp_enums.h"

namespace {

// Restarts the count, so a later call replaces the earlier ids. The caller must keep the number of
// ids within the array's capacity.
void set_ids(platmod_id_list_t& list, std::initializer_list<uint32_t> ids) {
    list.count = 0;
    for (uint32_t id : ids) {
        list.ids[list.count++] = id;
    }
}

template <int32_t N>
std::vector<uint32_t> ids_of(const device_state_list<N>& list) {
    // Two pointers cannot form a list of uint32_t, so the braces pick the iterator-range
    // constructor and copy count elements.
    return {list.ids, list.ids + list.count};
}

struct state_fixture : ::testing::Test {
    alignas(8) uint8_t storage[sif_context_size(1, 0, 0)] = {};
    sif_context* sif = nullptr;
    std::unique_ptr<clis_device_state_t> state = std::make_unique<clis_device_state_t>();
    std::unique_ptr<device_change_package_t> package = std::make_unique<device_change_package_t>();

    void SetUp() override {
        // The state is created on this context, so the context comes first here and is destroyed
        // last in TearDown.
        sif = sif_context_create(1, 0, 0, storage, sizeof storage);
        ASSERT_NE(sif, nullptr);
        ASSERT_TRUE(device_state_create(sif, state.get()));
        *package = {};
        package->handle = 0;
        package->description.lists_valid = 1;
        package->description.identity_valid = 1;
    }
    void TearDown() override {
        device_state_destroy(state.get());
        sif_context_destroy(sif);
    }
    platmod_device_description_t& description() { return package->description; }
};

TEST_F(state_fixture, maps_the_module_lists_into_protocol_ids_and_adds_what_the_service_serves) {
    set_ids(description().commands, {0, 1, 2, 3, 4, 5, 6, 9, 10, 11, 12});
    set_ids(description().streams, {0, 4, 5, 6, 7, 8, 26});
    set_ids(description().readable_properties, {9, 0, 15});
    set_ids(description().writable_properties, {9});
    set_ids(description().subscribable_properties, {0});
    set_ids(description().enumerable_properties, {9});
    // The group with id 0 comes out as the wearable one: its module streams 9 to 13 become 12 to
    // 16, and its sixth stream, 8, is left out. The group with id 4 yields nothing, so one group
    // remains.
    description().compound_stream_count = 2;
    description().compound_streams[0] = {0, {9, 10, 11, 12, 13, 8}, 6};
    description().compound_streams[1] = {4, {4}, 1};
    device_state_update(state.get(), package.get());

    // Eleven module ids give nineteen commands, so at least eight of these are added by the
    // service.
    EXPECT_EQ(ids_of(state->commands),
              (std::vector<uint32_t>{1, 17, 18, 15, 9, 10, 11, 13, 16, 2, 22, 3, 4, 5, 6, 7, 8, 23, 24}));
    EXPECT_EQ(ids_of(state->streams), (std::vector<uint32_t>{1, 3, 4, 5, 6}));
    EXPECT_EQ(ids_of(state->gettable_properties), (std::vector<uint32_t>{9, 1, 17}));
    EXPECT_EQ(ids_of(state->settable_properties), (std::vector<uint32_t>{9}));
    EXPECT_EQ(ids_of(state->enumerable_properties), (std::vector<uint32_t>{9}));
    // This list is indexed by property number instead of being packed: slot n holds n if the
    // property notifies, otherwise 0. The count of 20 is therefore the number of slots, not of
    // notifying properties.
    ASSERT_EQ(state->notification_properties.count, 20);
    for (uint32_t property = 0; property < 20; ++property) {
        const bool notifies = property == 1 || property == 11 || property == 17;
        EXPECT_EQ(state->notification_properties.ids[property], notifies ? property : 0U) << property;
    }
    ASSERT_EQ(state->compound_stream_count, 1);
    EXPECT_EQ(state->compound_streams[0].id, static_cast<uint32_t>(CLP_COMPOUND_STREAM_ENUM_WEARABLE));
    EXPECT_EQ(std::vector<uint32_t>(state->compound_streams[0].streams, state->compound_streams[0].streams + 5),
              (std::vector<uint32_t>{12, 13, 14, 15, 16}));
    EXPECT_EQ(state->compound_streams[0].stream_count, 5);
    EXPECT_TRUE(device_state_property_gettable(state.get(), CLP_PROPERTY_ENUM_FIELD_OF_USE));
    EXPECT_FALSE(device_state_property_settable(state.get(), CLP_PROPERTY_ENUM_FIELD_OF_USE));
}

TEST_F(state_fixture, a_description_without_valid_lists_offers_only_connect_and_keeps_the_rest) {
    set_ids(description().streams, {4});
    device_state_update(state.get(), package.get());
    // With the flag off, the new stream id 5 is ignored and the 3 made from the earlier 4 stays,
    // while the commands shrink to the single id 1.
    description().lists_valid = 0;
    set_ids(description().streams, {5});
    device_state_update(state.get(), package.get());
    EXPECT_EQ(ids_of(state->commands), std::vector<uint32_t>{1});
    EXPECT_EQ(ids_of(state->streams), std::vector<uint32_t>{3});
    description().lists_valid = 1;
    set_ids(description().streams, {4, 5});
    device_state_update(state.get(), package.get());
    // Streams 4 and 5 do not switch on presence notifications; the connect response test, which
    // lists 4 and 8, shows that stream 8 does.
    EXPECT_EQ(state->notification_properties.ids[CLP_PROPERTY_ENUM_USER_PRESENCE], 0U);
}

TEST_F(state_fixture, overfull_lists_and_unterminated_texts_stay_inside_their_fields) {
    platmod_id_list_t& readable = description().readable_properties;
    // One id repeated up to the module's limit: duplicates are not merged, so they fill the
    // gettable list until it stops at its 20 places.
    readable.count = platmod_id_list_max;
    for (int32_t at = 0; at < readable.count; ++at) {
        readable.ids[at] = 0;
    }
    std::memset(description().identity_1, 'a', sizeof description().identity_1);
    std::memset(description().identity_4, 'b', sizeof description().identity_4);
    // The entries were zeroed in SetUp, so each has id 0 and no streams. They still count as
    // wearable groups until the protocol's maximum is reached.
    description().compound_stream_count = platmod_id_list_max;
    device_state_update(state.get(), package.get());
    EXPECT_EQ(state->gettable_properties.count, 20);
    EXPECT_EQ(state->compound_stream_count, clp_compound_streams_max);
    // The sources have no terminating zero, so a length of 255 shows that the copy stops by size
    // and adds its own terminator.
    EXPECT_EQ(std::strlen(state->texts.device_info_text_1), 255U);
    EXPECT_EQ(std::strlen(state->texts.device_info_text_4), 255U);
}

TEST_F(state_fixture, reset_empties_the_device_and_asks_once_for_a_restart) {
    set_ids(description().commands, {3});
    std::strcpy(description().identity_1, "serial");
    std::strcpy(description().property_text_2, "internal");
    description().geometry_valid = 1;
    description().geometry_mounting.value_1 = 7;
    description().geometry_mounting.offset_2[2] = 1.5F;
    device_state_update(state.get(), package.get());
    EXPECT_EQ(state->geometry_mounting[0], 7U);
    // Floats are stored in the same array of 32-bit words as the integers, so the comparison is on
    // the bits of 1.5F, not on a converted number.
    EXPECT_EQ(state->geometry_mounting[8], std::bit_cast<uint32_t>(1.5F));
    EXPECT_TRUE(device_state_command_supported(state.get(), CLP_COMMAND_ENUM_CALIBRATION_START));

    device_state_reset(state.get(), platmod_no_device_handle);
    EXPECT_FALSE(device_state_command_supported(state.get(), CLP_COMMAND_ENUM_CONNECT));
    EXPECT_EQ(device_state_get_handle(state.get()), platmod_no_device_handle);
    EXPECT_STREQ(state->texts.device_info_text_1, "");
    // This text comes from property_text_2 and outlives the reset, unlike the identity text above.
    EXPECT_STREQ(state->texts.internal_info_text_1, "internal");
    EXPECT_EQ(state->geometry_mounting[0], 0U);
    // Asking twice shows that this query only looks at the flag; device_state_take_status is what
    // clears it.
    EXPECT_EQ(device_state_restart_pending(state.get()), 1);
    EXPECT_EQ(device_state_restart_pending(state.get()), 1);
    // Both start at the opposite of the expected result, so the checks fail if the call leaves
    // either one unwritten.
    uint8_t present = 1;
    uint8_t restart = 0;
    device_state_take_status(state.get(), platmod_no_device_handle, &present, &restart);
    EXPECT_EQ(present, 0);
    EXPECT_EQ(restart, 1);
    device_state_take_status(state.get(), platmod_no_device_handle, &present, &restart);
    EXPECT_EQ(restart, 0);
}

TEST_F(state_fixture, the_connect_response_carries_lists_texts_and_geometry) {
    set_ids(description().streams, {4, 8});
    std::strcpy(description().identity_2, "model");
    std::strcpy(description().reserved_texts[3], "eighth");
    description().firmware_upgrading = 1;
    device_state_update(state.get(), package.get());
    auto response = std::make_unique<clp_connect_response>();
    device_state_fill_connect_response(state.get(), response.get());
    EXPECT_EQ(response->firmware_upgrade_in_progress, 1);
    // Module stream 4 becomes the gaze point stream. Stream 8 adds no stream but fills the
    // presence slot checked below.
    EXPECT_EQ(response->stream_count, 1);
    EXPECT_EQ(response->streams[0], static_cast<uint32_t>(CLP_STREAM_ENUM_GAZE_POINT));
    EXPECT_EQ(response->notification_property_count, 20);
    EXPECT_EQ(response->notification_properties[CLP_PROPERTY_ENUM_USER_PRESENCE], 11U);
    // The module listed no commands here, so all nine come from the service.
    EXPECT_EQ(response->command_count, 9);
    EXPECT_STREQ(response->device_info_text_2, "model");
    EXPECT_STREQ(response->device_info_text_8, "eighth");
}

} // namespace
