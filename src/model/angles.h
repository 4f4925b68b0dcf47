// Angles: the tables hold degrees, the trigonometric functions take radians.
#pragma once

#include <cmath>

namespace tabscatter {

// 4 atan(1), the double nearest pi. As compile-time constants the two conversion factors
// are the very quotients a call would compute, without two divisions per call.
inline constexpr double Pi = 3.141592653589793;
inline constexpr double RadiansPerDegree = Pi / 180.0;
inline constexpr double DegreesPerRadian = 180.0 / Pi;

// Direction cosines.
struct Direction {
    double l, m, n;
};

// The unit direction `polarDegrees` off the z axis at `azimuthDegrees` from the x axis, as
// the grid of tables names an incidence.
inline Direction DirectionAt(double polarDegrees, double azimuthDegrees) {
    const double theta = polarDegrees * RadiansPerDegree;
    const double phi = azimuthDegrees * RadiansPerDegree;
    return {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta)};
}

}  // namespace tabscatter
