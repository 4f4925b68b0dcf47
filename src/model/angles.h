// Angles: the tables hold degrees, the trigonometric functions take radians.
#pragma once

namespace tabscatter {

// 4 atan(1), the double nearest pi. As compile-time constants the two conversion factors
// are the very quotients a call would compute, without two divisions per call.
inline constexpr double Pi = 3.141592653589793;
inline constexpr double RadiansPerDegree = Pi / 180.0;
inline constexpr double DegreesPerRadian = 180.0 / Pi;

}  // namespace tabscatter
