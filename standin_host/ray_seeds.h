// Seeds for many rays. A host hands each ray a seed that is, in effect, a random 32-bit
// value. Consecutive seeds would not do: with the plug-in's generator, seeds s and s + 1
// start 214013 apart and their first draws are strongly correlated. Ray i of a run with
// seed S gets the low 32 bits of SplitMix64 over S and i instead.
#pragma once

#include <cstdint>

namespace tabscatter::standin {

constexpr std::uint64_t SplitMix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The seed value of ray `rayIndex` in a run seeded with `runSeed`: an integer 0..2^32-1,
// exact as a double.
constexpr double RaySeed(std::uint64_t runSeed, std::uint64_t rayIndex) {
    return static_cast<double>(SplitMix64(SplitMix64(runSeed) ^ rayIndex) & 0xFFFFFFFFull);
}

}  // namespace tabscatter::standin
