// Floor and ceiling of the small non-negative values a scatter call rounds: the cumulative
// percent, the azimuth degree, the incident bands.
#pragma once

#include <cmath>
#include <cstdint>

namespace tabscatter {

// Below SSE4.1 a compiler expands std::floor and std::ceil into a dozen instructions each,
// six times per call. For 0 <= x < 2^31 a conversion to an integer and back is the same
// value, bit for bit (copysign keeps the sign of -0); anything else goes to the library.
inline constexpr double WholePartLimit = 2147483648.0;

inline double FloorOf(double x) {
    if (x >= 0.0 && x < WholePartLimit)
        return std::copysign(static_cast<double>(static_cast<std::int32_t>(x)), x);
    return std::floor(x);
}

inline double CeilOf(double x) {
    if (x >= 0.0 && x < WholePartLimit) {
        const double whole = std::copysign(static_cast<double>(static_cast<std::int32_t>(x)), x);
        return whole < x ? whole + 1.0 : whole;
    }
    return std::ceil(x);
}

}  // namespace tabscatter
