#include <gtest/gtest.h>

#include <random>

#include "sif/sif.h"

namespace {

__extension__ typedef unsigned __int128 exact_t;

uint64_t exact_muldiv(uint64_t value, uint32_t multiplier, uint64_t divisor) {
    return static_cast<uint64_t>(static_cast<exact_t>(value) * multiplier / divisor);
}

bool quotient_fits(uint64_t value, uint32_t multiplier, uint64_t divisor) {
    return static_cast<exact_t>(value) * multiplier / divisor <= UINT64_MAX;
}

TEST(SifMuldiv, MatchesExactArithmeticWhereTheProductNeedsMoreThan64Bits) {
    struct sample {
        uint64_t value;
        uint32_t multiplier;
        uint64_t divisor;
    };
    const sample samples[] = {
        {uint64_t{1} << 60, 1000000, 10000000},             // a counter near 2^60 at 10 MHz
        {(uint64_t{1} << 60) + 12345, 1000000, 3000000000}, // a 3 GHz counter
        {UINT64_MAX, 1000000, 1000000000},                  // nanoseconds
        {UINT64_MAX, UINT32_MAX, UINT64_MAX},               // the largest product, a quotient just below 2^32
        {UINT64_MAX, UINT32_MAX, (uint64_t{1} << 32)},      // the smallest divisor of the long path
        {UINT64_MAX, UINT32_MAX, UINT32_MAX},               // the largest divisor of the short path
        {UINT64_MAX - 1, UINT32_MAX, (uint64_t{1} << 63) + 1},
        {0, UINT32_MAX, 7},
        {123456789, 0, 3},
        {999, 1, 1},
    };
    for (const sample& s : samples) {
        ASSERT_TRUE(quotient_fits(s.value, s.multiplier, s.divisor));
        EXPECT_EQ(sif_muldiv64(s.value, s.multiplier, s.divisor), exact_muldiv(s.value, s.multiplier, s.divisor))
            << s.value << " * " << s.multiplier << " / " << s.divisor;
    }

    // Random cases on both sides of 32-bit divisors, with a fixed seed so that a failure repeats.
    std::mt19937_64 random(20240501);
    int checked = 0;
    for (int i = 0; i < 200000; ++i) {
        const uint64_t value = random() >> (random() % 64);
        const auto multiplier = static_cast<uint32_t>(random() >> (random() % 64));
        uint64_t divisor = (random() >> (random() % 64)) | 1;
        if (!quotient_fits(value, multiplier, divisor)) continue;
        ++checked;
        ASSERT_EQ(sif_muldiv64(value, multiplier, divisor), exact_muldiv(value, multiplier, divisor))
            << value << " * " << multiplier << " / " << divisor;
    }
    EXPECT_GT(checked, 100000);
}

TEST(SifClock, CountsMicrosecondsForwardAcrossASleep) {
    sif_context* context = sif_context_create(0, 0, 0, nullptr, 0);
    ASSERT_NE(context, nullptr);
    const uint64_t before = sif_clock_us(context);
    sif_sleep_ms(20);
    const uint64_t after = sif_clock_us(context);
    EXPECT_GE(after - before, 19000u);
    // Only a guard against a wrong unit (counts or nanoseconds would be a thousand times larger).
    EXPECT_LT(after - before, 20000000u);
    sif_context_destroy(context);
}

} // namespace
