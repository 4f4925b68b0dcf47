// Scattered direction sampling: a polar angle from the chosen table's polar quantiles,
// an azimuth from the row of its whole degree, mirrored into the incident quadrant and
// rotated about the incident direction.
#pragma once

#include "model/incident_frame.h"
#include "model/random_draws.h"
#include "model/table_choice.h"
#include "tables/table_selection.h"

namespace tabscatter {

struct ScatteredDirection {
    bool accepted;  // false: no acceptable direction within MaxSamplingAttempts
    double l, m, n;
};

// sin(55 degrees), compared with sin^2 of the drawn polar angle: the rotation takes polar
// angles up to asin(sqrt(sin 55 degrees)), 64.83 degrees, beyond all that a sound table draws
// (below 56), so the cap turns back only what a faulty table draws. The square, sin^2(55
// degrees), would cut off the tables' last degree and change the results.
inline constexpr double CapLimit = 0.8191520442889918;

// A run of attempts whose candidate leaves the unit sphere (l'^2 + m'^2 > 1) ends after
// this many; the last candidate is then taken as it is.
inline constexpr int MaxRetries = 1000;

// A bound on all attempts of one call, restarts included. A sound table with the normal
// along the z axis accepts at the first attempt but for about one in 16,000 (a zero draw),
// so only a call that can never accept (the normal against the scatter side, say) or a
// malformed ray or table ever comes near it.
inline constexpr int MaxSamplingAttempts = 10000;

// Polar angle in degrees at the cumulative percent P, 0 < P <= 100, of a table's polar
// quantiles (101) and small-angle coefficient: NaN or negative where the table gives no
// angle. The tools predict a set's angles with it.
double PolarAngleAtPercent(const double* polarQuantiles, double smallAngleCoefficient,
                           double percent);

// Every direction the rotation forms lies within 64.83 degrees of a unit incident direction.
// A normal more than 90 + 64.83 degrees away from it, at a cosine below
// cos(90 + 64.83 degrees) = -sqrt(CapLimit) = -0.90507, faces away from all of them: no
// attempt could ever be accepted. This is that cosine less a margin far beyond rounding.
inline constexpr double MinNormalCosineToServe = -0.906;  // cos(154.97 degrees)

// True when no direction the sampling can form passes the normal test, such as an incident
// direction along +z on a surface whose normal is (0, 0, -1). Only an incident direction of
// unit length to within 1e-4 and a finite, non-zero normal are judged; for anything else
// it is false, and the attempts decide.
bool NormalFacesAwayFromEveryDirection(const IncidentFrame& frame);

ScatteredDirection SampleScatterDirection(const IncidentFrame& frame, QuadrantSigns signs,
                                          const TableSelection& table, DrawGenerator& generator);

}  // namespace tabscatter
