#include "lobe_frame.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lobe_shape.h"
#include "model/angles.h"

namespace tabscatter::tools {

namespace {

// Nodes across the square the lobes are compared over: fine enough for a lobe that fills a
// tenth of it.
constexpr int ComparisonNodes = 201;
// The square reaches this many standard deviations beyond each lobe's centre.
constexpr double ReachInSpreads = 4.0;

// The half-side of a square about zero offset that holds the lobe's power, within its raster.
double Reach(const LobeRaster& raster) {
    const LobeMoments m = MomentsOf(raster);
    const double corner = std::max({std::fabs(raster.u0), std::fabs(raster.u(raster.nu - 1)),
                                    std::fabs(raster.v0), std::fabs(raster.v(raster.nv - 1))});
    return std::min(corner, std::hypot(m.u, m.v) +
                                ReachInSpreads * std::sqrt(std::max(m.uu + m.vv, 0.0)));
}

// The share two functions over the square hold in common, each taken at unit sum.
template <typename A, typename B>
double Overlap(double reach, const A& a, const B& b) {
    std::vector<double> va, vb;
    va.reserve(ComparisonNodes * ComparisonNodes), vb.reserve(ComparisonNodes * ComparisonNodes);
    double sa = 0, sb = 0;
    const double step = 2.0 * reach / (ComparisonNodes - 1);
    for (int j = 0; j < ComparisonNodes; ++j)
        for (int i = 0; i < ComparisonNodes; ++i) {
            const double x = -reach + step * i, y = -reach + step * j;
            // Rasters keep the readings' noise signed; only power counts here.
            va.push_back(std::max(a(x, y), 0.0)), vb.push_back(std::max(b(x, y), 0.0));
            sa += va.back(), sb += vb.back();
        }
    if (!(sa > 0.0) || !(sb > 0.0)) return 0.0;
    double common = 0.0;
    for (std::size_t k = 0; k < va.size(); ++k) common += std::min(va[k] / sa, vb[k] / sb);
    return common;
}

// The lobe's value at the folded surface offset (x, y): turned into its plane's frame.
double SurfaceValue(const FoldedLobe& lobe, double x, double y) {
    const double c = std::cos(lobe.foldedDegrees * RadiansPerDegree);
    const double s = std::sin(lobe.foldedDegrees * RadiansPerDegree);
    return RasterValue(*lobe.raster, x * c + y * s, -x * s + y * c);
}

}  // namespace

FrameAgreement CompareFrames(const FoldedLobe& a, const FoldedLobe& b) {
    const double reach = std::max(Reach(*a.raster), Reach(*b.raster));
    FrameAgreement agreement;
    agreement.surface = Overlap(
        reach, [&](double x, double y) { return SurfaceValue(a, x, y); },
        [&](double x, double y) { return SurfaceValue(b, x, y); });
    agreement.plane = Overlap(
        reach, [&](double u, double v) { return RasterValue(*a.raster, u, v); },
        [&](double u, double v) { return RasterValue(*b.raster, u, v); });
    return agreement;
}

}  // namespace tabscatter::tools
