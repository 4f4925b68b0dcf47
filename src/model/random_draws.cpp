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
    double draw;
    do {
        draw = UniformDraw();
    } while (draw == 0.0);
    return draw;
}

}  // namespace tabscatter
