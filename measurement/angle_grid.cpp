#include "angle_grid.h"

#include <algorithm>
#include <cmath>

#include "model/angles.h"

namespace tabscatter::tools {

namespace {

// Sorted values, those within the tolerance of the one before merged into it.
std::vector<double> DistinctAngles(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    std::vector<double> distinct;
    for (double value : values)
        if (distinct.empty() || value - distinct.back() > AngleTolerance) distinct.push_back(value);
    return distinct;
}

int IndexOfAngle(const std::vector<double>& distinct, double value) {
    const auto it = std::lower_bound(distinct.begin(), distinct.end(), value - AngleTolerance);
    if (it == distinct.end() || *it - value > AngleTolerance) return -1;
    return static_cast<int>(it - distinct.begin());
}

}  // namespace

double Wrap360(double degrees) {
    const double wrapped = std::fmod(degrees, 360.0);
    return wrapped < 0.0 ? wrapped + 360.0 : wrapped;
}

double AngleGrid::Ring(int p, double phi) const {
    const int count = static_cast<int>(azimuth.size());
    const auto it = std::upper_bound(azimuth.begin(), azimuth.end(), phi);
    const int k = static_cast<int>(it - azimuth.begin()) - 1;
    if (k >= 0 && k < count - 1) {
        const double w = (phi - azimuth[k]) / (azimuth[k + 1] - azimuth[k]);
        return (1 - w) * At(p, k) + w * At(p, k + 1);
    }
    if (k < 0 && phi >= azimuth.front() - AngleTolerance) return At(p, 0);
    if (k == count - 1 && phi <= azimuth.back() + AngleTolerance) return At(p, count - 1);
    if (!wraps) return 0.0;
    // Across the seam, from the last azimuth to the first one round.
    const double from = azimuth.back(), to = azimuth.front() + 360.0;
    const double x = phi < azimuth.front() ? phi + 360.0 : phi;
    const double w = (x - from) / (to - from);
    return (1 - w) * At(p, count - 1) + w * At(p, 0);
}

double AngleGrid::Value(double theta, double phi) const {
    if (theta > polar.back() + AngleTolerance) return 0.0;
    if (theta < polar.front()) {
        if (!hasPole) return theta >= polar.front() - AngleTolerance ? Ring(0, phi) : 0.0;
        const double w = theta / polar.front();
        return (1 - w) * pole + w * Ring(0, phi);
    }
    const int count = static_cast<int>(polar.size());
    const int p = std::min(
        static_cast<int>(std::upper_bound(polar.begin(), polar.end(), theta) - polar.begin()) - 1,
        count - 2);
    const double w = std::clamp((theta - polar[p]) / (polar[p + 1] - polar[p]), 0.0, 1.0);
    return (1 - w) * Ring(p, phi) + w * Ring(p + 1, phi);
}

bool FindAngleGrid(const std::vector<ScatterSample>& samples, AngleGrid& grid) {
    std::vector<double> polar, azimuth;
    double poleSum = 0.0;
    int poleCount = 0;
    for (const ScatterSample& s : samples) {
        if (s.polarDegrees <= AngleTolerance) {
            poleSum += s.bsdf;
            ++poleCount;
            continue;
        }
        polar.push_back(s.polarDegrees);
        azimuth.push_back(Wrap360(s.azimuthDegrees));
    }
    grid.polar = DistinctAngles(polar);
    grid.azimuth = DistinctAngles(azimuth);
    const std::size_t cells = grid.polar.size() * grid.azimuth.size();
    if (grid.polar.size() < 2 || grid.azimuth.size() < 2 || cells != polar.size()) return false;
    grid.values.assign(cells, 0.0);
    std::vector<char> filled(cells, 0);
    for (const ScatterSample& s : samples) {
        if (s.polarDegrees <= AngleTolerance) continue;
        const int p = IndexOfAngle(grid.polar, s.polarDegrees);
        const int a = IndexOfAngle(grid.azimuth, Wrap360(s.azimuthDegrees));
        if (p < 0 || a < 0) return false;
        const std::size_t cell = static_cast<std::size_t>(p) * grid.azimuth.size() + a;
        if (filled[cell]) return false;
        filled[cell] = 1;
        grid.values[cell] = s.bsdf;
    }
    double widestGap = 0.0;
    for (std::size_t k = 1; k < grid.azimuth.size(); ++k)
        widestGap = std::max(widestGap, grid.azimuth[k] - grid.azimuth[k - 1]);
    grid.wraps = grid.azimuth.front() + 360.0 - grid.azimuth.back() <= 1.5 * widestGap;
    if (poleCount > 0) {
        grid.hasPole = true;
        grid.pole = poleSum / poleCount;
    } else if (grid.wraps) {
        // The innermost ring encloses the pole: meet it with the ring's mean.
        grid.hasPole = true;
        for (std::size_t a = 0; a < grid.azimuth.size(); ++a) grid.pole += grid.At(0, static_cast<int>(a));
        grid.pole /= static_cast<double>(grid.azimuth.size());
    }
    return true;
}

std::vector<double> GridPolarSteps(const AngleGrid& grid) {
    std::vector<double> steps;
    for (std::size_t p = 0; p + 1 < grid.polar.size(); ++p)
        steps.push_back((grid.polar[p + 1] - grid.polar[p]) * RadiansPerDegree);
    return steps;
}

}  // namespace tabscatter::tools
