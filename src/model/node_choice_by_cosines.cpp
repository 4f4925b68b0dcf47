#include "node_choice_by_cosines.h"

#include <cmath>

#include "model/angles.h"
#include "tables/table_format.h"

namespace tabscatter {

namespace {

// Cosines and sines of the polar nodes 0, 5, ..., 25 degrees and of the azimuth nodes
// 0, 15, ..., 90 degrees, correctly rounded; tangents of the azimuth nodes to find a band.
constexpr double PolarNodeCosine[6] = {1.0, 0.9961946980917455, 0.984807753012208,
                                       0.9659258262890683, 0.9396926207859084,
                                       0.9063077870366499};
constexpr double PolarNodeSine[6] = {0.0, 0.08715574274765818, 0.17364817766693036,
                                     0.25881904510252074, 0.3420201433256687,
                                     0.42261826174069944};
constexpr double AzimuthNodeCosine[7] = {1.0, 0.9659258262890683, 0.8660254037844386,
                                         0.7071067811865476, 0.5, 0.25881904510252074, 0.0};
constexpr double AzimuthNodeSine[7] = {0.0, 0.25881904510252074, 0.5, 0.7071067811865476,
                                       0.8660254037844386, 0.9659258262890683, 1.0};
constexpr double AzimuthNodeTangent[6] = {0.0, 0.2679491924311227, 0.5773502691896257, 1.0,
                                          1.7320508075688772, 3.732050807568877};

// cos(0.001 degrees): a ray at a higher cosine counts as normal.
constexpr double NormalIncidenceCosine = 0.9999999998476913;

struct CosineSine {
    double cosine, sine;
};

// The angle a draw stands for within a band: at most 5 degrees (polar) or 15 (azimuth).
// Short Taylor series, to within 1e-17 for 5 degrees and 1e-14 for 15: the result only ever
// decides a comparison that the margin guards, so it needs no more.
CosineSine PolarStep(double x) {
    const double x2 = x * x;
    return {1.0 + x2 * (-1.0 / 2 + x2 * (1.0 / 24 + x2 * (-1.0 / 720 + x2 * (1.0 / 40320)))),
            x + x * x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040)))};
}
CosineSine AzimuthStep(double x) {
    const double x2 = x * x;
    return {1.0 + x2 * (-1.0 / 2 +
                        x2 * (1.0 / 24 +
                              x2 * (-1.0 / 720 + x2 * (1.0 / 40320 + x2 * (-1.0 / 3628800))))),
            x + x * x2 * (-1.0 / 6 + x2 * (1.0 / 120 + x2 * (-1.0 / 5040 + x2 * (1.0 / 362880))))};
}

// The polar band the draw r1 moves the ray to (band 6 lies beyond the tables), told by the
// cosine n; 0 where n lies within the margin of a band edge or of the draw's angle.
int PolarStepByCosine(double n, double r1) {
    const int below = (n < PolarNodeCosine[1]) + (n < PolarNodeCosine[2]) +
                      (n < PolarNodeCosine[3]) + (n < PolarNodeCosine[4]);
    const CosineSine step = PolarStep(r1 * (PolarBandWidthDegrees * RadiansPerDegree));
    const double drawnCosine =
        PolarNodeCosine[below] * step.cosine - PolarNodeSine[below] * step.sine;
    const bool clear = n < PolarNodeCosine[below] - CosineDecisionMargin &&
                       n > PolarNodeCosine[below + 1] + CosineDecisionMargin &&
                       std::fabs(n - drawnCosine) > CosineDecisionMargin;
    return clear ? below + 1 + (n < drawnCosine) : 0;
}

// The azimuth band the draw r2 moves the folded direction (x, y) to, told by the sides of
// the edges it lies on; 0 where it lies within the margin of an edge or of the draw's angle.
int AzimuthStepBySides(double x, double y, double r2) {
    const int below = (y > x * AzimuthNodeTangent[1]) + (y > x * AzimuthNodeTangent[2]) +
                      (y > x * AzimuthNodeTangent[3]) + (y > x * AzimuthNodeTangent[4]) +
                      (y > x * AzimuthNodeTangent[5]);
    const CosineSine step = AzimuthStep(r2 * (AzimuthBandWidthDegrees * RadiansPerDegree));
    const double drawnCosine =
        AzimuthNodeCosine[below] * step.cosine - AzimuthNodeSine[below] * step.sine;
    const double drawnSine =
        AzimuthNodeSine[below] * step.cosine + AzimuthNodeCosine[below] * step.sine;
    // Positive where the azimuth of (x, y) lies beyond the angle, times |(x, y)|.
    const auto beyond = [x, y](double cosine, double sine) { return y * cosine - x * sine; };
    const double margin = CosineDecisionMargin * (x + y);
    const bool clear =
        (below == 0 || beyond(AzimuthNodeCosine[below], AzimuthNodeSine[below]) > margin) &&
        beyond(AzimuthNodeCosine[below + 1], AzimuthNodeSine[below + 1]) < -margin &&
        std::fabs(beyond(drawnCosine, drawnSine)) > margin;
    return clear ? below + 1 + (beyond(drawnCosine, drawnSine) > 0.0) : 0;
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

// The angles compare the polar angle with 5(p - 1) + 5 r1 degrees and the folded azimuth with
// 15(a - 1) + 15 r2 degrees. The same comparisons hold between the cosine n and the cosine
// of that polar angle, and between the azimuth of (|l|, |m|) and that angle, told by the
// sign of |m| cos - |l| sin. Each rounding step of the angles keeps their order, so where the
// cosines are clear of an edge by the margin, the angles fall on the same side of it.
NodeChoice ChooseNodeByCosines(double l, double m, double n, double r1, double r2) {
    // On and near the axis the choice is table 101, unmirrored, whatever the draws.
    if (n >= SurelyNormalCosine && n <= 1.0) return {true, 101, {1.0, 1.0}};
    const double x = std::fabs(l), y = std::fabs(m);
    // Between the normal threshold and the 25-degree edge, off both fold edges, and finite:
    // there the angles take no special turn, and each of the two moves can fall back on its
    // own angle alone.
    if (!(n > PolarNodeCosine[5] + CosineDecisionMargin &&
          n < NormalIncidenceCosine - CosineDecisionMargin && x > 0.0 && y > 0.0 &&
          x + y < 1e300))
        return {false, 0, {1.0, 1.0}};

    int polarStep = PolarStepByCosine(n, r1);
    if (polarStep == 0) polarStep = PolarStepFromAngle(n, r1);
    int azimuthStep = AzimuthStepBySides(x, y, r2);
    if (azimuthStep == 0) azimuthStep = AzimuthStepFromAngle(x, y, r2);
    // l and m are neither zero nor NaN here: their signs are the quadrant signs.
    return {true, polarStep <= PolarBandCount ? 100 * polarStep + azimuthStep : 0,
            {std::copysign(1.0, l), std::copysign(1.0, m)}};
}

}  // namespace tabscatter
