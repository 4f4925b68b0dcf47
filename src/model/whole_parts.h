// The floor of the incident bands' quotients, without the long expansion of std::floor.
#pragma once

#include <cmath>
#include <cstdint>

namespace tabscatter {

// Below SSE4.1 a compiler expands std::floor into a dozen instructions. For
// 0 <= x < 2^31 a conversion to an integer and back is the same value, bit for bit
// (copysign keeps the sign of -0); anything else goes to the library.
inline constexpr double WholePartLimit = 2147483648.0;

inline double FloorOf(double x) {
    if (x >= 0.0 && x < WholePartLimit)
        return std::copysign(static_cast<double>(static_cast<std::int32_t>(x)), x);
    return std::floor(x);
}

}  // namespace tabscatter
