// The frame a surface's lobes keep as the azimuth of incidence changes. On an isotropic
// surface the lobe turns with the plane of incidence; on a brushed surface, or a lenticular
// or elliptical diffuser, it stays fixed to the surface's axes. The lobes measured at
// different azimuths of one polar angle tell which: they agree in the frame they keep.
#pragma once

#include "lobe_raster.h"

namespace tabscatter::tools {

enum class LobeFrame {
    FromData,  // the frame in which the measured lobes agree better
    Surface,   // offsets (dl, dm) in the surface's direction cosines, folded as the plug-in folds
    Plane,     // offsets (u, v) along and across the plane of incidence
};

// A lobe on its raster over its own plane of incidence, whose azimuth, folded into the first
// quadrant, is `foldedDegrees` (0 for a lobe measured at normal incidence, kept in the
// surface's frame).
struct FoldedLobe {
    const LobeRaster* raster;
    double foldedDegrees;
};

// How alike two lobes are in each frame: the share of power they hold in common (0 to 1),
// each taken at unit power, compared at equal offsets.
struct FrameAgreement {
    double surface, plane;
};
FrameAgreement CompareFrames(const FoldedLobe& a, const FoldedLobe& b);

}  // namespace tabscatter::tools
