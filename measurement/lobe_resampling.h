// The three ways a measured lobe reaches its raster: a profile along the plane of incidence
// taken as symmetric about the straight-through direction, a grid of polar and azimuth
// angles, and the Delaunay triangles of scattered samples. Each says first what raster it
// needs, then fills the raster it is given, which may be coarser.
#pragma once

#include <array>
#include <vector>

#include "angle_grid.h"
#include "lobe_raster.h"
#include "plane_of_incidence.h"

namespace tabscatter::tools {

// The samples' offsets sorted by u, then v; coincident ones (the pole under several
// azimuths) averaged into one.
std::vector<OffsetSample> DistinctOffsets(std::vector<OffsetSample> points);

// Samples only in the plane of incidence: the BSDF by offset along it, both sides kept.
struct InPlaneProfile {
    std::vector<double> offsets, values;  // offsets ascending
};
InPlaneProfile ProfileAlongPlane(const std::vector<OffsetSample>& distinct);
RasterNeed NeedOf(const InPlaneProfile& profile);
// At distance r from the straight-through direction: the profile at +r and -r, averaged
// where both were measured.
void ResampleProfile(const InPlaneProfile& profile, LobeRaster& raster);

// Samples on a grid of polar and azimuth angles, in the plane's frame.
struct GriddedLobe {
    AngleGrid grid;
    PlaneOfIncidence plane;
};
RasterNeed NeedOf(const GriddedLobe& lobe, const std::vector<OffsetSample>& distinct);
// Bilinear in the measured angles at each node's direction.
void ResampleGrid(const GriddedLobe& lobe, LobeRaster& raster);

// Scattered samples and their Delaunay triangles.
struct TriangulatedLobe {
    std::vector<OffsetSample> points;
    std::vector<std::array<int, 3>> triangles;
};
RasterNeed NeedOf(const TriangulatedLobe& lobe);
// Linear within each triangle, 0 outside them all.
void ResampleTriangles(const TriangulatedLobe& lobe, LobeRaster& raster);

}  // namespace tabscatter::tools
