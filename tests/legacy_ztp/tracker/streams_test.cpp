// Stream data and notifications as the callbacks receive them, read by polls.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "client_fixture.h"
#include "legacy_ztp/tracker/tracker_engine.h"

namespace {

// Checks how stream and notification frames turn into the records that the client's callbacks
// receive. Frames are built by hand, column by column, and deliver() passes them through the
// scripted peer and polls the client, which runs the callbacks during those polls. The fixture's
// callbacks store the records in vectors, so a test can look at them as soon as deliver() returns.
// Callbacks are part of the parameters given at creation, so a test that swaps one destroys the
// client and creates it again.
struct TrackerStreams : testing::Test {
    void SetUp() override { ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR); }
    // Sends the frames, waits until the peer has written them, and polls; the last failing poll's result.
    tracker_error deliver(const bytes& frames) {
        f.peer->send(frames);
        // An EXPECT, because the fatal ASSERT macros cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(f.peer->wait_sent());
        tracker_error last = TRACKER_ERROR_NO_ERROR;
        // Written by the peer does not yet mean readable by the client, and a long delivery may
        // take more than one read, hence several polls with short pauses.
        for (int i = 0; i < 5; ++i) {
            const tracker_error polled = tracker_process_data(f.tracker);
            // A later success does not erase a failure: with results failed, good, good the caller
            // still sees the failure.
            if (polled != TRACKER_ERROR_NO_ERROR) last = polled;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return last;
    }
    client_fixture f;
};

// Builds one gaze frame with nearly the full set of columns. Columns 20 and 24 are left out, so
// that the test can also see what an absent column does to its presence field.
bytes both_eyes_gaze() {
    std::vector<bytes> columns = {column(1, s64f(-42))};
    // The value is an offset into the column numbers: the left eye has columns 2 to 7, the right
    // eye the same six kinds in 8 to 13.
    for (uint32_t eye : {0u, 6u}) {
        // The offset goes into the value as well, so mixed-up eyes would show: the first
        // coordinate is 1 on the left and 7 on the right.
        columns.push_back(column(2 + eye, point3d(1 + eye, 2, 3)));
        columns.push_back(column(3 + eye, point3d(0.25, 0.5, 0.75)));
        columns.push_back(column(4 + eye, point3d(-1, -2, -3)));
        columns.push_back(column(5 + eye, point2d(0.125, 0.875)));
        columns.push_back(column(6 + eye, fx16f(3.5)));
        columns.push_back(column(7 + eye, u32f(eye + 1)));
    }
    // Columns the record is expected to ignore. They carry 99 so that a value leaking into a field
    // would be noticed.
    for (uint32_t id : {15u, 16u, 18u, 19u, 25u, 26u}) columns.push_back(column(id, u32f(99)));
    // Sent with the value 0, to tell a column that is present and zero from one that is missing.
    columns.push_back(column(14, u32f(0)));
    columns.push_back(column(17, u32f(17)));
    columns.push_back(column(21, u32f(21)));
    columns.push_back(column(22, u32f(22)));
    columns.push_back(column(23, point3d(4, 5, 6)));
    columns.push_back(column(27, u32f(27)));
    columns.push_back(column(28, point2d(1, 2)));
    return stream_frame(1280, columns);
}

// The values are fractions such as 0.125 or 3.5 that binary floats hold exactly, so plain equality
// works after the conversion to float.
TEST_F(TrackerStreams, AGazeRecordCarriesEveryColumnInItsPlace) {
    EXPECT_EQ(deliver(both_eyes_gaze()), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(f.gazes.size(), 1u);
    const tracker_gaze_record& g = f.gazes[0];
    EXPECT_EQ(g.timestamp_us, -42);
    EXPECT_EQ(g.left.gaze_origin[0], 1.0f);
    EXPECT_EQ(g.right.gaze_origin[0], 7.0f);
    EXPECT_EQ(g.right.eye_position_normalized[2], 0.75f);
    EXPECT_EQ(g.left.gaze_point_3d[1], -2.0f);
    EXPECT_EQ(g.right.gaze_point_2d[1], 0.875f);
    EXPECT_EQ(g.left.pupil_diameter, 3.5f);
    EXPECT_EQ(g.left.validity, 1u);
    // The right eye's validity is its offset plus one, 6 + 1.
    EXPECT_EQ(g.right.validity, 7u);
    EXPECT_EQ(g.sync_word_present, 1u); // present with the value 0
    EXPECT_EQ(g.sync_word, 0u);
    EXPECT_EQ(g.column_17_present, 1u);
    EXPECT_EQ(g.column_20_present, 0u);
    EXPECT_EQ(g.column_21, 21u);
    EXPECT_EQ(g.column_22, 22u);
    EXPECT_EQ(g.left_eyeball_center_present, 1u);
    EXPECT_EQ(g.left_eyeball_center[2], 6.0f);
    EXPECT_EQ(g.right_eyeball_center_present, 0u);
    EXPECT_EQ(g.column_27, 27u);
    EXPECT_EQ(g.column_28[1], 2.0f);
    // The columns the tracker never delivers leave their fields zero.
    EXPECT_EQ(g.column_15_present | g.column_15 | g.column_16 | g.column_18 | g.column_19, 0u);
}

// A frame with a column of the wrong type fails the poll and reaches no callback, even when its
// other columns are fine.
TEST_F(TrackerStreams, AKnownColumnOfAnotherTypeDeliversNothing) {
    // In order: a signed number for the unsigned column 7 of gaze, a 3D point for the 2D pupil
    // position, a number in place of pixels, a list of entries where column 8 holds items, and a
    // number in place of the custom data.
    const bytes bad[] = {
        stream_frame(1280, {column(1, s64f(5)), column(7, s32f(1))}),
        stream_frame(1285, {column(16, point3f(1, 2, 3))}),
        stream_frame(1286, {column(7, u32f(1))}),
        stream_frame(1288,
                     {column(8, list_head(1, 12000) + struct_head(12000, 4) + u32f(1) + u32f(2) + u32f(3) + fx16f(1)),
                      column(15, blob_field({1}))}),
        stream_frame(6000, {column(1, u32f(3))}),
    };
    for (const bytes& frame_bytes : bad) {
        EXPECT_EQ(deliver(frame_bytes), TRACKER_ERROR_CONNECTION_FAILED);
    }
    EXPECT_TRUE(f.gazes.empty() && f.wearables.empty() && f.diagnostics_images.empty() && f.collections.empty() &&
                f.customs.empty());
    // Five frames were refused, so at least five lines must name the poll.
    EXPECT_GE(f.log.count_containing("tracker_process_data ("), 5u);
}

// The codec already refuses these columns; the converters check them again for any other source of messages.
TEST_F(TrackerStreams, AConverterRefusesAColumnOfAnotherTypeItself) {
    // The message is put together in memory and given straight to the converter, past the codec.
    // The first column is correct and the second has a signed type, so the record must be refused
    // although part of it could be read.
    ztp_column columns[2] = {};
    columns[0].column_id = 1;
    columns[0].value.value_type = ZTP_VALUE_S64;
    columns[0].value.value.s64 = 5;
    columns[1].column_id = 7;
    columns[1].value.value_type = ZTP_VALUE_S32;
    ztp_param tree{};
    tree.value_type = ZTP_VALUE_COLUMN_TREE;
    // The count and a pointer to the array above; nothing is copied here, so the array has to
    // outlive both conversions.
    tree.value.columns = {2, columns};
    ztp_message message{};
    message.kind = ZTP_KIND_STREAM;
    message.data_id = TRACKER_STREAM_GAZE;
    message.param_count = 1;
    message.params = &tree;
    f.log.clear();
    EXPECT_EQ(tracker_convert_stream(f.tracker, message), TRACKER_ERROR_INTERNAL);
    EXPECT_EQ(f.log.count_containing("process_gaze ("), 1u);
    // There is still one parameter behind the pointer, so the converter has to refuse by the count
    // alone.
    message.param_count = 2;
    EXPECT_EQ(tracker_convert_stream(f.tracker, message), TRACKER_ERROR_INTERNAL);
    EXPECT_TRUE(f.gazes.empty());
}

// Shows what a frame without columns means per stream. Presence, syncport, custom and wearable
// records are delivered with zeros, while images and image collections without their data block
// are dropped. Neither case fails the poll.
TEST_F(TrackerStreams, EmptyRecordsAreDeliveredOrDroppedByStream) {
    EXPECT_EQ(deliver(stream_frame(1284, {}) + stream_frame(1287, {}) + stream_frame(6000, {}) +
                      stream_frame(1285, {}) + stream_frame(1281, {}) + stream_frame(1288, {}) +
                      stream_frame(1281, {column(1, s64f(9)), column(3, u32f(640))})),
              TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(f.presences.size(), 1u);
    EXPECT_EQ(f.presences[0].timestamp_us, 0);
    EXPECT_EQ(f.presences[0].state, 0);
    ASSERT_EQ(f.syncports.size(), 1u);
    EXPECT_EQ(f.syncports[0].value, 0u);
    ASSERT_EQ(f.customs.size(), 1u);
    // Without its data column a custom record is still delivered, with a null pointer, so a
    // callback has to check before reading.
    EXPECT_EQ(f.customs[0].data, nullptr);
    EXPECT_EQ(f.wearables.size(), 1u);
    EXPECT_TRUE(f.images.empty()); // no pixels, no image
    EXPECT_TRUE(f.collections.empty());
}

TEST_F(TrackerStreams, ImageRecordsComeWithTheirPixels) {
    const bytes pixels = {1, 2, 3, 4, 5, 6};
    // The sizes agree: 3 wide, 2 high and 8 bits per pixel make the 6 bytes sent. The second frame
    // has an empty pixel block, which is not the same as none: its record is delivered with size
    // 0.
    EXPECT_EQ(deliver(stream_frame(1281, {column(1, s64f(7)), column(2, u32f(8)), column(3, u32f(3)),
                                          column(4, u32f(2)), column(5, blob_field(pixels))}) +
                      stream_frame(1282, {column(5, blob_field({})), column(6, u32f(77))}) +
                      stream_frame(1286, {column(5, u32f(1)), column(6, u32f(4)), column(7, blob_field({9}))})),
              TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(f.images.size(), 1u);
    EXPECT_EQ(f.images[0].width * f.images[0].height, 6u);
    EXPECT_EQ(f.images[0].column_2, 8u);
    EXPECT_EQ(f.images[0].data_size, 6u);
    ASSERT_EQ(f.clean_irs.size(), 1u);
    EXPECT_EQ(f.clean_irs[0].column_6_present, 1u);
    EXPECT_EQ(f.clean_irs[0].data_size, 0u);
    ASSERT_EQ(f.diagnostics_images.size(), 1u);
    EXPECT_EQ(f.diagnostics_images[0].column_5, 1u);
    EXPECT_EQ(f.diagnostics_images[0].column_6, 4u);
    // One stored block per record in order of arrival, the empty one included, which puts the
    // single byte 9 at index 2.
    ASSERT_EQ(f.blocks.size(), 3u);
    EXPECT_EQ(f.blocks[0], pixels);
    EXPECT_EQ(f.blocks[2], bytes{9});
}

// A list of n items for column 8 of an image collection. The first field of an item is its index,
// so a test can tell which items were kept.
bytes items(uint32_t n) {
    bytes out = list_head(n, 13000);
    for (uint32_t i = 0; i < n; ++i) {
        // The head announces nine fields, and nine must follow: the index, two fixed-point numbers
        // and the six words of the inner loop.
        out = out + struct_head(13000, 9) + u32f(i) + fx16f(0.5) + fx16f(1.5);
        for (uint32_t w = 0; w < 6; ++w) out = out + u32f(w);
    }
    return out;
}

// The same for column 14, with four fields per entry and the index first.
bytes entries(uint32_t n) {
    bytes out = list_head(n, 12000);
    for (uint32_t i = 0; i < n; ++i) out = out + struct_head(12000, 4) + u32f(i) + u32f(1) + u32f(2) + fx16f(0.25);
    return out;
}

TEST_F(TrackerStreams, ImageCollectionListsAreCutToTheRecordsRoom) {
    // The record has room for 10 items and 64 entries. The cases are empty lists, exactly full
    // ones, and one element too many in both; the surplus is cut off without failing the poll.
    const struct {
        uint32_t items, entries;
        int32_t kept_items, kept_entries;
    } cases[] = {{0, 0, 0, 0}, {10, 64, 10, 64}, {11, 65, 10, 64}};
    for (const auto& c : cases) {
        // One client serves the three cases, so the record of the previous case has to go first.
        f.collections.clear();
        EXPECT_EQ(deliver(stream_frame(1288, {column(2, u32f(2)), column(8, items(c.items)), column(13, u32f(13)),
                                              column(14, entries(c.entries)), column(15, blob_field({7, 7}))})),
                  TRACKER_ERROR_NO_ERROR);
        ASSERT_EQ(f.collections.size(), 1u);
        const tracker_image_collection_record& r = f.collections[0];
        EXPECT_EQ(r.item_count, c.kept_items);
        EXPECT_EQ(r.entry_count, c.kept_entries);
        EXPECT_EQ(r.column_2_to_7[0], 2u);
        // The array starts at column 9, so index 4 is column 13. It was sent after the items,
        // which shows that a list that was cut does not disturb the columns behind it.
        EXPECT_EQ(r.column_9_to_13[4], 13u);
        EXPECT_EQ(r.data_size, 2u);
        // With nothing kept there is no last element, and the index would be -1.
        if (c.kept_items > 0) {
            // Of 11 items sent, the last one kept is at index 9 and carries the word 9, so the
            // list loses its end and not its beginning.
            EXPECT_EQ(r.items[c.kept_items - 1].word, uint32_t(c.kept_items - 1));
        }
        if (c.kept_entries > 0) {
            EXPECT_EQ(r.entries[c.kept_entries - 1].value, 0.25f);
        }
    }
}

// The column for the pupil position, 16, is sent after 19 and 20, so the converter has to go by
// column numbers and not by position in the frame.
TEST_F(TrackerStreams, WearableSyncportAndCustomRecordsKeepTheirOrder) {
    const bytes custom = {1, 2, 3};
    EXPECT_EQ(deliver(stream_frame(1285, {column(14, u32f(14)), column(15, u32f(15)), column(19, u32f(1)),
                                          column(20, point3f(1, 2, 3)), column(16, point2d(0.5, 0.25))}) +
                      stream_frame(1287, {column(1, s64f(5)), column(2, u32f(0xFFFFFFFF)), column(3, u32f(6))}) +
                      stream_frame(6000, {column(1, blob_field(custom))})),
              TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(f.wearables.size(), 1u);
    const tracker_wearable_record& w = f.wearables[0];
    EXPECT_EQ(w.column_15, 15u);
    EXPECT_EQ(w.column_14, 14u);
    EXPECT_EQ(w.combined_1_present, 1u);
    EXPECT_EQ(w.combined_1[2], 3.0f);
    EXPECT_EQ(w.combined_2_validity, 1u);
    EXPECT_EQ(w.combined_2_present, 0u); // set by its vector alone
    EXPECT_EQ(w.left.pupil_position[1], 0.25f);
    ASSERT_EQ(f.syncports.size(), 1u);
    // The largest 32-bit value must arrive as the same positive number in the wider field, without
    // being taken for -1.
    EXPECT_EQ(f.syncports[0].column_2, 0xFFFFFFFFull);
    EXPECT_EQ(f.syncports[0].value, 6u);
    ASSERT_EQ(f.customs.size(), 1u);
    EXPECT_EQ(f.customs[0].data_size, 3u);
    // Just the data column was sent, so the stream's id stays zero.
    EXPECT_EQ(f.customs[0].custom_stream_id, 0u);
    EXPECT_EQ(f.blocks.back(), custom);
}

// Each eye from its own six columns, the right eye's pupil position from 17, the second combined vector from 18.
TEST_F(TrackerStreams, WearableEyesAndPresenceStateComeFromTheirColumns) {
    // As with gaze, the offsets 0 and 6 give the left eye columns 2 to 7 and the right eye 8 to
    // 13. The values grow with the offset, so that no field of one eye matches its counterpart in
    // the other.
    std::vector<bytes> columns = {column(1, s64f(11))};
    for (uint32_t eye : {0u, 6u}) {
        const double b = eye;
        columns.push_back(column(2 + eye, point3f(1 + b, 2 + b, 3 + b)));
        columns.push_back(column(3 + eye, u32f(30 + eye)));
        columns.push_back(column(4 + eye, point3f(-1 - b, -2 - b, -3 - b)));
        columns.push_back(column(5 + eye, u32f(50 + eye)));
        columns.push_back(column(6 + eye, fx16f(0.5 + b)));
        columns.push_back(column(7 + eye, fx16f(0.25 + b)));
    }
    columns.push_back(column(17, point2d(0.75, 0.125)));
    columns.push_back(column(18, point3f(4, 5, 6)));
    EXPECT_EQ(deliver(stream_frame(1285, columns) + stream_frame(1284, {column(1, s64f(3)), column(2, s32f(2))})),
              TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(f.wearables.size(), 1u);
    const tracker_wearable_record& w = f.wearables[0];
    EXPECT_EQ(w.timestamp_us, 11);
    // Pairs each eye's part of the record with its offset, so one set of checks serves both. For
    // the right eye the first vector starts at 1 + 6 = 7 and its validity is 30 + 6 = 36.
    for (const auto& [eye, first] : {std::pair{&w.left, 0u}, std::pair{&w.right, 6u}}) {
        SCOPED_TRACE(first);
        const auto b = static_cast<float>(first);
        EXPECT_EQ(eye->gaze_vector_1[0], 1 + b);
        EXPECT_EQ(eye->gaze_vector_1[2], 3 + b);
        EXPECT_EQ(eye->gaze_vector_1_validity, 30 + first);
        EXPECT_EQ(eye->gaze_vector_2[1], -2 - b);
        EXPECT_EQ(eye->gaze_vector_2_validity, 50 + first);
        EXPECT_EQ(eye->scalar_1, 0.5f + b);
        EXPECT_EQ(eye->scalar_2, 0.25f + b);
    }
    // Column 16, the left pupil position, was not sent, so it stays zero while the right one has
    // its values from column 17.
    EXPECT_EQ(w.left.pupil_position[0], 0.0f);
    EXPECT_EQ(w.right.pupil_position[0], 0.75f);
    EXPECT_EQ(w.right.pupil_position[1], 0.125f);
    EXPECT_EQ(w.combined_2_present, 1u);
    EXPECT_EQ(w.combined_2[0], 4.0f);
    EXPECT_EQ(w.combined_2[2], 6.0f);
    // The first combined vector comes from column 20, which is missing here.
    EXPECT_EQ(w.combined_1_present, 0u);
    ASSERT_EQ(f.presences.size(), 1u);
    EXPECT_EQ(f.presences[0].timestamp_us, 3);
    EXPECT_EQ(f.presences[0].state, 2);
}

TEST_F(TrackerStreams, ARefusingOrMissingCallbackFailsThePollButNotTheRest) {
    // Makes the fixture's callbacks return 2 where an accepting callback returns 1, which the
    // client takes as a refusal.
    f.taken = 2;
    const bytes gaze = stream_frame(1280, {column(1, s64f(1))});
    EXPECT_EQ(deliver(gaze + gaze), TRACKER_ERROR_CONNECTION_FAILED);
    // The second record was handed over although the first was refused: the failure is reported by
    // the poll, but the remaining frames are still worked through.
    EXPECT_EQ(f.gazes.size(), 2u);
}

TEST_F(TrackerStreams, ACallbackThatAsksForMoreIsRefusedAndLosesNothing) {
    // Static because the callback below must be a plain function pointer and so cannot capture
    // locals.
    static tracker_t* client = nullptr;
    static std::vector<tracker_error> answers;
    // Statics outlive one run of the test, so answers of an earlier run in the same process are
    // removed.
    answers.clear();
    f.destroy();
    f.params.callbacks.presence = [](void*, const tracker_presence_record*) {
        char name[64] = {};
        answers.push_back(tracker_get_device_name(client, name));
        answers.push_back(tracker_process_data(client));
        // Accepts the record, so that whatever fails here comes from the nested calls and not from
        // the callback's result.
        return 1;
    };
    ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    client = f.tracker;
    // Counted after the connection is set up, whose own requests are part of it, so that the last
    // check sees just what the callback caused.
    const std::size_t sent = f.peer->requests().size();
    const bytes gaze = stream_frame(1280, {column(1, s64f(1))});
    EXPECT_EQ(deliver(stream_frame(1284, {}) + gaze + gaze), TRACKER_ERROR_NO_ERROR);
    // Inside a callback a request is refused with an internal error, while a nested poll returns
    // without an error.
    EXPECT_EQ(answers, (std::vector<tracker_error>{TRACKER_ERROR_INTERNAL, TRACKER_ERROR_NO_ERROR}));
    // The two gaze frames behind the presence frame still arrive, once each: the nested poll
    // neither swallowed nor repeated them.
    EXPECT_EQ(f.gazes.size(), 2u);
    EXPECT_EQ(f.peer->requests().size(), sent);
}

TEST_F(TrackerStreams, GazeFramesAreConvertedWithoutAllocating) {
    const bytes gaze = both_eyes_gaze();
    ASSERT_GT(gaze.size(), 1024u + 26); // a payload beyond the inline buffer
    // The first large frame may allocate, for instance to make room for its payload. The count is
    // taken after it, and the 50 frames that follow must leave it unchanged.
    EXPECT_EQ(deliver(gaze), TRACKER_ERROR_NO_ERROR);
    const uint64_t after_first = f.allocator.requests();
    bytes many;
    for (int i = 0; i < 50; ++i) many = many + gaze;
    EXPECT_EQ(deliver(many), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(f.gazes.size(), 51u);
    EXPECT_EQ(f.allocator.requests(), after_first);
}

// One expected conversion: the frame to send, and the type, value kind and value the callback
// should see. The name is printed when a check fails.
struct notification_case {
    const char* name;
    bytes frame;
    tracker_notification_type type;
    tracker_value_kind kind;
    uint32_t u32;
};

// Some opcodes carry no field and fix the value themselves, as 1040 gives 1 and 1050 gives 0.
// Opcode 3110 becomes two different types depending on its field, and the eye value 7 is delivered
// as 3 while 2 stays 2.
TEST_F(TrackerStreams, NotificationsBecomeTypedRecords) {
    const notification_case cases[] = {
        {"calibration started", notification_frame(1040), TRACKER_NOTIFICATION_CALIBRATION_STARTED, TRACKER_VALUE_FLAG,
         1},
        {"calibration stopped", notification_frame(1050), TRACKER_NOTIFICATION_CALIBRATION_STOPPED, TRACKER_VALUE_FLAG,
         0},
        {"exclusive on", notification_frame(1271), TRACKER_NOTIFICATION_EXCLUSIVE_MODE_ON, TRACKER_VALUE_FLAG, 1},
        {"1410", notification_frame(1410), TRACKER_NOTIFICATION_OPCODE_1410, TRACKER_VALUE_NONE, 0},
        {"power save off", notification_frame(3030), TRACKER_NOTIFICATION_POWER_SAVE_OFF, TRACKER_VALUE_FLAG, 0},
        {"paused", notification_frame(3110, u32f(1)), TRACKER_NOTIFICATION_DEVICE_PAUSED, TRACKER_VALUE_FLAG, 1},
        {"resumed", notification_frame(3110, u32f(0)), TRACKER_NOTIFICATION_DEVICE_RESUMED, TRACKER_VALUE_FLAG, 0},
        {"eye 7", notification_frame(3180, u32f(7)), TRACKER_NOTIFICATION_ENABLED_EYE, TRACKER_VALUE_EYE, 3},
        {"eye 2", notification_frame(3180, u32f(2)), TRACKER_NOTIFICATION_ENABLED_EYE, TRACKER_VALUE_EYE, 2},
        {"calibration id", notification_frame(3220, u32f(0xFFFFFFF0)), TRACKER_NOTIFICATION_CALIBRATION_ID,
         TRACKER_VALUE_U32, 0xFFFFFFF0},
    };
    for (const auto& c : cases) {
        f.notifications.clear();
        EXPECT_EQ(deliver(c.frame), TRACKER_ERROR_NO_ERROR) << c.name;
        ASSERT_EQ(f.notifications.size(), 1u) << c.name;
        EXPECT_EQ(f.notifications[0].type, c.type) << c.name;
        EXPECT_EQ(f.notifications[0].value_kind, c.kind) << c.name;
        // A notification of kind none has no value to compare.
        if (c.kind != TRACKER_VALUE_NONE) {
            EXPECT_EQ(f.notifications[0].value.u32, c.u32) << c.name;
        }
    }
}

TEST_F(TrackerStreams, NotificationValuesOfOtherKinds) {
    // Longer than the record's text field, to see it cut: 511 characters remain of the 600.
    const std::string fault(600, 'f');
    // Five frames go out, but four notifications are expected. The last one, 1240, is passed over
    // without a callback and without failing the poll.
    EXPECT_EQ(deliver(notification_frame(1450, point3d(-1, 2, 3) + point3d(4, 5, 6) + point3d(7, 8, 9)) +
                      notification_frame(1680, struct_head(11000, 2) + u32f(30) + u32f(60)) +
                      notification_frame(1640, fx16f(59.5)) + notification_frame(3200, string_field(fault)) +
                      notification_frame(1240, u32f(1))),
              TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(f.notifications.size(), 4u);
    const float area[9] = {-1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(f.notifications[0].type, TRACKER_NOTIFICATION_DISPLAY_AREA);
    EXPECT_EQ(std::memcmp(f.notifications[0].value.display_area, area, sizeof area), 0);
    EXPECT_EQ(f.notifications[1].type, TRACKER_NOTIFICATION_OUTPUT_FREQUENCY);
    // The frame holds the two words 30 and 60, and the second is delivered as the output
    // frequency, converted to float.
    EXPECT_EQ(f.notifications[1].value.f32, 60.0f);
    EXPECT_EQ(f.notifications[2].value.f32, 59.5f);
    EXPECT_EQ(std::string(f.notifications[3].value.text), std::string(511, 'f'));
}

TEST_F(TrackerStreams, ANotificationThatDoesNotParseIsDroppedAndTheConnectionStands) {
    // One point where the display area has three, a number where the fault has a text.
    const bytes unreadable = notification_frame(1450, point3d(1, 2, 3)) + notification_frame(3200, u32f(5));
    f.log.clear();
    // A good notification follows the two bad ones. Its arrival proves that the client still finds
    // the frame borders and keeps reading after a payload it cannot parse.
    EXPECT_EQ(deliver(unreadable + notification_frame(1040)), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(f.notifications.size(), 1u);
    EXPECT_EQ(f.notifications[0].type, TRACKER_NOTIFICATION_CALIBRATION_STARTED);
    EXPECT_GE(f.log.count_containing("parse_all_added_data"), 2u) << "each is reported";
    // Nor does a request that waits while they arrive pay for them.
    f.peer->intercept([&](scripted_tracker& peer, const received_request& request) {
        // Other requests fall through to the script; 1010 is the calibration start issued below.
        if (request.opcode != 1010) return false;
        // The unreadable frames go ahead of the answer, so the client meets them while it waits.
        // The answer has to repeat the request's transaction id to be matched with it.
        peer.send(unreadable + frame('R', request.transaction_id, 1010, {}));
        return true;
    });
    EXPECT_EQ(tracker_calibration_start(f.tracker), TRACKER_ERROR_NO_ERROR);
}

TEST_F(TrackerStreams, ARefusedNotificationFailsThePoll) {
    // The field of 3110 means paused for 1 and resumed for 0. A 2 can be parsed but has no
    // meaning, and unlike the unreadable frames above it fails the poll.
    EXPECT_EQ(deliver(notification_frame(3110, u32f(2))), TRACKER_ERROR_CONNECTION_FAILED);
    EXPECT_TRUE(f.notifications.empty());
    f.destroy();
    // A client created without this callback has nobody to take the notification, which counts as
    // a failure too.
    f.params.callbacks.notification = nullptr;
    ASSERT_EQ(f.create(), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(deliver(notification_frame(1040)), TRACKER_ERROR_CONNECTION_FAILED);
}

// The third handle is the data event. It is looked at three times: before anything arrived, after
// a response, and after a notification with a stream frame. The handles are released before
// deliver() polls again and acquired anew for the next look.
TEST_F(TrackerStreams, EachHandledMessageButAResponseSetsTheDataEvent) {
    transport_waitable* handles[3] = {};
    ASSERT_EQ(tracker_acquire_wait_handles(f.tracker, handles), TRACKER_ERROR_NO_ERROR);
    // A timeout of 0 asks for the present state without waiting, so timed out means that the event
    // is not set.
    EXPECT_EQ(transport_wait_any(&handles[2], 1, 0, nullptr), TRANSPORT_ERROR_TIMED_OUT);
    EXPECT_EQ(tracker_release_wait_handles(f.tracker), TRACKER_ERROR_NO_ERROR);
    // A response whose transaction id belongs to no request is discarded: it neither fails the
    // poll nor sets the event.
    EXPECT_EQ(deliver(frame('R', 4242, 1700, string_field("nobody asked"))), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(tracker_acquire_wait_handles(f.tracker, handles), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(transport_wait_any(&handles[2], 1, 0, nullptr), TRANSPORT_ERROR_TIMED_OUT);
    EXPECT_EQ(tracker_release_wait_handles(f.tracker), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(deliver(notification_frame(1040) + stream_frame(1280, {})), TRACKER_ERROR_NO_ERROR);
    ASSERT_EQ(tracker_acquire_wait_handles(f.tracker, handles), TRACKER_ERROR_NO_ERROR);
    EXPECT_EQ(transport_wait_any(&handles[2], 1, 0, nullptr), TRANSPORT_ERROR_NO_ERROR);
    EXPECT_EQ(tracker_release_wait_handles(f.tracker), TRACKER_ERROR_NO_ERROR);
}

} // namespace
