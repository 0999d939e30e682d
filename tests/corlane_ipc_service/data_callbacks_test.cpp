// Module records that a legacy tracker never produces, fed to the service's callbacks by hand: each must come out
// as its protocol record, field by field, with its bytes copied into buffers the message owns.

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "corlane_ipc_service/device_data.h"
#include "embedded_fixture.h"

namespace {

// Adds to the embedded fixture, which supplies the device, the recorder and the allocator, a way
// to take the queued package back out.
struct data_callbacks : embedded_fixture {
    // The one package the callback queued, or NULL; the test returns it to the pool.
    clp_packet* queued() {
        // Also catches a callback that queued twice. The check does not stop the test, so an empty
        // ring leads on to the NULL below, which callers must test before using the package.
        EXPECT_EQ(ring_buffer_count(&device()->subscription_ring), 1);
        ring_buffer_entry_t entry{};
        return ring_buffer_pop(&device()->subscription_ring, &entry) ? entry.message : nullptr;
    }
};

// The two arrays differ in length as well as content, so swapped images fail on the size already.
const uint8_t left_bytes[] = {1, 2, 3};
const uint8_t right_bytes[] = {9, 8, 7, 6};

// Equal content is not enough: a blob that still points at the source array is rejected, since the
// message must own its copy. The null test comes before memcmp reads the data.
bool same_bytes(const clp_blob& blob, const uint8_t* expected, uint64_t size) {
    return blob.size == size && blob.data != nullptr && blob.data != expected &&
           std::memcmp(blob.data, expected, size) == 0;
}

// One row of the conversion table. `feed` builds a module record on its own stack and passes it to
// the callback, and `check` runs after `feed` has returned, so it can see only what the callback
// copied. Both are lambdas without captures, as they must convert to plain function pointers.
// `operation` and `id` are what the queued package must carry.
struct conversion_case {
    const char* name;
    uint32_t operation;
    uint32_t id;
    void (*feed)(void* device);
    void (*check)(const clp_packet_record& record);
    const char* warning = nullptr; // logged for a value the protocol has no word for
};

// Neighbouring fields mostly get different values, so that a mix-up shows in the checks. Floats
// are compared exactly because they are passed on and not computed with. Validity words other than
// 1, such as 2 or 3, test that the protocol's flag becomes 0 while the values beside it are still
// copied.
const conversion_case conversions[] = {
    {"low-frequency head position", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_POSITION,
     [](void* device) {
         const platmod_low_frequency_head_t record{11, 1, {1.5F, 2.5F, 3.5F}};
         low_frequency_head_position_callback(&record, device);
     },
     [](const clp_packet_record& record) {
         const clp_low_frequency_head_record& out = record.stream.low_frequency_head_position;
         EXPECT_EQ(out.timestamp_us, 11);
         EXPECT_EQ(out.valid, 1);
         EXPECT_EQ(out.value[0], 1.5F);
         EXPECT_EQ(out.value[2], 3.5F);
     }},
    {"low-frequency head rotation, validity 2", CLP_OPERATION_ENUM_STREAM_PACKAGE,
     CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_ROTATION,
     [](void* device) {
         // The negative time checks that the stamp stays signed on its way through.
         const platmod_low_frequency_head_t record{-4, 2, {0.25F, -1.0F, 8.0F}};
         low_frequency_head_rotation_callback(&record, device);
     },
     [](const clp_packet_record& record) {
         const clp_low_frequency_head_record& out = record.stream.low_frequency_head_rotation;
         EXPECT_EQ(out.timestamp_us, -4);
         // Validity 2 is reported as not valid, yet the three values below still arrive.
         EXPECT_EQ(out.valid, 0);
         EXPECT_EQ(out.value[1], -1.0F);
         EXPECT_EQ(out.value[2], 8.0F);
     }},
    {"multiple faces", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION,
     [](void* device) {
         platmod_multiple_faces_position_t record{};
         record.timestamp_us = 21;
         record.count = 2;
         record.positions[0][2] = 3;
         record.positions[1][0] = 4;
         record.positions[2][0] = 99; // past the count
         multiple_faces_position_callback(&record, device);
     },
     [](const clp_packet_record& record) {
         const clp_multiple_faces_record& out = record.stream.multiple_faces_position;
         EXPECT_EQ(out.timestamp_us, 21);
         EXPECT_EQ(out.count, 2);
         EXPECT_EQ(out.positions[0][2], 3.0F);
         EXPECT_EQ(out.positions[1][0], 4.0F);
         // The module's third position held 99 but the count was 2, so this slot must read zero,
         // not the 99 or a value left from earlier use of the message.
         EXPECT_EQ(out.positions[2][0], 0.0F);
     }},
    {"multiple faces, more than fit", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION,
     [](void* device) {
         platmod_multiple_faces_position_t record{};
         // The count is far beyond what either record holds. The callback has to limit it before
         // copying; otherwise it would read and write past the position arrays.
         record.count = 1000;
         record.positions[63][1] = 6;
         multiple_faces_position_callback(&record, device);
     },
     [](const clp_packet_record& record) {
         EXPECT_EQ(record.stream.multiple_faces_position.count, clp_multiple_faces_max);
         // Limiting the count must not cost positions that do fit, so a high index is checked as
         // well.
         EXPECT_EQ(record.stream.multiple_faces_position.positions[63][1], 6.0F);
     }},
    {"user position guide", CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE,
     CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ,
     [](void* device) {
         const platmod_user_position_guide_t record{31, 1, {0.1F, 0.2F, 0.3F}, 3, {0.4F, 0.5F, 0.6F}};
         user_position_guide_callback(&record, device);
     },
     [](const clp_packet_record& record) {
         const clp_eye_pair_record& out = record.compound_stream.user_position_guide_xyz;
         EXPECT_EQ(out.timestamp_us, 31);
         EXPECT_EQ(out.left_valid, 1);
         EXPECT_EQ(out.left[2], 0.3F);
         // The right eye's validity 3 turns into 0, independently of the left eye's 1.
         EXPECT_EQ(out.right_valid, 0);
         EXPECT_EQ(out.right[0], 0.4F);
     }},
    {"wearable consumer", CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE, CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER,
     [](void* device) {
         platmod_wearable_consumer_t record{};
         record.timestamp_us = 41;
         // The members are pupil position, position guide, openness flag and closed flag. The left
         // eye pairs a valid position with a guide of validity 2 and the right eye does the
         // reverse, so a flag taken from the wrong member or the wrong eye fails a check.
         record.left = {{1, {0.1F, 0.2F}}, {2, {0.3F, 0.4F}}, 7, 0};
         record.right = {{0, {0.5F, 0.6F}}, {1, {0.7F, 0.8F}}, 0, 5};
         // Origin and direction come first, each with its validity, then the convergence flag and
         // distance, and last the two advice flags, here 1 and 2.
         record.combined = {{1, {1, 2, 3}}, {2, {4, 5, 6}}, 1, 650.0F, 1, 2};
         wearable_consumer_callback(&record, device);
     },
     [](const clp_packet_record& record) {
         const clp_wearable_consumer_record& out = record.compound_stream.wearable_consumer;
         EXPECT_EQ(out.timestamp_us, 41);
         EXPECT_EQ(out.left.pupil_position_valid, 1);
         EXPECT_EQ(out.left.pupil_position[1], 0.2F);
         EXPECT_EQ(out.left.position_guide_valid, 0); // only 1 is valid
         EXPECT_EQ(out.left.position_guide[0], 0.3F);
         EXPECT_EQ(out.left.eye_openness_valid, 1); // any set flag counts
         EXPECT_EQ(out.left.eye_closed, 0);
         EXPECT_EQ(out.right.pupil_position_valid, 0);
         EXPECT_EQ(out.right.position_guide[1], 0.8F);
         EXPECT_EQ(out.right.eye_openness_valid, 0);
         // Follows the same rule as the openness flag: the 5 counts as set and is passed on as 1,
         // not as 5.
         EXPECT_EQ(out.right.eye_closed, 1);
         EXPECT_EQ(out.combined_origin_valid, 1);
         EXPECT_EQ(out.combined_origin[2], 3.0F);
         EXPECT_EQ(out.combined_direction_valid, 0);
         EXPECT_EQ(out.combined_direction[0], 4.0F);
         EXPECT_EQ(out.convergence_distance_valid, 1);
         EXPECT_EQ(out.convergence_distance, 650.0F);
         EXPECT_EQ(out.improve_user_position, 1);
         // Unlike the two eye flags, this one is set by 1 alone, so the 2 becomes 0. Treating the
         // flag kinds alike would break one of these checks.
         EXPECT_EQ(out.increase_eye_relief, 0);
     }},
    {"wearable advanced", CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE, CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED,
     [](void* device) {
         platmod_wearable_advanced_t record{};
         record.timestamp_us = 51;
         // Here an eye holds origin, direction, pupil diameter, pupil position, position guide and
         // the two eye flags. The right eye mostly inverts the left eye's validity, and its
         // coordinates run on from 7 to 12, so each checked number has one possible source.
         record.left = {{1, {1, 2, 3}}, {0, {4, 5, 6}}, {1, 3.5F}, {1, {0.1F, 0.2F}}, {2, {0.3F, 0.4F}}, 1, 3};
         record.right = {{0, {7, 8, 9}}, {1, {10, 11, 12}}, {0, 4.5F}, {0, {0.5F, 0.6F}}, {1, {0.7F, 0.8F}}, 0, 0};
         // The advice flags are the reverse of those in the consumer record, 0 and 1, so between
         // them the two rows see both flags set and clear.
         record.combined = {{0, {1, 1, 1}}, {1, {0, 0, 1}}, 0, 1.0F, 0, 1};
         wearable_advanced_callback(&record, device);
     },
     [](const clp_packet_record& record) {
         const clp_wearable_advanced_record& out = record.compound_stream.wearable_advanced;
         EXPECT_EQ(out.timestamp_us, 51);
         EXPECT_EQ(out.left.origin_valid, 1);
         EXPECT_EQ(out.left.origin[2], 3.0F);
         EXPECT_EQ(out.left.direction_valid, 0);
         EXPECT_EQ(out.left.direction[0], 4.0F);
         EXPECT_EQ(out.left.pupil_diameter_valid, 1);
         EXPECT_EQ(out.left.pupil_diameter, 3.5F);
         EXPECT_EQ(out.left.pupil_position[1], 0.2F);
         EXPECT_EQ(out.left.position_guide_valid, 0);
         EXPECT_EQ(out.left.position_guide[1], 0.4F);
         EXPECT_EQ(out.left.eye_openness_valid, 1);
         // The 3 is another non-zero value that must come out as plain 1.
         EXPECT_EQ(out.left.eye_closed, 1);
         EXPECT_EQ(out.right.origin[0], 7.0F);
         EXPECT_EQ(out.right.direction_valid, 1);
         EXPECT_EQ(out.right.direction[2], 12.0F);
         EXPECT_EQ(out.right.pupil_diameter, 4.5F);
         EXPECT_EQ(out.right.position_guide_valid, 1);
         EXPECT_EQ(out.right.eye_closed, 0);
         EXPECT_EQ(out.combined_origin_valid, 0);
         EXPECT_EQ(out.combined_direction_valid, 1);
         EXPECT_EQ(out.combined_direction[2], 1.0F);
         EXPECT_EQ(out.improve_user_position, 0);
         EXPECT_EQ(out.increase_eye_relief, 1);
     }},
    {"wearable limited image", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE,
     [](void* device) {
         // The images have different words, sizes and bytes. The byte arrays have static storage,
         // so the check can still compare with them after this record is gone.
         const platmod_wearable_limited_image_t record{
             61, 62, {{{1, 2}, sizeof left_bytes, left_bytes}, {{3, 4}, sizeof right_bytes, right_bytes}}};
         wearable_limited_image_callback(&record, device);
     },
     [](const clp_packet_record& record) {
         const clp_wearable_limited_image_record& out = record.stream.wearable_limited_image;
         EXPECT_EQ(out.timestamp_us, 61);
         EXPECT_EQ(out.word, 62U);
         EXPECT_EQ(out.images[0].words[1], 2U);
         EXPECT_EQ(out.images[1].words[0], 3U);
         EXPECT_TRUE(same_bytes(out.images[0].data, left_bytes, sizeof left_bytes));
         // The second image is checked separately because each one needs its own copy and size.
         EXPECT_TRUE(same_bytes(out.images[1].data, right_bytes, sizeof right_bytes));
     }},
    {"wearable foveated", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_WEARABLE_FOVEATED,
     [](void* device) {
         // The tracking state is 2, followed by ten values from 10 to 19.
         const platmod_wearable_foveated_gaze_t record{71, 2, {10, 11, 12, 13, 14, 15, 16, 17, 18, 19}};
         wearable_foveated_callback(&record, device);
     },
     [](const clp_packet_record& record) {
         const clp_wearable_foveated_record& out = record.stream.wearable_foveated;
         EXPECT_EQ(out.timestamp_us, 71);
         // The protocol record keeps state and values in one array with the state in front, so
         // module value i lands at index i + 1: the first, 10, at index 1 and the last, 19, at
         // index 10.
         EXPECT_EQ(out.values[0], 2U);
         EXPECT_EQ(out.values[1], 10U);
         EXPECT_EQ(out.values[10], 19U);
     }},
    {"wearable foveated, unknown state", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_WEARABLE_FOVEATED,
     [](void* device) {
         const platmod_wearable_foveated_gaze_t record{72, 3, {5}};
         wearable_foveated_callback(&record, device);
     },
     [](const clp_packet_record& record) {
         // State 3 has no counterpart and is sent as 0. The record is still delivered with its
         // other values, and the row's warning text must be logged once.
         EXPECT_EQ(record.stream.wearable_foveated.values[0], 0U);
         EXPECT_EQ(record.stream.wearable_foveated.values[1], 5U);
     },
     "Received unknown wearable foveated tracking state"},
    {"secondary camera image", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE,
     [](void* device) {
         const platmod_secondary_camera_image_t record{81, {1, 2, 3, 4}, sizeof right_bytes, right_bytes};
         secondary_camera_image_callback(&record, device);
     },
     [](const clp_packet_record& record) {
         const clp_secondary_camera_image_record& out = record.stream.secondary_camera_image;
         EXPECT_EQ(out.timestamp_us, 81);
         EXPECT_EQ(out.values[0], 1U);
         EXPECT_EQ(out.values[3], 4U);
         EXPECT_TRUE(same_bytes(out.image, right_bytes, sizeof right_bytes));
     }},
    {"secondary camera image without bytes", CLP_OPERATION_ENUM_STREAM_PACKAGE, CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE,
     [](void* device) {
         // With size 0 and no data there is nothing to copy. The package must still be queued,
         // with a null pointer and size 0, and not be mistaken for a failed copy.
         const platmod_secondary_camera_image_t record{82, {}, 0, nullptr};
         secondary_camera_image_callback(&record, device);
     },
     [](const clp_packet_record& record) {
         EXPECT_EQ(record.stream.secondary_camera_image.image.data, nullptr);
         EXPECT_EQ(record.stream.secondary_camera_image.image.size, 0U);
     }},
    {"face id state", CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, CLP_PROPERTY_ENUM_FACE_ID_STATE,
     [](void* device) {
         const uint32_t value = 17;
         // The state is an argument of its own and the value comes by pointer. The number is
         // translated, not copied: module state 3 becomes protocol state 4, while 17 passes
         // unchanged.
         face_id_state_callback(3, &value, device);
     },
     [](const clp_packet_record& record) {
         EXPECT_EQ(record.property.face_id_state.state, 4U);
         EXPECT_EQ(record.property.face_id_state.value, 17U);
     }},
    {"face id state, unknown", CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, CLP_PROPERTY_ENUM_FACE_ID_STATE,
     [](void* device) {
         const uint32_t value = 5;
         // State 4 is not one the callback knows, so the protocol state is 0. Passing the number
         // straight through would give 4, which already stands for module state 3.
         face_id_state_callback(4, &value, device);
     },
     [](const clp_packet_record& record) { EXPECT_EQ(record.property.face_id_state.state, 0U); }},
    {"face id parameters", CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS,
     [](void* device) {
         const uint32_t value = 0xA5A5;
         face_id_parameters_callback(&value, device);
     },
     [](const clp_packet_record& record) { EXPECT_EQ(record.property.face_id_parameters, 0xA5A5U); }},
    {"display id that fills its field", CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION, CLP_PROPERTY_ENUM_DISPLAY_ID,
     [](void* device) {
         char text[platmod_text_bytes];
         // Leaves no NUL anywhere in the module's field, so the callback has to stop at the
         // field's size and not search for an end.
         std::memset(text, 'd', sizeof text);
         display_id_callback(text, device);
     },
     [](const clp_packet_record& record) {
         // The last character of the protocol field is given up for the terminator, which the
         // conversion to std::string depends on.
         EXPECT_EQ(std::string(record.property.display_id), std::string(clp_property_text_size - 1, 'd'));
     }},
};

// GoogleTest finds this function by argument-dependent lookup and prints the row's name in its
// messages instead of the raw bytes of the struct.
void PrintTo(const conversion_case& item, std::ostream* out) {
    *out << item.name;
}

// The fixture is already a GoogleTest test class, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class conversion : public data_callbacks, public ::testing::WithParamInterface<conversion_case> {};

// Feeds the row's record, takes the one package from the ring, checks its header and content, and
// gives it back to the pool.
TEST_P(conversion, reaches_the_subscribers_as_its_protocol_record) {
    const conversion_case& item = GetParam();
    if (item.operation == CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION) {
        item.feed(device()); // the first value after a subscription goes to the cache only
        // Nothing may be queued yet. The feed after this block sends the same value again and must
        // be announced, so the cached value does not suppress an equal one.
        EXPECT_EQ(ring_buffer_count(&device()->subscription_ring), 0);
    }
    item.feed(device());
    clp_packet* package = queued();
    // Stops here on NULL, as the lines below read through the pointer.
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->operation, item.operation);
    EXPECT_EQ(package->id, item.id);
    item.check(package->record);
    if (item.warning != nullptr) {
        // Exactly one match: the warning must appear and must not be repeated for a single record.
        EXPECT_EQ(recorder.count_containing(item.warning), 1U);
    }
    // A popped package belongs to the test. Once it is back, the free count must equal the full
    // pool, which shows that the callback took no further message and kept none.
    device_return_message(device(), package);
    EXPECT_EQ(device_free_messages(device()), device_message_count);
}

INSTANTIATE_TEST_SUITE_P(records, conversion, ::testing::ValuesIn(conversions),
                         [](const ::testing::TestParamInfo<conversion_case>& param) {
                             std::string name = param.param.name;
                             for (char& c : name) {
                                 // Parameter names in GoogleTest may hold only letters, digits and
                                 // underscores, so "face id state, unknown" becomes
                                 // "face_id_state__unknown". Row names must still differ after
                                 // this. The cast matters because isalnum is undefined for
                                 // negative char values.
                                 c = std::isalnum(static_cast<unsigned char>(c)) != 0 ? c : '_';
                             }
                             return name;
                         });

// A module that has these items calls back through the slot it was given, as the type of its record.
struct untyped_subscription {
    uint32_t kind;
    uint32_t id;
    // The name under which the fake module files the callback slot, so it has to match the
    // module's function name exactly.
    const char* operation;
    uint32_t package_operation;
    // Turns the untyped pointer back into this item's callback type and calls it once with a small
    // record.
    void (*call)(platmod_any_fn fn, void* user);
};

// Neither type can be deduced from the arguments, so both are named in the table. The cast must
// restore the exact type the callback was defined with, since calling through a different function
// type is undefined. The record is all zeros, because this test looks at the package's header and
// not at its content.
template <typename Fn, typename Record>
void call_with(platmod_any_fn fn, void* user) {
    const Record record{};
    reinterpret_cast<Fn>(fn)(&record, user);
}

// Needs its own caller, because the state is passed as an extra argument ahead of the value.
void call_face_id_state(platmod_any_fn fn, void* user) {
    const uint32_t value = 2;
    reinterpret_cast<platmod_face_id_state_fn>(fn)(1, &value, user);
}

void call_face_id_parameters(platmod_any_fn fn, void* user) {
    const uint32_t value = 2;
    reinterpret_cast<platmod_face_id_parameters_fn>(fn)(&value, user);
}

void call_display_id(platmod_any_fn fn, void* user) {
    // The rest of the array is filled with zeros, so the text is terminated.
    const char text[platmod_text_bytes] = "display";
    reinterpret_cast<platmod_display_id_fn>(fn)(text, user);
}

constexpr uint32_t stream_package = CLP_OPERATION_ENUM_STREAM_PACKAGE;
constexpr uint32_t compound_package = CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE;
// The test also compares rows with this constant to find those whose first value goes to the
// cache.
constexpr uint32_t notification = CLP_OPERATION_ENUM_PROPERTY_NOTIFICATION;

// Lists each item with the module function that subscribes to it, the operation its package must
// carry and a caller for its callback. Both head streams share one callback type and differ just
// in name and id, so the id check in the test is what reveals a swap of the two. A new row must
// pair the callback type with the record that type expects.
const untyped_subscription untyped_subscriptions[] = {
    {SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_POSITION,
     "platmod_stream_low_freq_head_position_subscribe", stream_package,
     &call_with<platmod_low_frequency_head_fn, platmod_low_frequency_head_t>},
    {SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_LOW_FREQUENCY_HEAD_ROTATION,
     "platmod_stream_low_freq_head_rotation_subscribe", stream_package,
     &call_with<platmod_low_frequency_head_fn, platmod_low_frequency_head_t>},
    {SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_MULTIPLE_FACES_POSITION,
     "platmod_stream_multiple_faces_position_subscribe", stream_package,
     &call_with<platmod_multiple_faces_position_fn, platmod_multiple_faces_position_t>},
    {SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_WEARABLE_LIMITED_IMAGE,
     "platmod_stream_wearable_limited_image_subscribe", stream_package,
     &call_with<platmod_wearable_limited_image_fn, platmod_wearable_limited_image_t>},
    {SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_WEARABLE_FOVEATED, "platmod_stream_wearable_foveated_gaze_subscribe",
     stream_package, &call_with<platmod_wearable_foveated_gaze_fn, platmod_wearable_foveated_gaze_t>},
    {SUBSCRIPTION_KIND_STREAM, CLP_STREAM_ENUM_SECONDARY_CAMERA_IMAGE,
     "platmod_stream_secondary_camera_image_subscribe", stream_package,
     &call_with<platmod_secondary_camera_image_fn, platmod_secondary_camera_image_t>},
    {SUBSCRIPTION_KIND_COMPOUND_STREAM, CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ,
     "platmod_compound_stream_user_position_guide_subscribe", compound_package,
     &call_with<platmod_eye_pair_fn, platmod_user_position_guide_t>},
    {SUBSCRIPTION_KIND_COMPOUND_STREAM, CLP_COMPOUND_STREAM_ENUM_WEARABLE_CONSUMER,
     "platmod_compound_stream_wearable_consumer_subscribe", compound_package,
     &call_with<platmod_wearable_consumer_fn, platmod_wearable_consumer_t>},
    {SUBSCRIPTION_KIND_COMPOUND_STREAM, CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED,
     "platmod_compound_stream_wearable_advanced_subscribe", compound_package,
     &call_with<platmod_wearable_advanced_fn, platmod_wearable_advanced_t>},
    {SUBSCRIPTION_KIND_PROPERTY, CLP_PROPERTY_ENUM_FACE_ID_STATE, "platmod_property_face_id_state_subscribe",
     notification, &call_face_id_state},
    {SUBSCRIPTION_KIND_PROPERTY, CLP_PROPERTY_ENUM_FACE_ID_PARAMETERS, "platmod_property_face_id_parameters_subscribe",
     notification, &call_face_id_parameters},
    {SUBSCRIPTION_KIND_PROPERTY, CLP_PROPERTY_ENUM_DISPLAY_ID, "platmod_property_display_id_subscribe", notification,
     &call_display_id},
};

// Goes the whole way round: subscribe through the service, fetch the slot the fake module was
// handed, call it as the module would, and look for the package.
TEST_F(data_callbacks, every_item_without_a_typed_subscription_hands_the_module_its_own_callback) {
    uint64_t subscriber = clis_no_client;
    // Replaces the placeholder with the client found on the server's subscription channel, on
    // whose behalf the subscriptions below are made.
    ASSERT_TRUE(handles_by_ids_lookup(device()->server, SERVER_CHANNEL_SUBSCRIPTION, 0, &subscriber));
    for (const untyped_subscription& item : untyped_subscriptions) {
        ASSERT_EQ(clis_device_subscribe(device(), subscriber, item.kind, item.id),
                  static_cast<uint32_t>(CLP_ERROR_ENUM_NO_ERROR))
            << item.operation;
        // The slot holds a function pointer and a user pointer, and both must be right: the
        // callback reaches its device through the user pointer alone.
        const platmod_callback_slot_t slot = fake_module_kept(item.operation);
        ASSERT_NE(slot.callback, nullptr) << item.operation;
        EXPECT_EQ(slot.user, device()) << item.operation;
        if (item.package_operation == notification) {
            // Without this extra call a property row would find an empty ring below, as its first
            // value is stored and not announced.
            item.call(slot.callback, slot.user); // the value the subscription starts with
        }
        item.call(slot.callback, slot.user);
        clp_packet* package = queued();
        ASSERT_NE(package, nullptr) << item.operation;
        EXPECT_EQ(package->operation, item.package_operation) << item.operation;
        EXPECT_EQ(package->id, item.id) << item.operation;
        // Returned on each pass, so the pool is full again before the next item. The ring is empty
        // too, which queued() needs because it expects one entry.
        device_return_message(device(), package);
    }
    EXPECT_EQ(device_free_messages(device()), device_message_count);
}

// Makes allocations fail in the middle of a conversion and checks that the message and a copy
// already made are both given back.
TEST_F(data_callbacks, a_copy_that_cannot_be_made_sends_nothing_and_keeps_nothing) {
    const platmod_wearable_limited_image_t limited{
        1, 0, {{{}, sizeof left_bytes, left_bytes}, {{}, sizeof right_bytes, right_bytes}}};
    const platmod_secondary_camera_image_t camera{2, {}, sizeof right_bytes, right_bytes};
    // The number of blocks in use beforehand is the reference for the leak check, as the fixture
    // has allocations of its own.
    const int64_t live = allocator.live_blocks();
    // fail_at takes a running request number. If 10 requests were made so far, 12 is set to fail:
    // the first image is copied as 11 and must be released again when the second cannot be.
    allocator.fail_at(allocator.requests() + 2); // the second image of the limited pair
    wearable_limited_image_callback(&limited, device());
    // Computed afresh, as the call above moved the request count on. Now the very next request
    // fails, which is the camera's single image.
    allocator.fail_at(allocator.requests() + 1);
    secondary_camera_image_callback(&camera, device());
    // Restores normal allocation before the checks and the fixture's clean-up run.
    allocator.fail_never();
    EXPECT_EQ(ring_buffer_count(&device()->subscription_ring), 0);
    // The count of live blocks shows that the first image's copy was freed; the pool count below
    // shows the same for the messages.
    EXPECT_EQ(allocator.live_blocks(), live);
    EXPECT_EQ(device_free_messages(device()), device_message_count);
    EXPECT_EQ(recorder.count_containing("MEMORY ALLOCATION FAILED"), 1U); // only the camera image says so
}

TEST_F(data_callbacks, an_empty_pool_drops_each_record_with_its_warning) {
    std::vector<clp_packet*> held;
    // Takes messages until the pool gives NULL. They are kept in `held`, since the test has to
    // hand them back at the end.
    while (clp_packet* message = device_take_message(device(), false)) {
        held.push_back(message);
    }
    const platmod_low_frequency_head_t head{};
    const platmod_multiple_faces_position_t faces{};
    const platmod_wearable_consumer_t consumer{};
    const uint32_t value = 1;
    char text[platmod_text_bytes] = "display";
    // From here on no callback can get a message. The two property callbacks warn on their very
    // first value, although with messages available that value would not have been queued.
    low_frequency_head_rotation_callback(&head, device());
    multiple_faces_position_callback(&faces, device());
    wearable_consumer_callback(&consumer, device());
    face_id_parameters_callback(&value, device());
    display_id_callback(text, device());
    EXPECT_EQ(ring_buffer_count(&device()->subscription_ring), 0);
    // The name in brackets is part of the expected text and does not always match the callback:
    // wearable_consumer_callback reports "wearable" and face_id_parameters_callback reports
    // "face_id_status".
    for (const char* warning : {"Failed to allocate message (low_frequency_head_rotation) from message pool",
                                "Failed to allocate message (multiple_faces_position) from message pool",
                                "Failed to allocate message (wearable) from message pool",
                                "Failed to allocate message (face_id_status) from message pool",
                                "Failed to allocate message (display_id) from message pool"}) {
        EXPECT_EQ(recorder.count_containing(warning), 1U) << warning;
    }
    // After these returns the pool must be exactly full, so the dropped records neither used up a
    // message nor gave one back twice.
    for (clp_packet* message : held) {
        device_return_message(device(), message);
    }
    EXPECT_EQ(device_free_messages(device()), device_message_count);
}

} // namespace
