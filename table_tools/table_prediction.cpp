#include "table_prediction.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "model/angles.h"
#include "model/random_draws.h"
#include "model/scatter_sampling.h"

namespace tabscatter::tools {

namespace {

// The angle a drawn polar angle gives the scattered direction, or NaN where the plug-in
// draws again: a NaN or negative angle, or one whose sine squared passes the cap. Angles
// beyond 90 degrees come out as their supplements, as the rotation takes the positive root.
double ScatterAngleOf(double polarDegrees) {
    if (!(polarDegrees >= 0.0)) return std::nan("");
    const double s = std::sin(polarDegrees * RadiansPerDegree);
    if (!(s * s <= CapLimit)) return std::nan("");
    return polarDegrees <= 90.0 ? polarDegrees : std::asin(std::fabs(s)) / RadiansPerDegree;
}

}  // namespace

double CapAngleDegrees() { return std::asin(std::sqrt(CapLimit)) / RadiansPerDegree; }

double TableAngleForDraw(const ScatterTable& table, int k) {
    // The plug-in's own lookup, on the percent that generator result k gives.
    return PolarAngleAtPercent(table.polarQuantiles.data(), table.smallAngleCoefficient,
                               k / static_cast<double>(GeneratorMax) * 100.0);
}

AngleDistribution MixtureAngles(const std::vector<WeightedTable>& mix) {
    std::vector<std::pair<double, double>> atoms;  // angle, weight
    AngleDistribution distribution;
    for (const WeightedTable& entry : mix) {
        std::vector<double> angles;
        for (int k = 1; k <= GeneratorMax; ++k) {
            const double angle = ScatterAngleOf(TableAngleForDraw(*entry.table, k));
            if (!std::isnan(angle)) angles.push_back(angle);
        }
        if (angles.empty() || !(entry.weight > 0.0)) continue;
        distribution.servingWeight += entry.weight;
        for (double angle : angles) atoms.emplace_back(angle, entry.weight / angles.size());
    }
    std::sort(atoms.begin(), atoms.end());
    double sum = 0.0;
    for (const auto& [angle, weight] : atoms) {
        sum += weight;
        distribution.angles.push_back(angle);
        distribution.cumulative.push_back(sum);
    }
    for (double& share : distribution.cumulative) share /= sum;
    return distribution;
}

double Cdf(const AngleDistribution& distribution, double degrees) {
    const auto above = std::upper_bound(distribution.angles.begin(), distribution.angles.end(), degrees);
    if (above == distribution.angles.begin()) return 0.0;
    return distribution.cumulative[static_cast<std::size_t>(above - distribution.angles.begin()) - 1];
}

double Quantile(const AngleDistribution& distribution, double probability) {
    if (distribution.angles.empty()) return std::nan("");
    const auto reached = std::lower_bound(distribution.cumulative.begin(),
                                          distribution.cumulative.end(), probability);
    if (reached == distribution.cumulative.end()) return distribution.angles.back();
    return distribution.angles[static_cast<std::size_t>(reached - distribution.cumulative.begin())];
}

}  // namespace tabscatter::tools
