#include "corlane_ipc_service/usage_statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "corlane_protocol/clp_enums.h"

namespace {

struct usage_log {
    std::vector<std::string> events;

    static void connected(void* user, uint64_t key, const char* url, const char* name) {
        static_cast<usage_log*>(user)->events.push_back("connect " + std::to_string(key) + " " + url + " " + name);
    }
    static void disconnected(void* user, uint64_t key) {
        static_cast<usage_log*>(user)->events.push_back("disconnect " + std::to_string(key));
    }
    static void report(void* user, uint64_t /*key*/, const char* name, const char* value) {
        static_cast<usage_log*>(user)->events.push_back(std::string(name) + "=" + value);
    }
    usage_statistics_sink_t sink() { return {this, &connected, &disconnected, &report}; }
};

constexpr uint64_t slot1_generation5 = (uint64_t{1} << 32) | 5;

TEST(usage_statistics, names_each_event_and_swaps_the_handle_halves_for_the_key) {
    EXPECT_EQ(usage_key(slot1_generation5), (uint64_t{5} << 32) | 1);
    usage_log log;
    const usage_statistics_sink_t sink = log.sink();
    usage_report_client_connected(&sink, slot1_generation5, "clp-embedded://dev", 0, "viewer");
    usage_report_subscription(&sink, 0, USAGE_KIND_STREAM, CLP_STREAM_ENUM_GAZE_POINT, false);
    usage_report_subscription(&sink, 0, USAGE_KIND_CUSTOM_STREAM, 99, true);
    usage_report_subscription(&sink, 0, USAGE_KIND_COMPOUND_STREAM, CLP_COMPOUND_STREAM_ENUM_WEARABLE, true);
    usage_report_subscription(&sink, 0, USAGE_KIND_PROPERTY, CLP_PROPERTY_ENUM_FIELD_OF_USE, true);
    usage_report_command(&sink, 0, CLP_COMMAND_ENUM_CALIBRATION_START);
    usage_report_client_disconnected(&sink, slot1_generation5);
    const std::string key = std::to_string(usage_key(slot1_generation5));
    EXPECT_EQ(log.events, (std::vector<std::string>{
                              "connect " + key + " clp-embedded://dev viewer",
                              "ondrel.usages.client.connected=not_selected",
                              "ondrel.usages.client.gazepoint_unsubscribed=",
                              "ondrel.usages.client.custom_stream_subscribed=",
                              "ondrel.usages.client.compound_wearable_subscribed=",
                              "ondrel.usages.client.field_of_use_notification_subscribed=",
                              "ondrel.usages.client.calibration_start=",
                              "ondrel.usages.client.disconnected=",
                              "disconnect " + key,
                          }));
}

TEST(usage_statistics, items_without_a_name_and_incomplete_sinks_report_nothing) {
    usage_log log;
    const usage_statistics_sink_t sink = log.sink();
    usage_report_subscription(&sink, 0, USAGE_KIND_STREAM, 12, true);
    usage_report_subscription(&sink, 0, USAGE_KIND_PROPERTY, CLP_PROPERTY_ENUM_DISPLAY_AREA, true);
    usage_report_subscription(&sink, 0, 7, 1, true);
    for (uint32_t command : {1U, 3U, 4U, 5U, 6U, 7U, 8U, 22U, 23U, 24U}) {
        usage_report_command(&sink, 0, command);
    }
    EXPECT_TRUE(log.events.empty());
    for (int missing = 0; missing < 3; ++missing) {
        usage_statistics_sink_t partial = sink;
        if (missing == 0) {
            partial.client_connected = nullptr;
        } else if (missing == 1) {
            partial.client_disconnected = nullptr;
        } else {
            partial.report = nullptr;
        }
        usage_report_client_connected(&partial, 0, "u", 1, "p");
        usage_report_client_disconnected(&partial, 0);
        usage_report_command(&partial, 0, CLP_COMMAND_ENUM_CUSTOM_COMMAND);
    }
    EXPECT_TRUE(log.events.empty());
    EXPECT_STREQ(usage_field_of_use_name(1), "interactive");
    EXPECT_STREQ(usage_field_of_use_name(2), "analytical");
    EXPECT_STREQ(usage_field_of_use_name(3), "not_selected");
}

} // namespace
