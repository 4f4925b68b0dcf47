#include "scatter_sampling.h"

#include <cmath>

#include "model/angles.h"

namespace tabscatter {

// Below the first percentile an analytic cap keeps the smallest angles smooth:
// 1 - cos(theta) grows linearly with P. For 0 < P <= 100 the conversion to an integer is
// the floor.
double PolarAngleAtPercent(const double* polarQuantiles, double smallAngleCoefficient,
                           double percent) {
    const int lower = static_cast<int>(percent);
    if (lower == 0)
        return 2.0 * std::asin(std::sqrt(percent / 200.0 * smallAngleCoefficient)) /
               RadiansPerDegree;
    if (lower == percent) return polarQuantiles[lower];
    const double floorP = lower;
    const double ceilP = floorP + 1.0;
    return (percent - floorP) * polarQuantiles[lower + 1] +
           (ceilP - percent) * polarQuantiles[lower];
}

// Hosts often give directions to fewer digits: the cone then shifts by far less than the
// margin of MinNormalCosineToServe.
bool NormalFacesAwayFromEveryDirection(const IncidentFrame& frame) {
    const double incidentLength = std::sqrt(frame.l * frame.l + frame.m * frame.m + frame.n * frame.n);
    const double normalLength =
        std::sqrt(frame.nx * frame.nx + frame.ny * frame.ny + frame.nz * frame.nz);
    if (!(std::fabs(incidentLength - 1.0) < 1e-4) || !(normalLength > 0.0) ||
        !std::isfinite(normalLength))
        return false;
    const double cosine = (frame.l * frame.nx + frame.m * frame.ny + frame.n * frame.nz) /
                          (incidentLength * normalLength);
    return cosine < MinNormalCosineToServe;
}

namespace {

// Azimuth in radians at the cumulative fraction D/360 of a row, 0 < D <= 360.
double AzimuthAtDegree(const float* row, double degree) {
    const int lower = static_cast<int>(degree);
    if (lower == degree) return row[lower] * RadiansPerDegree;
    const double floorD = lower;
    const double ceilD = floorD + 1.0;
    const double below = row[lower];
    const double above = row[lower + 1];
    return (below * (ceilD - degree) + above * (degree - floorD)) * RadiansPerDegree;
}

}  // namespace

ScatteredDirection SampleScatterDirection(const IncidentFrame& frame, QuadrantSigns signs,
                                          const TableSelection& table, DrawGenerator& generator) {
    // The draw order is frozen: every result a host has ever had depends on it. Each attempt
    // draws its azimuth, then its percent, both with UniformDraw. A zero draw restarts at
    // once (unlike the table choice, whose NonZeroDraw repeats only the zero draw), and so
    // does every other failure below but one: a restart takes fresh draws and sets the
    // retry count to 0. The one exception is a candidate off the unit sphere, which only
    // an incident direction of other than unit length gives: it is retried with fresh draws
    // while the retry count, which only a restart or a candidate taken resets, stays within
    // MaxRetries; the next candidate is taken as it is. The attempt count bounds them all.
    int retries = 0;
    bool normalJudged = false;
    for (int attempt = 0; attempt < MaxSamplingAttempts; ++attempt) {
        const double u1 = UniformDraw(generator);
        if (u1 == 0.0) {
            retries = 0;
            continue;
        }
        const double u2 = UniformDraw(generator);
        if (u2 == 0.0) {
            retries = 0;
            continue;
        }
        const double azimuthDegree = u1 * 360.0;
        const double percent = u2 * 100.0;

        const double polarDegrees =
            PolarAngleAtPercent(table.polarQuantiles, table.smallAngleCoefficient, percent);
        if (!(polarDegrees >= 0.0)) {  // NaN or a negative row
            retries = 0;
            continue;
        }
        // Tables stop at the row of 55 degrees; wider angles share its azimuths.
        const int row = polarDegrees >= AzimuthRowCount ? AzimuthRowCount - 1
                                                        : static_cast<int>(polarDegrees);
        // The sine first: it needs nothing from the lookup and runs while the row loads.
        const double s = std::sin(polarDegrees * RadiansPerDegree);
        const double phi = AzimuthAtDegree(table.azimuthQuantiles[row], azimuthDegree);

        // Local direction about the z axis, mirrored into the incident quadrant.
        const double x = -(std::cos(phi) * (s * signs.sL));
        const double y = std::sin(phi) * (s * signs.sM);
        const double q = y * y + x * x;
        if (!(q <= CapLimit)) {
            retries = 0;
            continue;
        }

        const Direction out = FromIncidentFrame(frame, x, y, std::sqrt(1.0 - q));
        const double lOut = out.l, mOut = out.m, nOut = out.n;

        if (++retries <= MaxRetries && mOut * mOut + lOut * lOut > 1.0) continue;
        retries = 0;

        const double h = (mOut * frame.ny + lOut * frame.nx) + nOut * frame.nz;
        if (h < 0.0) {
            // Refused at the first rejection rather than after every attempt has failed: a
            // host whose normals point the other way would otherwise pay thousands of
            // attempts for each of its rays. Judged only then, so that a call accepted at
            // its first attempt never pays for the judgement.
            if (!normalJudged && NormalFacesAwayFromEveryDirection(frame))
                return {false, 0.0, 0.0, 0.0};
            normalJudged = true;
            continue;
        }
        // A direction that is not finite (from an incident direction that is not) passes
        // the normal test as a NaN; it is no answer to give a host. Such a direction makes
        // h not finite either, so a finite h spares the test of each component.
        if (!std::isfinite(h) &&
            !(std::isfinite(lOut) && std::isfinite(mOut) && std::isfinite(nOut)))
            return {false, 0.0, 0.0, 0.0};
        return {true, lOut, mOut, nOut};
    }
    return {false, 0.0, 0.0, 0.0};
}

}  // namespace tabscatter
