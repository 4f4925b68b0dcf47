// Where the host puts things in the ray data array: the one place that knows the
// element numbers.
#pragma once

#include <cmath>
#include <cstddef>

namespace tabscatter {

namespace RayElement {
inline constexpr int L = 4, M = 5, N = 6;     // incident direction in, scattered direction out
inline constexpr int Nx = 7, Ny = 8, Nz = 9;  // surface normal
inline constexpr int ScatterFlag = 10;
inline constexpr int Transmission = 12;
inline constexpr int Seed = 16;
inline constexpr int TransmissionParameter = 51;  // user parameter 1
}  // namespace RayElement

// The data directory is written as raw bytes into the array's storage from here on, a
// NUL-terminated string somewhere in an area of 400 bytes.
inline constexpr std::size_t DataDirectoryByteOffset = 2000;
inline constexpr std::size_t DataDirectoryAreaSize = 400;
inline constexpr std::size_t MinRayDataElements = 300;
static_assert(DataDirectoryByteOffset + DataDirectoryAreaSize <= MinRayDataElements * sizeof(double));

// The normal must lie along the z axis, either way up; a NaN passes.
inline constexpr double MinNormalZ = 0.9999999;
inline bool NormalLiesAlongZ(double nz) { return !(std::fabs(nz) < MinNormalZ); }

}  // namespace tabscatter
