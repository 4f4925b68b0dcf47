// Steps a reader takes in at a glance, for axis ticks, histogram bins and profile offsets.
#pragma once

#include <cmath>
#include <initializer_list>

namespace tabscatter::cli {

// The smallest of `factors` (ascending, from 1 to below 10) times a power of ten that is at
// least `least`, which must be positive.
inline double TidyStep(double least, std::initializer_list<double> factors) {
    const double power = std::pow(10.0, std::floor(std::log10(least)));
    for (double factor : factors)
        if (factor * power >= least) return factor * power;
    return 10.0 * power;
}

}  // namespace tabscatter::cli
