#include "platform/clock.h"
#include "sif/sif.h"

namespace {
constexpr uint32_t microseconds_per_second = 1000000;
constexpr uint64_t low_32_bits = 0xFFFFFFFF;
} // namespace

uint64_t sif_clock_us(const sif_context* context) {
    uint64_t counts = 0;
    if (!plat_counter_read(&counts)) return 0;
    return sif_muldiv64(counts, microseconds_per_second, context->frequency);
}

void sif_sleep_ms(uint32_t milliseconds) {
    plat_sleep_ms(milliseconds);
}

uint64_t sif_muldiv64(uint64_t value, uint32_t multiplier, uint64_t divisor) {
    // The product as high * 2^32 + low; high takes at most 64 bits.
    const uint64_t low_product = (value & low_32_bits) * multiplier;
    const uint64_t high = (value >> 32) * multiplier + (low_product >> 32);
    const uint64_t low = low_product & low_32_bits;

    if (divisor <= low_32_bits) {
        // Two steps of 64 by 32 bits; the remainder of the first is below 2^32, so the second cannot overflow.
        const uint64_t upper = high / divisor;
        const uint64_t lower = (((high % divisor) << 32) | low) / divisor;
        return (upper << 32) + lower;
    }
    // A divisor of more than 32 bits: the upper quotient fits 32 bits, the lower comes bit by bit.
    const uint64_t upper = high / divisor;
    uint64_t remainder = high % divisor;
    uint64_t lower = 0;
    for (int bit = 31; bit >= 0; --bit) {
        const bool carry = (remainder >> 63) != 0;
        remainder = (remainder << 1) | ((low >> bit) & 1U);
        lower <<= 1;
        if (carry || remainder >= divisor) {
            remainder -= divisor;
            lower |= 1;
        }
    }
    return (upper << 32) | lower;
}
