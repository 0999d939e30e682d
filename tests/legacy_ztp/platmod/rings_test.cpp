// The rings between the tracker's callbacks and the slots: dropping, frames, payloads, sync events and the
// dispatch of notifications and presence.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "module_unit.h"

namespace {

// Of 256 samples 255 arrive, stamped 2 to 256: the ring holds 255 entries, and the last push costs
// the first sample. The samples are queued before anyone subscribes, so the ring fills without a
// subscriber and one that joins before the drain still gets them.
TEST(Rings, FullRingDropsItsOldestEntry) {
    module_unit u;
    for (int i = 1; i <= 256; ++i) u.gaze(sample(i));
    recorder<zorva_gaze_raw_t> got;
    u.subscribe(PLATMOD_SLOT_GAZE_RAW, &recorder<zorva_gaze_raw_t>::on, &got);
    drain_rings(u.p);
    ASSERT_EQ(got.records.size(), 255U);
    EXPECT_EQ(got.records.front().tracker_timestamp_us, 2);
    EXPECT_EQ(got.records.back().tracker_timestamp_us, 256);
    EXPECT_EQ(platmod_has_pending_data(u.p), 0);
}

// Only the word 1 counts as present: 5 and 2 are delivered as 0, not reduced to 1. The value
// columns are copied as they are, here 3.5, and the reserved field has to be 0 so that no stray
// bytes reach the host.
TEST(Rings, RawGazeNormalisesPresenceWordsAndClearsThePadding) {
    module_unit u;
    tracker_gaze_record r = sample(7);
    r.sync_word_present = 5;
    r.column_15_present = 1;
    r.left_eyeball_center_present = 2;
    r.right_eyeball_center[2] = 3.5F;
    u.gaze(r);
    recorder<zorva_gaze_raw_t> got;
    u.subscribe(PLATMOD_SLOT_GAZE_RAW, &recorder<zorva_gaze_raw_t>::on, &got);
    drain_rings(u.p);
    ASSERT_EQ(got.records.size(), 1U);
    EXPECT_EQ(got.records[0].sync_word_present, 0U);
    EXPECT_EQ(got.records[0].column_15_present, 1U);
    EXPECT_EQ(got.records[0].left_eyeball_center_present, 0U);
    EXPECT_EQ(got.records[0].right_eyeball_center[2], 3.5F);
    EXPECT_EQ(got.records[0].reserved, 0U);
}

// Three frames of 4, 16 and 16 bytes are queued before the drain. The step from 4 to 16 bytes
// discards the first, while the other two share a size and are both delivered although their
// dimensions differ. What counts is the byte size, not width and height.
TEST(Frames, NewSizeDropsOlderFramesAndPaddingIsComputedIn64Bits) {
    module_unit u;
    recorder<zorva_image_t> got;
    u.subscribe(PLATMOD_SLOT_IMAGE, &recorder<zorva_image_t>::on, &got);
    const uint8_t small[4] = {1, 2, 3, 4};
    tracker_image_record header{10, 8, 2, 2, sizeof small};
    EXPECT_EQ(platmod_tracker_callbacks.image(u.p, &header, small), 1);
    std::vector<uint8_t> large(16, 9);
    // 65,536 x 65,536 pixels: a 32-bit product would be 0 and divide by it.
    tracker_image_record huge{20, 8, 65536, 65536, large.size()};
    EXPECT_EQ(platmod_tracker_callbacks.image(u.p, &huge, large.data()), 1);
    tracker_image_record wide{30, 12, 4, 2, large.size()};
    EXPECT_EQ(platmod_tracker_callbacks.image(u.p, &wide, large.data()), 1);
    // Set after the frames came in and still applied, 20 + 5 = 25, so the conversion to system
    // time happens on delivery with the offset of that moment.
    u.p->time_offset_us = 5;
    drain_rings(u.p);
    ASSERT_EQ(got.records.size(), 2U) << "the frame of the old size was dropped";
    EXPECT_EQ(got.records[0].timestamp_us, 25);
    EXPECT_EQ(got.records[0].padding_bits_per_pixel, 0U);
    EXPECT_EQ(got.records[1].padding_bits_per_pixel, 4U) << "16 bytes over 8 pixels are 16 bits, 12 of them used";
    // The recorder copies the struct but not the pixels, so this reads through the delivered
    // pointer after drain_rings has returned and relies on the frame's buffer still being there.
    EXPECT_EQ(std::memcmp(got.records[1].data, large.data(), large.size()), 0);
}

// With a size of 0 the pixel pointer may be null. The frame is accepted (1) without asking the
// allocator for anything, and still reaches the subscriber with null data and its flag, so an
// empty frame is not the same as no frame.
TEST(Frames, EmptyFrameNeedsNoBufferAndIsNoFailure) {
    module_unit u;
    recorder<zorva_clean_ir_image_t> got;
    u.subscribe(PLATMOD_SLOT_CLEAN_IR, &recorder<zorva_clean_ir_image_t>::on, &got);
    const uint64_t before = u.allocator.requests();
    tracker_clean_ir_record header{10, 8, 0, 0, 0, 1};
    EXPECT_EQ(platmod_tracker_callbacks.clean_ir(u.p, &header, nullptr), 1);
    EXPECT_EQ(u.allocator.requests(), before);
    drain_rings(u.p);
    ASSERT_EQ(got.records.size(), 1U);
    EXPECT_EQ(got.records[0].image.data, nullptr);
    EXPECT_EQ(got.records[0].flag, 1);
}

TEST(Frames, FailedBufferRefusesTheFrameAndTheNextOneTriesAgain) {
    module_unit u;
    const uint8_t pixels[4] = {};
    tracker_diagnostics_image_record header{1, 8, 2, 2, 1, 0, sizeof pixels};
    // Setting up the unit has already used the allocator, so the request to fail is counted from
    // the present total: the very next one. That is the buffer for the first frame, which is
    // refused with 0; the second frame asks again and gets it.
    u.allocator.fail_at(u.allocator.requests() + 1);
    EXPECT_EQ(platmod_tracker_callbacks.diagnostics_image(u.p, &header, pixels), 0);
    EXPECT_EQ(platmod_tracker_callbacks.diagnostics_image(u.p, &header, pixels), 1);
    recorder<platmod_diagnostics_image_t> got;
    u.subscribe(PLATMOD_SLOT_DIAGNOSTICS_IMAGE, &recorder<platmod_diagnostics_image_t>::on, &got);
    drain_rings(u.p);
    ASSERT_EQ(got.records.size(), 1U);
    EXPECT_EQ(got.records[0].image_type, 1U);
    EXPECT_EQ(got.records[0].regions[0].width, 2U);
    EXPECT_EQ(got.records[0].size, 4U);
}

TEST(Payloads, DroppedAndUndeliveredPayloadsAreFreed) {
    module_unit u;
    // Taken after set-up, so the comparisons below see only the blocks that payloads add.
    const int64_t live = u.allocator.live_blocks();
    const uint8_t data[3] = {7, 8, 9};
    for (int i = 0; i < 6; ++i) {
        // Six records go into a ring that keeps four. Records 0 and 1 are pushed out and their
        // copies freed, 2 to 4 hold one block apiece, and 5 is empty and needs none, which leaves
        // 3 blocks more than at the start.
        tracker_custom_record r{0, i == 5 ? 0 : sizeof data, i == 5 ? nullptr : data};
        EXPECT_EQ(platmod_tracker_callbacks.custom(u.p, &r), 1);
    }
    EXPECT_EQ(u.allocator.live_blocks(), live + 3) << "two dropped, the last one empty";
    recorder<platmod_custom_data_t> got;
    u.subscribe(PLATMOD_SLOT_CUSTOM, &recorder<platmod_custom_data_t>::on, &got);
    drain_rings(u.p);
    ASSERT_EQ(got.records.size(), 4U);
    EXPECT_EQ(got.records[3].size, 0U);
    // Of the delivered pointers only this null one is examined. The payload blocks are released
    // during the drain, so the pointers kept in the earlier records are no longer valid.
    EXPECT_EQ(got.records[3].data, nullptr);
    EXPECT_EQ(u.allocator.live_blocks(), live);
    // Without a subscriber the payloads are freed all the same.
    tracker_image_collection_record collection{};
    collection.data_size = sizeof data;
    EXPECT_EQ(platmod_tracker_callbacks.image_collection(u.p, &collection, data), 1);
    drain_rings(u.p);
    EXPECT_EQ(u.allocator.live_blocks(), live);
}

// The words 3, 3, 0, 0, 3 come at 110, 120, 130, 140 and 150. Events are due at 110, 130 and 150:
// the first word seen counts as a change, and a repeated one does not.
TEST(SyncEvents, OnePerChangeOfTheWordInTheGazeSamples) {
    module_unit u;
    u.p->syncport_source = PLATMOD_SOURCE_FROM_GAZE;
    struct event {
        uint32_t value;
        int64_t tracker_us, system_us;
    };
    // Static because the callback must be a plain function pointer and so cannot capture. It
    // outlives the test, hence the clear() that keeps a repeated run from seeing old events.
    static std::vector<event> events;
    events.clear();
    u.subscribe(
        PLATMOD_SLOT_DIGITAL_SYNCPORT,
        +[](uint32_t v, int64_t t, int64_t s, void*) {
            events.push_back({v, t, s});
        },
        nullptr);
    const uint32_t words[] = {3, 3, 0, 0, 3};
    int64_t t = 100;
    for (uint32_t w : words) {
        tracker_gaze_record r = sample(t += 10);
        r.sync_word_present = 1;
        r.sync_word = w;
        u.gaze(r);
    }
    // The offset is set after the samples arrived, yet the event at 130 must carry a system time
    // of 1130, so it is added when the event is delivered.
    u.p->time_offset_us = 1000;
    drain_rings(u.p);
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[0].value, 3U);
    EXPECT_EQ(events[1].value, 0U);
    EXPECT_EQ(events[1].tracker_us, 130);
    EXPECT_EQ(events[1].system_us, 1130);
    EXPECT_EQ(events[2].value, 3U);
}

// Statuses 2, 2, 1, 7, 7 give three deliveries: 2, 1 and 0. The repeated unknown status is held
// back like any other repeat.
TEST(Presence, EqualStatusesInARowAreDeliveredOnce) {
    module_unit u;
    recorder<platmod_user_presence_t> got;
    u.subscribe(PLATMOD_SLOT_USER_PRESENCE, &recorder<platmod_user_presence_t>::on, &got);
    const int32_t statuses[] = {2, 2, 1, 7, 7};
    for (int32_t s : statuses) {
        tracker_presence_record r{100, s};
        (void)platmod_tracker_callbacks.presence(u.p, &r);
    }
    drain_rings(u.p);
    ASSERT_EQ(got.records.size(), 3U);
    EXPECT_EQ(got.records[0].status, 2U);
    EXPECT_EQ(got.records[1].status, 1U);
    EXPECT_EQ(got.records[2].status, 0U) << "an unknown status is delivered as unknown";
}

// One notification and what has to come of it: at most one call to a value slot and at most one
// record for the application. Either can be absent, and the test then insists that nothing arrived
// there.
struct dispatch_case {
    tracker_notification_type type;
    uint32_t value;
    platmod_slot slot; // the property slot, or PLATMOD_SLOT_NONE
    uint32_t slot_value;
    uint32_t public_type; // ~0 for none
    uint32_t public_kind;
    uint32_t public_value;
};

TEST(Notifications, EachTypeReachesItsSlotAndTheApplication) {
    const dispatch_case cases[] = {
        {TRACKER_NOTIFICATION_CALIBRATION_STARTED, 0, PLATMOD_SLOT_CALIBRATION_ACTIVE, 1, ~0U, 0, 0},
        {TRACKER_NOTIFICATION_CALIBRATION_STOPPED, 0, PLATMOD_SLOT_CALIBRATION_ACTIVE, 0, ~0U, 0, 0},
        {TRACKER_NOTIFICATION_EXCLUSIVE_MODE_OFF, 0, PLATMOD_SLOT_EXCLUSIVE_MODE, 0, ~0U, 0, 0},
        {TRACKER_NOTIFICATION_OPCODE_1410, 0, PLATMOD_SLOT_NONE, 0, 2, 0, 0},
        {TRACKER_NOTIFICATION_POWER_SAVE_ON, 0, PLATMOD_SLOT_NONE, 0, 5, 2, 1},
        {TRACKER_NOTIFICATION_POWER_SAVE_OFF, 0, PLATMOD_SLOT_NONE, 0, 5, 2, 0},
        {TRACKER_NOTIFICATION_DEVICE_RESUMED, 0, PLATMOD_SLOT_DEVICE_PAUSED, 0, ~0U, 0, 0},
        {TRACKER_NOTIFICATION_DEVICE_PAUSED, 0, PLATMOD_SLOT_DEVICE_PAUSED, 1, ~0U, 0, 0},
        {TRACKER_NOTIFICATION_ENABLED_EYE, 2, PLATMOD_SLOT_ENABLED_EYE, 1, 9, 5, 1},
        {TRACKER_NOTIFICATION_ENABLED_EYE, 3, PLATMOD_SLOT_ENABLED_EYE, 2, 9, 5, 2},
        {TRACKER_NOTIFICATION_CALIBRATION_ID, 77, PLATMOD_SLOT_CALIBRATION_ID, 77, ~0U, 0, 0},
    };
    for (const dispatch_case& c : cases) {
        module_unit u;
        static std::vector<std::pair<platmod_slot, uint32_t>> values;
        values.clear();
        // The first eight slots are all given a callback taking a plain value, so the numbers 0 to
        // 7 must belong to slots that are called that way; a slot of another kind placed among
        // them would break this loop. The slot's number travels in the user pointer, which tells
        // the shared callback who was called.
        for (uint32_t slot = 0; slot < 8; ++slot) {
            u.subscribe(
                static_cast<platmod_slot>(slot),
                +[](uint32_t v, void* user) {
                    values.emplace_back(static_cast<platmod_slot>(reinterpret_cast<uintptr_t>(user)), v);
                },
                reinterpret_cast<void*>(static_cast<uintptr_t>(slot)));
        }
        recorder<zorva_notification_t> app;
        u.subscribe(PLATMOD_SLOT_NOTIFICATIONS, &recorder<zorva_notification_t>::on, &app);
        tracker_notification n{};
        n.type = c.type;
        n.value.u32 = c.value;
        (void)platmod_tracker_callbacks.notification(u.p, &n);
        drain_rings(u.p);
        if (c.slot == PLATMOD_SLOT_NONE) {
            EXPECT_TRUE(values.empty()) << c.type;
        } else {
            // Since all eight slots write to one list, a size of 1 also proves that no other slot
            // was called. For the enabled eye the value is translated on the way: the tracker's 2
            // arrives as 1 and its 3 as 2.
            ASSERT_EQ(values.size(), 1U) << c.type;
            EXPECT_EQ(values[0].first, c.slot) << c.type;
            EXPECT_EQ(values[0].second, c.slot_value) << c.type;
        }
        if (c.public_type == ~0U) {
            EXPECT_TRUE(app.records.empty()) << c.type;
        } else {
            ASSERT_EQ(app.records.size(), 1U) << c.type;
            EXPECT_EQ(app.records[0].type, c.public_type) << c.type;
            EXPECT_EQ(app.records[0].value_kind, c.public_kind) << c.type;
            // Also compared where the kind is 0, so a notification without a value must carry 0
            // and not leftover bytes.
            EXPECT_EQ(app.records[0].value.uint32_value, c.public_value) << c.type;
        }
    }
}

// The fault text must end up in two places, the record for the application and the module's own
// state. Both notifications are queued before one drain and must come out in the order they went
// in.
TEST(Notifications, StateTextsAndFrequencyReachTheApplicationAndTheCache) {
    module_unit u;
    recorder<zorva_notification_t> app;
    u.subscribe(PLATMOD_SLOT_NOTIFICATIONS, &recorder<zorva_notification_t>::on, &app);
    tracker_notification fault{};
    fault.type = TRACKER_NOTIFICATION_FAULT;
    std::strcpy(fault.value.text, "lens dirty");
    tracker_notification frequency{};
    frequency.type = TRACKER_NOTIFICATION_OUTPUT_FREQUENCY;
    frequency.value.f32 = 90.0F;
    (void)platmod_tracker_callbacks.notification(u.p, &fault);
    (void)platmod_tracker_callbacks.notification(u.p, &frequency);
    drain_rings(u.p);
    ASSERT_EQ(app.records.size(), 2U);
    EXPECT_EQ(app.records[0].type, ZORVA_NOTIFICATION_TYPE_FAULT);
    EXPECT_STREQ(app.records[0].value.text, "lens dirty");
    EXPECT_STREQ(u.p->state.fault, "lens dirty");
    EXPECT_EQ(app.records[1].value_kind, ZORVA_NOTIFICATION_VALUE_FLOAT);
    EXPECT_EQ(app.records[1].value.float_value, 90.0F);
}

// The two poses are identical and are drained together after the area changed, yet only the second
// is moved, so the first must keep the position it had on arrival. The centre is halfway between
// the opposite corners (40, 10, 0) and (0, 0, 0), which is (20, 5, 0): 100 becomes 80 and 0
// becomes -5. A validity word of 3 is delivered as 0, since only 1 means valid.
TEST(Notifications, NewDisplayAreaMovesTheNextHeadPose) {
    module_unit u;
    recorder<platmod_head_pose_t> got;
    u.subscribe(PLATMOD_SLOT_HEAD_POSE, &recorder<platmod_head_pose_t>::on, &got);
    onsp_head_pose pose{};
    pose.timestamp = 9;
    pose.position[0] = 100;
    pose.position_validity = 1;
    pose.rotation_validity[1] = 3;
    receive_head_pose_services(u.p, &pose);
    tracker_notification area{};
    area.type = TRACKER_NOTIFICATION_DISPLAY_AREA;
    const float corners[9] = {0, 10, 0, 40, 10, 0, 0, 0, 0};
    std::memcpy(area.value.display_area, corners, sizeof corners);
    (void)platmod_tracker_callbacks.notification(u.p, &area);
    receive_head_pose_services(u.p, &pose);
    drain_rings(u.p);
    ASSERT_EQ(got.records.size(), 2U);
    EXPECT_EQ(got.records[0].position[0], 100.0F) << "no area yet: unchanged";
    EXPECT_EQ(got.records[1].position[0], 80.0F) << "the centre (20, 5, 0) subtracted";
    EXPECT_EQ(got.records[1].position[1], -5.0F);
    EXPECT_EQ(got.records[1].position_validity, 1U);
    EXPECT_EQ(got.records[1].rotation_validity[1], 0U);
}

} // namespace

namespace {

// A subscriber's first value against a change that processing delivers on another thread at the same time: the
// test's thread holds the callback mutex, as processing does while it delivers, and announces the change while
// the subscription waits for it. The subscriber must end with the new value, not the one before the change.
TEST(Notifications, AChangeDuringASubscriptionIsNeitherLostNorOutdone) {
    struct race_case {
        const char* what;
        tracker_notification_type change;
        uint32_t (*subscribe)(platmod_t*, std::vector<float>*);
    };
    const float announced_area[9] = {-1, 2, 3, 4, 5, 6, 7, 8, 9};
    const race_case cases[] = {
        {"device paused", TRACKER_NOTIFICATION_DEVICE_PAUSED,
         [](platmod_t* p, std::vector<float>* got) {
             return platmod_property_device_paused_subscribe(
                 p, 0, [](uint32_t v, void* user) { static_cast<std::vector<float>*>(user)->push_back(float(v)); },
                 got);
         }},
        {"power save", TRACKER_NOTIFICATION_POWER_SAVE_ON,
         [](platmod_t* p, std::vector<float>* got) {
             return platmod_property_power_save_active_subscribe(
                 p, 0, [](uint32_t v, void* user) { static_cast<std::vector<float>*>(user)->push_back(float(v)); },
                 got);
         }},
        {"display area", TRACKER_NOTIFICATION_DISPLAY_AREA,
         [](platmod_t* p, std::vector<float>* got) {
             return platmod_property_display_area_subscribe(
                 p, 0,
                 [](const platmod_display_area_t* area, void* user) {
                     static_cast<std::vector<float>*>(user)->push_back(area->top_left[0]);
                 },
                 got);
         }},
    };
    for (const race_case& c : cases) {
        module_unit u;
        // The cached state starts as known, with 0 for both switches, while the changes announce
        // 1. A subscription that hands over what it read before the change therefore leaves a
        // visible 0 in `got`.
        u.p->state.status_known = 1;
        u.p->state.device_paused = {0, 1};
        u.p->state.power_save_active = {0, 1};
        std::vector<float> got;
        uint32_t result = 99;
        // Declared outside the locked block because it may be joined only after the mutex is
        // released; joining inside would wait for a subscriber that is itself waiting for the
        // mutex.
        std::thread subscriber;
        {
            sif_lock_guard delivering(u.p->callback_mutex);
            subscriber = std::thread([&] { result = c.subscribe(u.p, &got); });
            // Time for a subscription that reads before it locks to do so; one that locks first just waits.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            tracker_notification change{};
            change.type = c.change;
            // Filled in for all three cases, though only the display area case expects to see it;
            // the other two expect 1 because of the notification's type.
            std::memcpy(change.value.display_area, announced_area, sizeof announced_area);
            (void)platmod_tracker_callbacks.notification(u.p, &change);
            drain_rings(u.p);
        }
        subscriber.join();
        EXPECT_EQ(result, 0U) << c.what;
        // Delivers whatever is still queued now that the subscription is complete, so a change
        // that would arrive late or twice is in `got` before the comparison.
        drain_rings(u.p);
        const float now = c.change == TRACKER_NOTIFICATION_DISPLAY_AREA ? announced_area[0] : 1.0F;
        // Exactly one value is accepted. {0, 1} would mean the old value was handed over first,
        // {1, 1} that the change was delivered twice, and an empty list that it was lost.
        EXPECT_EQ(got, std::vector<float>{now}) << c.what;
    }
}

} // namespace
