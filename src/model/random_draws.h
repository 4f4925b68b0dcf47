// Random draws: each scatter call seeds a generator of its own and passes it on to every
// draw, so that what a call draws follows from its seed alone, whatever other threads do.
#pragma once

#include <cstdint>

namespace tabscatter {

// The generator of the Windows C runtime, written out so that every platform draws the
// same sequence: results 0..32767.
inline constexpr std::uint32_t GeneratorMultiplier = 214013u;
inline constexpr std::uint32_t GeneratorIncrement = 2531011u;
inline constexpr int GeneratorMax = 32767;

constexpr std::uint32_t AdvanceGenerator(std::uint32_t state) {
    return state * GeneratorMultiplier + GeneratorIncrement;
}
constexpr int GeneratorResult(std::uint32_t state) {
    return static_cast<int>((state >> 16) & 0x7FFFu);
}

// One call's generator. The two counts say how many draws of each kind it has given since
// it was seeded: the plug-in never reads them; the fuzzers bound a call's work with them.
struct DrawGenerator {
    std::uint32_t state = 0;
    long nonZeroDraws = 0;
    long uniformDraws = 0;
};

// The seed value travels as a double: truncated toward zero, taken modulo 2^32;
// NaN, infinities and magnitudes from 2^63 on give 0.
std::uint32_t SeedFromValue(double seedValue);

inline void SeedDraws(DrawGenerator& generator, double seedValue) {
    generator = DrawGenerator{SeedFromValue(seedValue)};
}

inline int NextGeneratorResult(DrawGenerator& generator) {
    generator.state = AdvanceGenerator(generator.state);
    return GeneratorResult(generator.state);
}

inline double DrawOfResult(int result) { return result / static_cast<double>(GeneratorMax); }

// One generator result k as k / 32767: 0 and 1 both occur.
inline double UniformDraw(DrawGenerator& generator) {
    ++generator.uniformDraws;
    return DrawOfResult(NextGeneratorResult(generator));
}

// A UniformDraw repeated until it is not 0; zero is told by the integer itself, without
// waiting for the division. Counted once, however many results it takes.
inline double NonZeroDraw(DrawGenerator& generator) {
    ++generator.nonZeroDraws;
    int result;
    do {
        result = NextGeneratorResult(generator);
    } while (result == 0);
    return DrawOfResult(result);
}

}  // namespace tabscatter
