// The shape of a lobe on its raster, in the measures the import's checks use: where its power
// lies (its centre and spread in offset space) and how far it is from its mirror image.
#pragma once

#include "lobe_raster.h"

namespace tabscatter::tools {

// A raster's value is BSDF per steradian over direction-cosine offsets, whose area is the
// projected solid angle: value times area is power.
struct LobeMoments {
    double power = 0.0;
    double u = 0.0, v = 0.0;               // the power-weighted centre
    double uu = 0.0, uv = 0.0, vv = 0.0;   // covariance about it
};
LobeMoments MomentsOf(const LobeRaster& raster);

// The standard deviation of the lobe's power along the unit direction (cu, cv).
double SpreadAlong(const LobeMoments& moments, double cu, double cv);

// The half-width at half maximum of a gaussian of the lobe's spread along (cu, cv).
double HalfWidthAlong(const LobeMoments& moments, double cu, double cv);

// The share of the lobe's power (0 to 1) that differs from its mirror image across the u
// axis (v -> -v), or across the v axis (u -> -u).
enum class MirrorAxis { U, V };
double MirrorAsymmetry(const LobeRaster& raster, MirrorAxis axis);

}  // namespace tabscatter::tools
