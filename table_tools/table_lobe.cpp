#include "table_lobe.h"

#include <algorithm>
#include <cmath>

#include "model/angles.h"

namespace tabscatter::tools {

namespace {

// The share per degree of scatter angle at `theta`.
double PolarDensity(const ScatterTable& table, double theta) {
    const auto& q = table.polarQuantiles;
    if (theta < q[1]) {
        // 1 - cos(theta) = P c / 100 with P in percent: dP/dtheta = 100 sin(theta) / c.
        const double c = table.smallAngleCoefficient;
        return c > 0.0 ? std::sin(theta * RadiansPerDegree) * RadiansPerDegree / c : 0.0;
    }
    // The entry pair k, k + 1 that brackets theta; equal entries hold no density to show.
    const auto above = std::upper_bound(q.begin() + 1, q.end(), theta);
    if (above == q.end()) return 0.0;
    const double width = *above - *(above - 1);
    return width > 0.0 ? 0.01 / width : 0.0;
}

// The share per degree of azimuth at `phi` in row `row`.
double AzimuthDensity(const ScatterTable& table, int row, double phi) {
    const float* begin = &table.azimuthQuantiles[static_cast<std::size_t>(row) * AzimuthColumnCount];
    const float* end = begin + AzimuthColumnCount;
    const float* above = std::upper_bound(begin, end, static_cast<float>(phi));
    if (above == begin || above == end) return 0.0;
    const double width = double(*above) - double(*(above - 1));
    return width > 0.0 ? 1.0 / ((AzimuthColumnCount - 1) * width) : 0.0;
}

}  // namespace

double LobeDensity(const ScatterTable& table, double thetaDegrees, double phiDegrees) {
    if (!(thetaDegrees >= 0.0)) return 0.0;
    const int row = std::min(static_cast<int>(thetaDegrees), AzimuthRowCount - 1);
    // The offset plane's area element is theta dtheta dphi, with dphi in radians.
    const double arc = std::max(thetaDegrees, 1e-9) * RadiansPerDegree;
    return PolarDensity(table, thetaDegrees) * AzimuthDensity(table, row, phiDegrees) / arc;
}

double AngleBetweenDegrees(const Direction& a, const Direction& b) {
    // atan2 of the cross product's length and the dot product keeps its precision where
    // acos of the dot product loses it, near 0.
    const double cx = a.m * b.n - a.n * b.m;
    const double cy = a.n * b.l - a.l * b.n;
    const double cz = a.l * b.m - a.m * b.l;
    const double dot = a.l * b.l + a.m * b.m + a.n * b.n;
    return std::atan2(std::sqrt(cx * cx + cy * cy + cz * cz), dot) * DegreesPerRadian;
}

}  // namespace tabscatter::tools
