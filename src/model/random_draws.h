// Random draws: a per-thread generator, reseeded at the start of every scatter call so
// that what a call draws follows from its seed alone.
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

// The seed value travels as a double: truncated toward zero, taken modulo 2^32;
// NaN, infinities and magnitudes from 2^63 on give 0.
std::uint32_t SeedFromValue(double seedValue);

void SeedDraws(double seedValue);

// One generator result k as k / 32767: 0 and 1 both occur.
double UniformDraw();

// A UniformDraw repeated until it is not 0.
double NonZeroDraw();

}  // namespace tabscatter
