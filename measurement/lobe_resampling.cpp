#include "lobe_resampling.h"

#include <algorithm>
#include <cmath>

#include "model/angles.h"

namespace tabscatter::tools {

namespace {

// Offsets closer than this are one direction.
constexpr double SameOffset = 1e-12;

}  // namespace

std::vector<OffsetSample> DistinctOffsets(std::vector<OffsetSample> points) {
    std::sort(points.begin(), points.end(), [](const OffsetSample& a, const OffsetSample& b) {
        return a.u < b.u || (a.u == b.u && a.v < b.v);
    });
    std::vector<OffsetSample> distinct;
    std::vector<int> merged;
    for (const OffsetSample& p : points) {
        if (!distinct.empty() && std::fabs(p.u - distinct.back().u) < SameOffset &&
            std::fabs(p.v - distinct.back().v) < SameOffset) {
            distinct.back().bsdf += p.bsdf;
            ++merged.back();
            continue;
        }
        distinct.push_back(p);
        merged.push_back(1);
    }
    for (std::size_t k = 0; k < distinct.size(); ++k) distinct[k].bsdf /= merged[k];
    return distinct;
}

InPlaneProfile ProfileAlongPlane(const std::vector<OffsetSample>& distinct) {
    InPlaneProfile profile;
    for (const OffsetSample& p : distinct) {
        if (!profile.offsets.empty() && p.u - profile.offsets.back() < SameOffset) continue;
        profile.offsets.push_back(p.u);
        profile.values.push_back(p.bsdf);
    }
    return profile;
}

RasterNeed NeedOf(const InPlaneProfile& profile) {
    const std::vector<double>& us = profile.offsets;
    std::vector<double> gaps;
    for (std::size_t k = 1; k < us.size(); ++k) gaps.push_back(us[k] - us[k - 1]);
    // The round lobe reaches as far as the profile does on either side.
    const double reach = std::max(std::fabs(us.front()), std::fabs(us.back()));
    return NeedOver({{-reach, -reach, 0.0}, {reach, reach, 0.0}}, gaps);
}

void ResampleProfile(const InPlaneProfile& profile, LobeRaster& raster) {
    const std::vector<double>&us = profile.offsets, &values = profile.values;
    const auto along = [&](double u, bool& known) {
        known = u >= us.front() && u <= us.back() && us.size() > 1;
        if (!known) return 0.0;
        const std::size_t k = std::min<std::size_t>(
            std::upper_bound(us.begin(), us.end(), u) - us.begin(), us.size() - 1);
        const double w = (u - us[k - 1]) / (us[k] - us[k - 1]);
        return (1 - w) * values[k - 1] + w * values[k];
    };
    FillRaster(raster, [&](double u, double v) {
        const double r = std::hypot(u, v);
        bool ahead, behind;
        const double a = along(r, ahead), b = along(-r, behind);
        return ahead && behind ? 0.5 * (a + b) : ahead ? a : behind ? b : 0.0;
    });
}

RasterNeed NeedOf(const GriddedLobe& lobe, const std::vector<OffsetSample>& distinct) {
    return NeedOver(distinct, GridPolarSteps(lobe.grid));
}

void ResampleGrid(const GriddedLobe& lobe, LobeRaster& raster) {
    const PlaneOfIncidence& plane = lobe.plane;
    FillRaster(raster, [&](double u, double v) {
        const CosineOffset offset = FromLocal(plane, {u, v});
        const double l = plane.straightThrough.l + offset.dl;
        const double m = plane.straightThrough.m + offset.dm;
        const double r2 = l * l + m * m;
        if (r2 > 1.0) return 0.0;
        return lobe.grid.Value(std::asin(std::sqrt(r2)) / RadiansPerDegree,
                               Wrap360(std::atan2(m, l) / RadiansPerDegree));
    });
}

RasterNeed NeedOf(const TriangulatedLobe& lobe) {
    std::vector<double> edges;
    edges.reserve(3 * lobe.triangles.size());
    for (const auto& t : lobe.triangles)
        for (int k = 0; k < 3; ++k) {
            const OffsetSample &a = lobe.points[t[k]], &b = lobe.points[t[(k + 1) % 3]];
            edges.push_back(std::hypot(a.u - b.u, a.v - b.v));
        }
    return NeedOver(lobe.points, std::move(edges));
}

void ResampleTriangles(const TriangulatedLobe& lobe, LobeRaster& raster) {
    RasterizeTriangles(raster, lobe.points, lobe.triangles);
}

}  // namespace tabscatter::tools
