#include "random_draws.h"

#include <cmath>

#include "host/per_thread.h"

namespace tabscatter {

namespace {
TABSCATTER_PER_THREAD std::uint32_t generatorState = 0;

int NextGeneratorResult() {
    generatorState = AdvanceGenerator(generatorState);
    return GeneratorResult(generatorState);
}
double DrawOfResult(int result) { return result / static_cast<double>(GeneratorMax); }
}  // namespace

std::uint32_t SeedFromValue(double seedValue) {
    constexpr double TwoToThe63 = 9223372036854775808.0;
    if (!(std::fabs(seedValue) < TwoToThe63)) return 0;
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(seedValue)));
}

void SeedDraws(double seedValue) { generatorState = SeedFromValue(seedValue); }

double UniformDraw() { return DrawOfResult(NextGeneratorResult()); }

double NonZeroDraw() {
    // Zero is told by the integer itself, without waiting for the division.
    int result;
    do {
        result = NextGeneratorResult();
    } while (result == 0);
    return DrawOfResult(result);
}

}  // namespace tabscatter
