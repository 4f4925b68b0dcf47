#include "import_cone.h"

#include <algorithm>
#include <cmath>

#include "model/angles.h"

namespace tabscatter::tools {

namespace {

// The default cone keeps this share of the measured power.
constexpr double KeptPowerShare = 0.999;
constexpr double WidestConeDegrees = 55.0;
// A round gaussian lobe holds 1 - e^(-1/2) of its power within its width (to the three
// places every imported set has been made with): the angle that holds this share is the
// scale the integration must resolve near the incident direction.
constexpr double ShareWithinGaussianWidth = 0.393;
// The power about the straight-through direction is binned this finely to find the cone.
constexpr double HistogramBinDegrees = 0.01;
constexpr int HistogramBins = static_cast<int>(180.0 / HistogramBinDegrees) + 1;
// The histogram looks at no more than this many nodes across a raster.
constexpr int HistogramNodesAcross = 1024;

}  // namespace

double PowerProfile::AngleHolding(double share) const {
    const double target = share * total;
    const auto it = std::lower_bound(cumulative.begin(), cumulative.end(), target);
    return HistogramBinDegrees * (static_cast<double>(it - cumulative.begin()) + 1.0);
}

double PowerProfile::PowerWithin(double degrees) const {
    const int bins = std::clamp(static_cast<int>(std::floor(degrees / HistogramBinDegrees + 1e-9)),
                                0, HistogramBins);
    return bins == 0 ? 0.0 : cumulative[bins - 1];
}

PowerProfile ProfileOf(const LobeBlend& blend, const Direction& incident) {
    std::vector<double> bins(HistogramBins, 0.0);
    for (const auto& [raster, weight, frame] : blend.parts) {
        const int stride = std::max(1, (std::max(raster->nu, raster->nv) + HistogramNodesAcross - 1) /
                                           HistogramNodesAcross);
        const double area = weight * raster->step * raster->step * stride * stride;
        for (int j = 0; j < raster->nv; j += stride)
            for (int i = 0; i < raster->nu; i += stride) {
                const double value = raster->values[static_cast<std::size_t>(j) * raster->nu + i];
                if (value == 0.0) continue;  // signed: noise about a dark floor sums out
                const CosineOffset offset = FromLocal(frame, {raster->u(i), raster->v(j)});
                const double l = incident.l + offset.dl, m = incident.m + offset.dm;
                const double r2 = l * l + m * m;
                if (r2 > 1.0) continue;
                const double cosine = l * incident.l + m * incident.m + std::sqrt(1.0 - r2) * incident.n;
                const double angle = std::acos(std::clamp(cosine, -1.0, 1.0)) / RadiansPerDegree;
                bins[std::min(static_cast<int>(angle / HistogramBinDegrees), HistogramBins - 1)] +=
                    value * area;
            }
    }
    PowerProfile profile;
    profile.cumulative.resize(HistogramBins);
    double sum = 0.0;
    for (int k = 0; k < HistogramBins; ++k)
        profile.cumulative[k] = std::max(sum += bins[k], k ? profile.cumulative[k - 1] : 0.0);
    profile.total = sum;
    return profile;
}

double CoreValue(double power, double dl, double dm) {
    const double sigma = std::sin(StraightThroughCoreDegrees * RadiansPerDegree);
    const double r2 = (dl * dl + dm * dm) / (sigma * sigma);
    // Beyond 12 sigma the gaussian is below 1e-31 of its height.
    return r2 > 144.0 ? 0.0 : power / (2.0 * Pi * sigma * sigma) * std::exp(-0.5 * r2);
}

void AddCore(PowerProfile& profile, double power) {
    if (!(power > 0.0)) return;
    // Within a fraction of a degree, angle and offset are one: the core's power within an
    // angle a is that of a round gaussian within radius a.
    for (int k = 0; k < HistogramBins; ++k) {
        const double a = HistogramBinDegrees * (k + 1) / StraightThroughCoreDegrees;
        profile.cumulative[k] += power * -std::expm1(-0.5 * a * a);
    }
    profile.total += power;
}

ConeChoice ChooseCone(const PowerProfile& profile, double requestedDegrees, double corePower) {
    ConeChoice choice;
    choice.coneDegrees = requestedDegrees > 0.0
                             ? requestedDegrees
                             : std::min(profile.AngleHolding(KeptPowerShare), WidestConeDegrees);
    choice.keptPower = profile.PowerWithin(choice.coneDegrees);
    choice.droppedShare = std::clamp(1.0 - choice.keptPower / profile.total, 0.0, 1.0);
    choice.featureDegrees = std::clamp(profile.AngleHolding(ShareWithinGaussianWidth),
                                       HistogramBinDegrees, choice.coneDegrees);
    if (corePower > 0.0)
        choice.featureDegrees = std::min(choice.featureDegrees, StraightThroughCoreDegrees);
    return choice;
}

}  // namespace tabscatter::tools
