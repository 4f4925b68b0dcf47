#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "model/whole_parts.h"

namespace tabscatter {
namespace {

bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The rounding the table choice relies on must be the library's own, bit for bit, for every
// value it can meet: its fast range, both of that range's edges and everything beyond.
TEST(WholeParts, FloorIsTheLibrarysBitForBit) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    const double values[] = {0.0,  -0.0,  1e-300, 0.5,  1.0,          1.0000000000000002,
                             99.99999999999999,   100.0, 359.99999999999994, 360.0,
                             2147483647.5, 2147483648.0, 2147483648.5, 1e300, -1e-300, -0.5,
                             -1.0, -12.000000000000002, -180.0, NaN,   Inf,   -Inf};
    for (double x : values) EXPECT_TRUE(SameBits(FloorOf(x), std::floor(x))) << x;
}

}  // namespace
}  // namespace tabscatter
