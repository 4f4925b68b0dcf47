// The frame of one scatter call: the incident direction and the surface normal as the
// call found them, with the terms of the rotation into the incident frame.
#pragma once

#include <cmath>

#include "model/angles.h"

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

// The axes of the frame about the incident direction d, square to it and to each other:
// e1 = (n, 0, -l)/g and e2 = (-m l, g^2, -m n)/g. The tools that tabulate for the plug-in
// take them from here.
struct IncidentAxes {
    Direction e1, e2;
};

inline IncidentAxes AxesOfIncidentFrame(const IncidentFrame& frame) {
    return {{frame.n / frame.g, 0.0, -frame.l / frame.g},
            {-frame.ml / frame.g, frame.g, -(frame.m * frame.n) / frame.g}};
}

// The direction x e1 + y e2 + z d for the local (x, y, z): the rotation of every sample the
// plug-in draws. Its terms are grouped as they always were, since every result a host has
// had depends on their rounding.
inline Direction FromIncidentFrame(const IncidentFrame& frame, double x, double y, double z) {
    // m first, the shortest: the compilers schedule the sampling's tail better so.
    const double m = y * frame.g + z * frame.m;
    const double l = (x * frame.n - y * frame.ml) * frame.invG + z * frame.l;
    const double n = z * frame.n - ((y * frame.n) * frame.m + x * frame.l) * frame.invG;
    return {l, m, n};
}

}  // namespace tabscatter
