// The grid node a ray's two draws choose, decided from its direction cosines: no acos and
// no atan2 on the way to the table for all but a sliver of rays. Here alone the choice
// trades plainness for speed; each constant below is the trigonometry of the angle it
// names, checked in the tests.
#pragma once

#include "model/angles.h"
#include "model/table_choice.h"
#include "tables/table_format.h"

namespace tabscatter {

// cos(0.0009 degrees). An incident cosine from here up to 1 lies surely below the normal
// threshold, some 260,000 doubles away from it: such a ray is normal without its angle.
inline constexpr double SurelyNormalCosine = 0.9999999998766299;

// A cosine above 1 is no direction: it is not surely normal, and its NaN angle refuses it.
inline bool IsSurelyNormal(double n) { return n >= SurelyNormalCosine && n <= 1.0; }

// cos(25 degrees), the far edge of the tables, and cos(0.001 degrees), the normal threshold.
inline constexpr double FarPolarEdgeCosine = 0.9063077870366499;
inline constexpr double NormalIncidenceCosine = 0.9999999998476913;

// The first quadrant in four sectors of 22.5 degrees: the cosines and sines of their
// centres (11.25, 33.75, 56.25 and 78.75 degrees), those centres in azimuth bands, and the
// tangents of the edges between the sectors (22.5, 45 and 67.5 degrees).
inline constexpr double SectorWidthDegrees = 22.5;
inline constexpr double SectorCentreCosine[4] = {0.9807852804032304, 0.8314696123025452,
                                                 0.5555702330196023, 0.19509032201612833};
inline constexpr double SectorCentreSine[4] = {0.19509032201612825, 0.5555702330196022,
                                               0.8314696123025452, 0.9807852804032304};
inline constexpr double SectorCentreBands[4] = {
    0.5 * SectorWidthDegrees / AzimuthBandWidthDegrees,
    1.5 * SectorWidthDegrees / AzimuthBandWidthDegrees,
    2.5 * SectorWidthDegrees / AzimuthBandWidthDegrees,
    3.5 * SectorWidthDegrees / AzimuthBandWidthDegrees};
inline constexpr double SectorEdgeTangent[3] = {0.41421356237309503, 1.0, 2.414213562373095};

// How far, in bands, the angles estimated from the cosines must stay from every edge that
// the choice compares them with for the estimate to decide. The estimates differ from the
// angles a call computes by less than 1e-9 bands (short series, and roundings below 1e-14);
// the margin is a thousand times that, and a draw falls within it once in half a million.
inline constexpr double BandDecisionMargin = 1e-6;

// The polar angle in bands, theta / 5 degrees, from its cosine n, for n between the two
// cosines above (0.001 to 25 degrees).
double PolarBands(double n);

// The folded azimuth of the direction (x, y), both positive, in bands (phi / 15 degrees):
// the centre of its sector and the bands from that centre. The choice adds the centre to its
// draw while the rest is still being computed.
struct SectorAzimuth {
    int sector;
    double bandsFromCentre;
};
SectorAzimuth AzimuthBandsFromSectorCentre(double x, double y);

inline double AzimuthBands(double x, double y) {
    const SectorAzimuth azimuth = AzimuthBandsFromSectorCentre(x, y);
    return SectorCentreBands[azimuth.sector] + azimuth.bandsFromCentre;
}

// The choice that ChooseNodeFromAngles makes for the same ray and draws. Rays within 0.0009
// degrees of the axis are decided at once. Between the normal threshold and the 25-degree
// edge, with finite, non-zero l and m, each of the two moves is told by an estimate of its
// angle, or, where that lies within the margin of an edge, by its own angle (acos or atan2)
// alone. Any other ray is left undecided: the caller computes the angles, which take their
// special turns there (signed zeros, NaNs, refusal).
NodeChoice ChooseNodeByCosines(double l, double m, double n, double r1, double r2);

}  // namespace tabscatter
