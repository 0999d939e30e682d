#include "client/core/clp_results.h"

#include <gtest/gtest.h>

namespace {

TEST(ClpResults, EveryCorlaneResultHasItsPublicMeaning) {
    // By value, as the protocol numbers its results; the reserved values and those past the end are internal.
    const zorva_error_t want[] = {
        ZORVA_ERROR_NO_ERROR,                 // 0 no error
        ZORVA_ERROR_INTERNAL,                 // 1 internal
        ZORVA_ERROR_NOT_SUPPORTED,            // 2 not supported
        ZORVA_ERROR_CONNECTION_FAILED,        // 3 connection failed
        ZORVA_ERROR_ALREADY_SUBSCRIBED,       // 4 already subscribed
        ZORVA_ERROR_NOT_SUBSCRIBED,           // 5 not subscribed
        ZORVA_ERROR_INTERNAL,                 // 6 unknown operation
        ZORVA_ERROR_OPERATION_FAILED,         // 7 operation failed
        ZORVA_ERROR_INVALID_PARAMETER,        // 8 invalid parameter
        ZORVA_ERROR_INTERNAL,                 // 9 version mismatch
        ZORVA_ERROR_ALLOCATION_FAILED,        // 10 allocation failed
        ZORVA_ERROR_NOT_AVAILABLE,            // 11 not available
        ZORVA_ERROR_INTERNAL,                 // 12 unknown device URL
        ZORVA_ERROR_INTERNAL,                 // 13 already created
        ZORVA_ERROR_CALIBRATION_BUSY,         // 14 calibration in progress, by whoever
        ZORVA_ERROR_CALIBRATION_NOT_STARTED,  // 15 calibration not started
        ZORVA_ERROR_TOO_MANY_SUBSCRIBERS,     // 16 too many subscribers
        ZORVA_ERROR_INTERNAL,                 // 17 reserved
        ZORVA_ERROR_CONNECTION_FAILED_DRIVER, // 18 the driver's connection failed
        ZORVA_ERROR_INTERNAL,                 // 19 reserved
        ZORVA_ERROR_INTERNAL,                 // 20
    };
    for (uint32_t clp = 0; clp < std::size(want); ++clp) {
        EXPECT_EQ(zorva_error_from_clp(clp), want[clp]) << "corlane result " << clp;
    }
    for (const uint32_t unlisted : {25u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        EXPECT_EQ(zorva_error_from_clp(unlisted), ZORVA_ERROR_INTERNAL) << unlisted;
    }
}

} // namespace
