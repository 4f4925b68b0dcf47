#include "node_choice_by_cosines.h"

#include <cmath>

namespace tabscatter {

// theta = 2 asin(s) with s^2 = (1 - n) / 2, which 1 - n gives exactly, and asin(s) by its
// series. s stays below sin(12.5 degrees), where the terms left out come to less than 1e-9
// bands.
double PolarBands(double n) {
    const double s2 = (1.0 - n) * 0.5;
    const double s = std::sqrt(s2);
    const double s4 = s2 * s2;
    // Pairs of terms, so that a call waits for two products less than term by term.
    const double series = (1.0 / 6 + s2 * (3.0 / 40)) +
                          s4 * ((15.0 / 336 + s2 * (35.0 / 1152)) + s4 * (63.0 / 2816));
    constexpr double BandsPerRadian = 2.0 * DegreesPerRadian / PolarBandWidthDegrees;
    return BandsPerRadian * s + (BandsPerRadian * s * s2) * series;
}

// The sector's centre, and the angle from that centre as atan(z), |z| <= tan(11.25
// degrees), by its series. A ray that rounding puts in the next sector lies a hair beyond
// the edge, where the series is as good.
SectorAzimuth AzimuthBandsFromSectorCentre(double x, double y) {
    const int sector = (y > x * SectorEdgeTangent[0]) + (y > x * SectorEdgeTangent[1]) +
                       (y > x * SectorEdgeTangent[2]);
    const double c = SectorCentreCosine[sector], s = SectorCentreSine[sector];
    const double z = (y * c - x * s) / (x * c + y * s);
    // Grouped by powers of z^4, so that a call waits for three products and sums after z^2.
    const double z2 = z * z, z4 = z2 * z2, z8 = z4 * z4;
    const double series = ((-1.0 / 3 + z2 * (1.0 / 5)) + z4 * (-1.0 / 7 + z2 * (1.0 / 9))) +
                          z8 * (-1.0 / 11);
    constexpr double BandsPerRadian = DegreesPerRadian / AzimuthBandWidthDegrees;
    return {sector, BandsPerRadian * z + (BandsPerRadian * z * z2) * series};
}

namespace {

// The move a draw r makes from an angle of `bands` bands: to band floor(bands) + 1 when r is
// at least its fraction of the way on, else one band further. That is floor(bands + 1 - r)
// + 1 for every fraction and draw, band edges included. The angle comes as an estimate and a
// lead, a part known before the estimate (the azimuth's sector centre), to which the caller
// has added 1 - r already: the sum waits for one addition after the estimate. 0 where the
// sum lies within the margin of a whole number, where the estimate cannot tell.
int StepClearOfEdges(double estimate, double leadPlusOneLessR) {
    // Above 0: the angle in bands is at least 0, and r at most 1.
    const double shifted = estimate + leadPlusOneLessR;
    const int whole = static_cast<int>(shifted);
    const double part = shifted - whole;
    return part > BandDecisionMargin && part < 1.0 - BandDecisionMargin ? whole + 1 : 0;
}

// The same moves from the angles themselves, as the choice from the angles makes them.
int PolarStepFromAngle(double n, double r1) {
    const BandPosition polar = PolarBandPosition(std::acos(n) * DegreesPerRadian);
    return static_cast<int>(polar.band) + (polar.fraction > r1);
}
int AzimuthStepFromAngle(double x, double y, double r2) {
    const BandPosition azimuth = AzimuthBandPosition(std::atan2(y, x) * DegreesPerRadian);
    return static_cast<int>(azimuth.band) + (azimuth.fraction > r2);
}

}  // namespace

// The angles move a ray to the band of its polar angle, or the next when the angle lies
// more than 5 r1 degrees into its band; the folded azimuth likewise with 15 r2. Estimates of
// the two angles, in bands, tell the same moves wherever they lie clear of the edge by the
// margin; the angles' own roundings are far smaller.
NodeChoice ChooseNodeByCosines(double l, double m, double n, double r1, double r2) {
    // On and near the axis the choice is table 101, unmirrored, whatever the draws.
    if (IsSurelyNormal(n)) return NodeAtBands(1, 1, {1.0, 1.0});
    const double x = std::fabs(l), y = std::fabs(m);
    // Between the normal threshold and the 25-degree edge, off both fold edges, finite and
    // neither vast nor so small that the products of the azimuth lose digits: there the
    // angles take no special turn, and each of the two moves can fall back on its own angle.
    constexpr double EdgeMargin = 1e-12;
    if (!(n > FarPolarEdgeCosine + EdgeMargin && n < NormalIncidenceCosine - EdgeMargin &&
          x > 0.0 && y > 0.0 && x + y < 1e300 && x + y > 1e-290))
        return {false, 0, 0, {1.0, 1.0}};

    int polarStep = StepClearOfEdges(PolarBands(n), 1.0 - r1);
    if (polarStep == 0) polarStep = PolarStepFromAngle(n, r1);
    const SectorAzimuth azimuth = AzimuthBandsFromSectorCentre(x, y);
    int azimuthStep =
        StepClearOfEdges(azimuth.bandsFromCentre, SectorCentreBands[azimuth.sector] + (1.0 - r2));
    if (azimuthStep == 0) azimuthStep = AzimuthStepFromAngle(x, y, r2);
    // l and m are neither zero nor NaN here: their signs are the quadrant signs. Beyond the
    // 25-degree edge the node lies on no table.
    return NodeAtBands(polarStep, azimuthStep, {std::copysign(1.0, l), std::copysign(1.0, m)});
}

}  // namespace tabscatter
