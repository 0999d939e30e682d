// Reading and writing a device's settings through an external service: values travel unchanged or converted, and
// what the device did not announce is refused without a request.

#include <zorva/zorva_config.h>
#include <zorva/zorva_wearable.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "service_fixture.h"

namespace {

using corlane_sim::property_get;
using corlane_sim::property_set;

TEST_F(external_device, TheDisplayAreaTravelsUnchangedBothWays) {
    clp_property_value stored{};
    // Gives -2.0, -1.5 and so on up to 2.0. The nine values differ, so a swapped coordinate shows,
    // and each is a multiple of 0.5, which a float holds exactly.
    for (int i = 0; i < 9; ++i) stored.display_area[i] = 0.5f * static_cast<float>(i) - 2.0f;
    service->set_property(CLP_PROPERTY_ENUM_DISPLAY_AREA, stored);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);

    zorva_display_area_t area{};
    ASSERT_EQ(zorva_get_display_area(device, &area), ZORVA_ERROR_NO_ERROR);
    // Comparing bytes works because the public struct is three points of three floats, in the same
    // order as the nine floats of the property.
    EXPECT_EQ(std::memcmp(&area, stored.display_area, sizeof area), 0);

    const zorva_display_area_t written{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    ASSERT_EQ(zorva_set_display_area(device, &written), ZORVA_ERROR_NO_ERROR);
    const auto sets = service->requests(property_set(CLP_PROPERTY_ENUM_DISPLAY_AREA));
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(std::memcmp(sets[0]->packet.record.property.display_area, &written, sizeof written), 0);
    EXPECT_EQ(zorva_set_display_area(device, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(zorva_get_display_area(device, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
}

TEST_F(external_device, TheEnabledEyeIsRenumberedBothWays) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    // The public constant on the left, the number the service must receive on the right: left is
    // 1, right is 2 and both is 0.
    const struct {
        uint32_t written;
        uint32_t sent;
    } writes[] = {{ZORVA_EYE_LEFT, 1}, {ZORVA_EYE_RIGHT, 2}, {ZORVA_EYE_BOTH, 0}};
    for (const auto& w : writes) {
        ASSERT_EQ(zorva_set_enabled_eye(device, w.written), ZORVA_ERROR_NO_ERROR);
        // The service keeps the requests of the earlier rounds too, so the last one is the one
        // just written.
        EXPECT_EQ(
            service->requests(property_set(CLP_PROPERTY_ENUM_ENABLED_EYE)).back()->packet.record.property.enabled_eye,
            w.sent);
    }
    const std::size_t sent = service->requests(property_set(CLP_PROPERTY_ENUM_ENABLED_EYE)).size();
    // Three is not a public eye value. The unchanged count shows that it is refused before a
    // request is made.
    EXPECT_EQ(zorva_set_enabled_eye(device, 3), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(service->requests(property_set(CLP_PROPERTY_ENUM_ENABLED_EYE)).size(), sent);

    // The way back uses the same pairs, and a stored number outside them, here 7, reads as both
    // eyes and not as an error.
    const struct {
        uint32_t stored;
        uint32_t read;
    } reads[] = {{1, ZORVA_EYE_LEFT}, {2, ZORVA_EYE_RIGHT}, {0, ZORVA_EYE_BOTH}, {7, ZORVA_EYE_BOTH}};
    for (const auto& r : reads) {
        clp_property_value value{};
        value.enabled_eye = r.stored;
        service->set_property(CLP_PROPERTY_ENUM_ENABLED_EYE, value);
        // Starts at a value that no row expects, so a read that succeeds without writing is
        // noticed.
        uint32_t eye = 99;
        ASSERT_EQ(zorva_get_enabled_eye(device, &eye), ZORVA_ERROR_NO_ERROR);
        EXPECT_EQ(eye, r.read) << "stored " << r.stored;
    }
}

TEST_F(external_device, TextsAreCutToTheirFieldsAndTerminated) {
    clp_property_value name{};
    // A name longer than the public field: of its 100 characters 63 arrive, followed by the
    // terminator.
    std::memset(name.device_name, 'n', 100);
    service->set_property(CLP_PROPERTY_ENUM_DEVICE_NAME, name);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    // Eight bytes more than the field, filled with 'x' below. A write past the end would change
    // the first of them, which is checked after the read.
    char read[ZORVA_DEVICE_NAME_SIZE + 8];
    std::memset(read, 'x', sizeof read);
    ASSERT_EQ(zorva_get_device_name(device, read), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(std::string(read), std::string(63, 'n'));
    EXPECT_EQ(read[ZORVA_DEVICE_NAME_SIZE], 'x');

    // A text that is too long is cut and not refused: of 300 characters the service gets 255 and a
    // terminator.
    const std::string long_id(300, 'd');
    ASSERT_EQ(zorva_set_display_id(device, long_id.c_str()), ZORVA_ERROR_NO_ERROR);
    const auto sets = service->requests(property_set(CLP_PROPERTY_ENUM_DISPLAY_ID));
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_EQ(std::string(sets[0]->packet.record.property.display_id), std::string(255, 'd'));
    EXPECT_EQ(zorva_set_device_name(device, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
}

TEST_F(external_device, OutputFrequenciesAreCheckedWrittenAndListed) {
    const float offered[] = {30.0f, 60.0f, 120.0f};
    // The enumeration carries 32-bit words, so each float goes in as its bit pattern. A cast would
    // send the number 30 instead of the bits of 30.0f.
    std::vector<uint32_t> bits;
    for (const float f : offered) {
        uint32_t b = 0;
        std::memcpy(&b, &f, sizeof b);
        bits.push_back(b);
    }
    service->set_enumeration(bits);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(zorva_set_output_frequency(device, -1.0f), ZORVA_ERROR_INVALID_PARAMETER);
    // NaN needs its own case: it compares false with every number, so a plain test for less than
    // zero would let it through.
    EXPECT_EQ(zorva_set_output_frequency(device, std::nanf("")), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_EQ(zorva_set_output_frequency(nullptr, -1.0f), ZORVA_ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(service->requests(property_set(CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY)).empty());
    // Zero is the lowest value accepted. It is sent although it is not among the offered
    // frequencies, so the setter does not check against that list.
    ASSERT_EQ(zorva_set_output_frequency(device, 0.0f), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(service->requests(property_set(CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY)).size(), 1u);

    // The callback runs once per frequency and appends to the object given as `user`; the
    // comparison below therefore checks the order as well as the values.
    struct listed {
        std::vector<float> frequencies;
        static void receive(float frequency, void* user) {
            static_cast<listed*>(user)->frequencies.push_back(frequency);
        }
    } got;
    ASSERT_EQ(zorva_enumerate_output_frequencies(device, &listed::receive, &got), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(got.frequencies, std::vector<float>(std::begin(offered), std::end(offered)));
}

TEST_F(external_device, WhatTheDeviceDidNotAnnounceIsRefusedWithoutARequest) {
    // The lists have to be changed before connecting, because the device takes over the
    // announcement at that moment.
    clp_connect_response& offer = service->offer();
    // Reading, writing and enumerating have separate lists. Each of the three removals takes away
    // one operation on one property, and the calls below try exactly those.
    remove_id(offer.gettable_properties, &offer.gettable_property_count, CLP_PROPERTY_ENUM_DISPLAY_ID);
    remove_id(offer.settable_properties, &offer.settable_property_count, CLP_PROPERTY_ENUM_LENS_CONFIGURATION);
    remove_id(offer.enumerable_properties, &offer.enumerable_property_count,
              CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY);
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    char id[ZORVA_DISPLAY_ID_SIZE];
    EXPECT_EQ(zorva_get_display_id(device, id), ZORVA_ERROR_NOT_SUPPORTED);
    EXPECT_TRUE(service->requests(property_get(CLP_PROPERTY_ENUM_DISPLAY_ID)).empty());
    const zorva_lens_configuration_t lenses{};
    EXPECT_EQ(zorva_set_lens_configuration(device, &lenses), ZORVA_ERROR_NOT_SUPPORTED);
    // Starts at 9 to show that the 0 was written. Asking whether a property is writable succeeds
    // even when the answer is no.
    uint32_t writable = 9;
    EXPECT_EQ(zorva_lens_configuration_writable(device, &writable), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(writable, 0u);
    EXPECT_EQ(zorva_enumerate_output_frequencies(
                  device, [](float, void*) {}, nullptr),
              ZORVA_ERROR_NOT_SUPPORTED);
    // The gateway, and the export, each write their line.
    EXPECT_EQ(log.count_containing("\"ZORVA_ERROR_NOT_SUPPORTED\" (00000003) in function \"zorva_get_display_id\""),
              1u);
    EXPECT_EQ(log.count_containing("\"ZORVA_ERROR_NOT_SUPPORTED\" (00000003) in function \"zorva_property_get\""), 1u);
}

TEST_F(external_device, ARefusalOfTheServiceArrivesAsItsPublicCodeAndLeavesTheOutputAlone) {
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    // The first three statuses keep their meaning as public codes. A version mismatch in answer to
    // a property read comes out as the general internal error.
    const struct {
        uint32_t status;
        zorva_error_t result;
    } cases[] = {
        {CLP_ERROR_ENUM_NOT_SUPPORTED, ZORVA_ERROR_NOT_SUPPORTED},
        {CLP_ERROR_ENUM_OPERATION_FAILED, ZORVA_ERROR_OPERATION_FAILED},
        {CLP_ERROR_ENUM_TOO_MANY_SUBSCRIBERS, ZORVA_ERROR_TOO_MANY_SUBSCRIBERS},
        {CLP_ERROR_ENUM_VERSION_MISMATCH, ZORVA_ERROR_INTERNAL},
    };
    for (const auto& c : cases) {
        // Scripts one answer for the read that follows, so each round sees its own status.
        service->script(property_get(CLP_PROPERTY_ENUM_ADVANCED_GAZE_OUTPUT_FREQUENCY), {c.status});
        // A value no device would report, which must still be there after the refused read.
        float frequency = -7.0f;
        EXPECT_EQ(zorva_get_output_frequency(device, &frequency), c.result) << c.status;
        EXPECT_EQ(frequency, -7.0f);
    }
}

TEST_F(external_device, TheMountingIsTheOneSentAtConnection) {
    const float mounting[9] = {0, 1.5f, 20, 1, 2, 3, 4, 5, 6};
    std::memcpy(service->offer().geometry_mounting, mounting, sizeof mounting);
    // Replaces the leading 0 after the copy, so that `value_1` cannot match a field that was
    // merely zeroed. The other checks pick elements by position: `angle` is element 2, which is
    // 20, and `offset_2[2]` is element 8, the last, which is 6.
    service->offer().geometry_mounting[0] = 42;
    ASSERT_EQ(connect(), ZORVA_ERROR_NO_ERROR);
    zorva_geometry_mounting_t geometry{};
    ASSERT_EQ(zorva_get_geometry_mounting(device, &geometry), ZORVA_ERROR_NO_ERROR);
    EXPECT_EQ(geometry.value_1, 42u);
    EXPECT_EQ(geometry.angle, 20.0f);
    EXPECT_EQ(geometry.offset_2[2], 6.0f);
    EXPECT_EQ(zorva_get_geometry_mounting(device, nullptr), ZORVA_ERROR_INVALID_PARAMETER);
}

} // namespace
