#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "model/random_draws.h"

namespace tabscatter {
namespace {

TEST(RandomDraws, GeneratorGivesTheRuntimeSequenceForSeedOne) {
    DrawGenerator generator;
    SeedDraws(generator, 1.0);
    for (int expected : {41, 18467, 6334, 26500, 19169})
        EXPECT_DOUBLE_EQ(UniformDraw(generator), expected / 32767.0);
}

TEST(RandomDraws, SeedValueIsTruncatedAndTakenModuloTwoToThe32) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    const struct {
        double seedValue;
        std::uint32_t seed;
    } cases[] = {
        {7.9, 7u},
        {7.2, 7u},
        {-7.9, 4294967289u},  // 2^32 - 7
        {0.999, 0u},
        {-0.999, 0u},
        {4294967296.0 + 5.0, 5u},
        {4294967295.0, 4294967295u},
        {NaN, 0u},
        {Inf, 0u},
        {-Inf, 0u},
        {9223372036854775808.0, 0u},   // 2^63: beyond a signed 64-bit integer
        {-9223372036854775808.0, 0u},
        {9223372036854774784.0, 4294966272u},  // the largest double below 2^63
    };
    for (const auto& c : cases) EXPECT_EQ(SeedFromValue(c.seedValue), c.seed) << c.seedValue;
}

TEST(RandomDraws, DrawsCoverBothEndsAndNothingOutside) {
    // Over a full cycle of the 15 result bits every result 0..32767 turns up; the draws
    // that come of them lie in [0, 1] with both ends taken.
    DrawGenerator generator;
    SeedDraws(generator, 12345.0);
    bool sawZero = false, sawOne = false;
    for (int i = 0; i < 2000000; ++i) {
        const double draw = UniformDraw(generator);
        ASSERT_GE(draw, 0.0);
        ASSERT_LE(draw, 1.0);
        sawZero |= draw == 0.0;
        sawOne |= draw == 1.0;
    }
    EXPECT_TRUE(sawZero);
    EXPECT_TRUE(sawOne);
}

TEST(RandomDraws, NonZeroDrawSkipsZeroResults) {
    // Find a seed whose first result is 0: NonZeroDraw must return the second result.
    std::uint32_t seed = 0;
    while (GeneratorResult(AdvanceGenerator(seed)) != 0) ++seed;
    DrawGenerator generator;
    SeedDraws(generator, seed);
    const double second = (UniformDraw(generator), UniformDraw(generator));
    SeedDraws(generator, seed);
    EXPECT_EQ(NonZeroDraw(generator), second);
    EXPECT_NE(second, 0.0);
    // One draw for the counts, however many results it took.
    EXPECT_EQ(generator.nonZeroDraws, 1);
    EXPECT_EQ(generator.uniformDraws, 0);
}

}  // namespace
}  // namespace tabscatter
