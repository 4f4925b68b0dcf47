#include "lobe_shape.h"

#include <algorithm>
#include <cmath>

namespace tabscatter::tools {

namespace {

// A gaussian's half-width at half maximum, in standard deviations: sqrt(2 ln 2).
constexpr double HalfMaximumPerSigma = 1.1774100225154747;

// The measures need no more nodes than this across: they stay cheap beside the tabulation.
constexpr int NodesAcross = 512;

// Every `stride`-th node along each axis with its value, however many there are.
template <typename Visit>
void ForEachNode(const LobeRaster& raster, const Visit& visit) {
    const int stride = std::max(1, (std::max(raster.nu, raster.nv) + NodesAcross - 1) / NodesAcross);
    for (int j = 0; j < raster.nv; j += stride)
        for (int i = 0; i < raster.nu; i += stride)
            visit(raster.u(i), raster.v(j), raster.values[static_cast<std::size_t>(j) * raster.nu + i]);
}

}  // namespace

LobeMoments MomentsOf(const LobeRaster& raster) {
    // Sums about the raster's middle keep the variances from cancelling out.
    const double u0 = raster.u(raster.nu / 2), v0 = raster.v(raster.nv / 2);
    double p = 0, su = 0, sv = 0, suu = 0, suv = 0, svv = 0;
    ForEachNode(raster, [&](double u, double v, double value) {
        if (!(value > 0.0)) return;
        u -= u0, v -= v0;
        p += value, su += value * u, sv += value * v;
        suu += value * u * u, suv += value * u * v, svv += value * v * v;
    });
    LobeMoments moments;
    if (!(p > 0.0)) return moments;
    const int stride = std::max(1, (std::max(raster.nu, raster.nv) + NodesAcross - 1) / NodesAcross);
    moments.power = p * raster.step * raster.step * stride * stride;
    const double cu = su / p, cv = sv / p;
    moments.u = u0 + cu, moments.v = v0 + cv;
    moments.uu = suu / p - cu * cu;
    moments.uv = suv / p - cu * cv;
    moments.vv = svv / p - cv * cv;
    return moments;
}

double SpreadAlong(const LobeMoments& moments, double cu, double cv) {
    const double variance = cu * cu * moments.uu + 2 * cu * cv * moments.uv + cv * cv * moments.vv;
    return std::sqrt(std::max(variance, 0.0));
}

double HalfWidthAlong(const LobeMoments& moments, double cu, double cv) {
    return HalfMaximumPerSigma * SpreadAlong(moments, cu, cv);
}

double MirrorAsymmetry(const LobeRaster& raster, MirrorAxis axis) {
    double total = 0.0, differing = 0.0;
    // Rasters keep the readings' noise signed; the lobe is what is left clamped at 0.
    ForEachNode(raster, [&](double u, double v, double value) {
        const double mirrored =
            axis == MirrorAxis::U ? RasterValue(raster, u, -v) : RasterValue(raster, -u, v);
        total += std::max(value, 0.0);
        differing += std::fabs(std::max(value, 0.0) - std::max(mirrored, 0.0));
    });
    return total > 0.0 ? 0.5 * differing / total : 0.0;
}

}  // namespace tabscatter::tools
