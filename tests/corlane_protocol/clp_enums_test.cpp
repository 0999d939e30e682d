#include "corlane_protocol/clp_enums.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

struct name_case {
    const char* (*name)(uint32_t);
    uint32_t value;
    const char* expected;
};

const char* subscription_of_kind_4(uint32_t id) {
    return clp_subscription_string(4, id);
}

TEST(ClpNames, NamesEveryFamilyAndTheirUndefinedValues) {
    const name_case cases[] = {
        {clp_operation_string, 0, "CLP_OPERATION_ENUM_INVALID_OPERATION"},
        {clp_operation_string, 11, "CLP_OPERATION_ENUM_COMPOUND_STREAM_PACKAGE"},
        {clp_operation_string, 12, "CLP_OPERATIONCOUNT"},
        {clp_operation_string, 13, "Undefined clp operation (0xd)."},
        {clp_stream_string, 22, "CLP_STREAM_ENUM_DIAGNOSTICS_IMAGE"},
        {clp_stream_string, 26, "CLP_STREAMCOUNT"},
        {clp_stream_string, 27, "Undefined clp stream (0x1b)."},
        {clp_compound_stream_string, 4, "CLP_COMPOUND_STREAM_ENUM_WEARABLE_ADVANCED"},
        {clp_compound_stream_string, 5, "CLP_COMPOUNDSTREAMCOUNT"},
        // Unknown compound streams borrow the stream text.
        {clp_compound_stream_string, 9, "Undefined clp stream (0x9)."},
        {clp_property_string, 19, "CLP_PROPERTY_ENUM_CALIBRATION_STIMULUS_POINTS"},
        {clp_property_string, 20, "CLP_PROPERTYCOUNT"},
        {clp_property_string, 255, "Undefined clp property (0xff)."},
        {clp_error_enum_string, 16, "CLP_ERROR_ENUM_TOO_MANY_SUBSCRIBERS"},
        {clp_error_enum_string, 17, "Undefined clp_enum error (0x11)."},
        {clp_error_enum_string, 18, "CLP_ERROR_ENUM_CONNECTION_FAILED_DRIVER"},
        {clp_error_enum_string, 20, "Undefined clp_enum error (0x14)."},
        {clp_error_string, 5, "CLP_ERROR_BUFFER_TOO_SMALL"},
        {clp_error_string, 6, "Undefined clp error (0x6)."},
        {subscription_of_kind_4, 1, "Undefined subscription (0x4)."},
    };
    for (const auto& c : cases) EXPECT_STREQ(c.name(c.value), c.expected) << c.value;
}

TEST(ClpNames, SubscriptionsAreNamedByTheirKind) {
    EXPECT_STREQ(clp_subscription_string(CLP_SUBSCRIPTION_KIND_PROPERTY_NOTIFICATION, 8),
                 "CLP_PROPERTY_ENUM_DEVICE_NAME");
    EXPECT_STREQ(clp_subscription_string(CLP_SUBSCRIPTION_KIND_STREAM, 3), "CLP_STREAM_ENUM_GAZE_POINT");
    EXPECT_STREQ(clp_subscription_string(CLP_SUBSCRIPTION_KIND_CUSTOM_STREAM, 5),
                 "CLP_STREAM_ENUM_EYE_POSITION_NORMALIZED (id : 5)");
    EXPECT_STREQ(clp_subscription_string(CLP_SUBSCRIPTION_KIND_CUSTOM_STREAM, 4000),
                 "Undefined clp stream (0xfa0). (id : 4000)");
    EXPECT_STREQ(clp_subscription_string(CLP_SUBSCRIPTION_KIND_COMPOUND_STREAM, 2),
                 "CLP_COMPOUND_STREAM_ENUM_USER_POSITION_GUIDE_XYZ");
}

TEST(ClpNames, UndefinedTextsBelongToTheCallingThread) {
    const char* mine = clp_subscription_string(CLP_SUBSCRIPTION_KIND_CUSTOM_STREAM, 1);
    std::string other;
    std::thread([&] { other = clp_subscription_string(CLP_SUBSCRIPTION_KIND_CUSTOM_STREAM, 2); }).join();
    EXPECT_STREQ(mine, "CLP_STREAM_ENUM_CUSTOM (id : 1)");
    EXPECT_EQ(other, "CLP_STREAM_ENUM_HEADPOSE (id : 2)");
}

} // namespace
