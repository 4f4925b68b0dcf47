// A measured lobe resampled once onto a regular raster over offset space (the offset of the
// scattered direction's direction cosines from the straight-through direction's), so that
// the tabulation, which asks for millions of values, looks each one up in constant time.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace tabscatter::tools {

struct LobeRaster {
    double u0 = 0.0, v0 = 0.0;  // offset of node (0, 0)
    double step = 1.0;          // node spacing, the same along u and v
    int nu = 0, nv = 0;
    std::vector<float> values;  // BSDF per steradian, node (i, j) at j * nu + i

    double u(int i) const { return u0 + step * i; }
    double v(int j) const { return v0 + step * j; }
};

// A point of the lobe: its offset and its BSDF.
struct OffsetSample {
    double u, v, bsdf;
};

// A raster over the box of `points` (at least one), its step half the 10th percentile of
// `spacings` (distances between neighbouring samples, so that the closest measured steps are
// resolved) but no finer than a 2048th of the box and no coarser than a 128th. `maxNodes`
// bounds its size.
LobeRaster RasterOver(const std::vector<OffsetSample>& points, std::vector<double> spacings,
                      long maxNodes);

// Bilinear between the nodes; 0 outside the raster.
double RasterValue(const LobeRaster& raster, double u, double v);

// Every node set to `value(u, v)`.
void FillRaster(LobeRaster& raster, const std::function<double(double u, double v)>& value);

// Whether this build triangulates scattered samples: one without Qhull imports only
// samples on a grid.
bool TriangulationAvailable();

// The Delaunay triangles of the points' (u, v), from Qhull, as indices into `points`.
// False, with `error`, when Qhull finds no triangle (fewer than three points, or all on a line).
bool DelaunayTriangles(const std::vector<OffsetSample>& points,
                       std::vector<std::array<int, 3>>& triangles, std::string& error);

// Every node inside a triangle set to the linear interpolation of its corners' BSDF; nodes
// outside every triangle keep their value.
void RasterizeTriangles(LobeRaster& raster, const std::vector<OffsetSample>& points,
                        const std::vector<std::array<int, 3>>& triangles);

// The integral of the lobe over offset space: the power it sends into the whole hemisphere,
// since dl dm is the projected solid angle cos(theta_s) dOmega.
double RasterPower(const LobeRaster& raster);

}  // namespace tabscatter::tools
