/*
 * Turns the seed value that a host passes as a double into the generator's 32-bit starting state.
 */
#include "random_draws.h"

#include <cmath>

namespace tabscatter {

std::uint32_t SeedFromValue(double seedValue) {
    constexpr double TwoToThe63 = 9223372036854775808.0;
    // NaN and magnitudes from 2^63 fail this test, since converting them to int64 would be
    // undefined.
    if (!(std::fabs(seedValue) < TwoToThe63)) return 0;
    // Going through int64 and then uint64 wraps negative seeds modulo 2^32: -1.0 gives 4294967295.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(seedValue)));
}

}  // namespace tabscatter
