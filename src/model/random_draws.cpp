#include "random_draws.h"

#include <cmath>

#include "host/per_thread.h"

namespace tabscatter {

namespace {
TABSCATTER_PER_THREAD std::uint32_t generatorState = 0;
}

std::uint32_t SeedFromValue(double seedValue) {
    constexpr double TwoToThe63 = 9223372036854775808.0;
    if (!(std::fabs(seedValue) < TwoToThe63)) return 0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(seedValue)));
}

void SeedDraws(double seedValue) { generatorState = SeedFromValue(seedValue); }

double UniformDraw() {
    generatorState = AdvanceGenerator(generatorState);
    return GeneratorResult(generatorState) / static_cast<double>(GeneratorMax);
}

double NonZeroDraw() {
    // The same results as UniformDraw until one is not 0, told by the integer itself.
    int result;
    do {
        generatorState = AdvanceGenerator(generatorState);
        result = GeneratorResult(generatorState);
    } while (result == 0);
    return result / static_cast<double>(GeneratorMax);
}

}  // namespace tabscatter
