// The frame of one scatter call: the incident direction and the surface normal as the
// call found them, with the terms of the rotation into the incident frame.
#pragma once

#include <cmath>

namespace tabscatter {

struct IncidentFrame {
    double l, m, n;     // incident direction cosines
    double nx, ny, nz;  // surface normal
    double g;           // sqrt(n*n + l*l): length of the projection on the x-z plane
    double invG;        // 1/g, +infinity when g is 0
    double ml;          // m*l
};

inline IncidentFrame MakeIncidentFrame(double l, double m, double n, double nx, double ny,
                                       double nz) {
    const double g = std::sqrt(n * n + l * l);
    return {l, m, n, nx, ny, nz, g, 1.0 / g, m * l};
}

}  // namespace tabscatter
