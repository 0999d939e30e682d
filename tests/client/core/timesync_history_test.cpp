// The offset that the last clock exchanges give: the shortest round trip weighted by age, the newest on ties; and
// what the clock exports answer for each result of an exchange.

#include <gtest/gtest.h>

#include "client/core/device_timesync.h"
#include "client/core/timesync_history.h"

namespace {

struct exchange {
    int64_t response_us; // when the reply arrived
    int64_t round_trip_us;
    int64_t offset_us; // what this exchange alone gives
};

// Feeds the exchanges in order and returns the offset in force after the last; -1 when the last was not recorded.
int64_t offset_after(std::initializer_list<exchange> exchanges, timesync_history* history) {
    int64_t offset = -1;
    for (const exchange& e : exchanges) {
        const int64_t request = e.response_us - e.round_trip_us;
        // (request + response) / 2 - tracker = offset, with an even round trip to keep the halves whole.
        const int64_t tracker = (request + e.response_us) / 2 - e.offset_us;
        if (!timesync_history_add(history, request, e.response_us, tracker, &offset)) offset = -1;
    }
    return offset;
}

TEST(TimesyncHistory, ChoosesTheShortestRoundTripWeightedByAge) {
    const struct {
        const char* what;
        std::initializer_list<exchange> exchanges;
        int64_t offset;
    } cases[] = {
        // 334 x 2000 and 34 x 800 = 27200 both lose to 1 x 1500.
        {"the newest wins", {{0, 2000, 11}, {9000000, 800, 22}, {10000000, 1500, 33}}, 33},
        // 3 x 900 = 2700 is below 3000.
        {"an older and shorter one wins", {{1000000, 900, 11}, {1060000, 3000, 22}}, 11},
        {"a tie goes to the newest", {{1000000, 1000, 11}, {1000000, 1000, 22}}, 22},
        {"older than 30 s is never chosen", {{0, 2, 11}, {30000001, 5000, 22}}, 22},
        {"exactly 6 ms is recorded", {{1000000, 6000, 44}}, 44},
    };
    for (const auto& c : cases) {
        timesync_history history{};
        EXPECT_EQ(offset_after(c.exchanges, &history), c.offset) << c.what;
    }
}

TEST(TimesyncHistory, ASlowExchangeChangesNothing) {
    timesync_history history{};
    ASSERT_EQ(offset_after({{1000000, 100, 5}}, &history), 5);
    EXPECT_EQ(offset_after({{1000100, 6002, 9}}, &history), -1);
    EXPECT_EQ(timesync_history_count(&history), 1);
}

TEST(TimesyncHistory, KeepsTheLastTenAndForgetsOnClear) {
    timesync_history history{};
    // Twelve samples; the two oldest had the shortest round trips and would win were they kept.
    EXPECT_EQ(offset_after({{0, 2, 1}, {1, 2, 2}}, &history), 2);
    for (int i = 0; i < 10; ++i) {
        (void)offset_after({{2 + i, 4000, 100 + i}}, &history);
    }
    EXPECT_EQ(timesync_history_count(&history), 10);
    EXPECT_EQ(offset_after({{20, 4000, 500}}, &history), 500);
    timesync_history_clear(&history);
    EXPECT_EQ(timesync_history_count(&history), 0);
}

} // namespace

namespace {

TEST(ClockExchanges, EveryDeviceResultHasItsPublicMeaning) {
    // By value, as the device core numbers its results; past the end is internal.
    const zorva_error_t want[] = {
        ZORVA_ERROR_NO_ERROR,                     // 0 no error
        ZORVA_ERROR_INTERNAL,                     // 1 internal
        ZORVA_ERROR_NOT_SUPPORTED,                // 2 not supported
        ZORVA_ERROR_INTERNAL,                     // 3 invalid parameter
        ZORVA_ERROR_CONNECTION_FAILED,            // 4 connection failed
        ZORVA_ERROR_INTERNAL,                     // 5 buffer too small
        ZORVA_ERROR_INTERNAL,                     // 6 allocation failed
        ZORVA_ERROR_INTERNAL,                     // 7 operation failed
        ZORVA_ERROR_CONNECTION_FAILED_DRIVER,     // 8 the driver's connection failed
        ZORVA_ERROR_INTERNAL,                     // 9 timed out
        ZORVA_ERROR_INTERNAL,                     // 10 not available
        ZORVA_ERROR_FIRMWARE_UPGRADE_IN_PROGRESS, // 11 firmware upgrade in progress
        ZORVA_ERROR_INTERNAL,                     // 12
    };
    for (uint32_t device = 0; device < std::size(want); ++device) {
        EXPECT_EQ(timesync_public_code(device), want[device]) << "device result " << device;
    }
}

} // namespace
