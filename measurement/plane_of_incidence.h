// The frame a measured lobe lives in: its plane of incidence, about the straight-through
// direction.
//
// A measurement names an incidence by the direction toward the source, (theta_i, phi_i);
// the light travels along azimuth phi_i + 180 and, unscattered, passes straight through to
// (theta_s, phi_s) = (theta_i, phi_i + 180). A scattered direction is kept as the offset
// (dl, dm) of its direction cosines from the straight-through direction's, and in the
// plane's frame as (u, v): u along the direction of travel, v across it, 90 degrees
// anticlockwise.
//
// The plug-in serves every quadrant of incidence from tables for the first, mirrored by the
// signs of l and m. A folded plane mirrors the same way before it turns, so that lobes of
// every quadrant are kept, and blended, in the first.
#pragma once

#include "table_grid.h"

namespace tabscatter::tools {

struct PlaneOfIncidence {
    Direction straightThrough{0.0, 0.0, 1.0};
    bool mirrorL = false, mirrorM = false;  // the fold, applied to an offset first
    double azimuthDegrees = 0.0;            // of u: the direction of travel's, folded or not
    double cosine = 1.0, sine = 0.0;        // of that azimuth
};

// An offset in the plane's frame.
struct PlaneOffset {
    double along, across;  // u, v
};

// An offset of direction cosines from the straight-through direction.
struct CosineOffset {
    double dl, dm;
};

// Where a measurement puts the straight-through direction: opposite the source, at
// phi_s = phi_i + 180 (phi_i toward the source, as the import reads it by default), or at
// phi_s = phi_i (phi_i along the direction of travel, as some instruments write it).
enum class StraightThroughAzimuth { Opposite, Same };

// The azimuth the light travels along, from the measurement's azimuth of incidence.
inline double TravelAzimuthDegrees(double measuredAzimuthDegrees,
                                   StraightThroughAzimuth convention) {
    return convention == StraightThroughAzimuth::Same ? measuredAzimuthDegrees
                                                      : measuredAzimuthDegrees + 180.0;
}

// The plane of light travelling at `polarDegrees` from the normal along
// `travelAzimuthDegrees`, as it is (u along the direction of travel) or folded into the
// first quadrant.
PlaneOfIncidence PlaneOfTravel(double polarDegrees, double travelAzimuthDegrees);
PlaneOfIncidence FoldedPlaneOfTravel(double polarDegrees, double travelAzimuthDegrees);

// The plane of the measured incidence (theta_i, phi_i), phi_i toward the source.
inline PlaneOfIncidence PlaneOfMeasuredIncidence(double thetaIDegrees, double phiIDegrees) {
    return PlaneOfTravel(thetaIDegrees,
                         TravelAzimuthDegrees(phiIDegrees, StraightThroughAzimuth::Opposite));
}

// The plane through a straight-through direction given as direction cosines, as it is. At
// normal incidence the plane holds the x axis.
PlaneOfIncidence PlaneThrough(const Direction& straightThrough);

inline PlaneOffset ToLocal(const PlaneOfIncidence& plane, CosineOffset offset) {
    if (plane.mirrorL) offset.dl = -offset.dl;
    if (plane.mirrorM) offset.dm = -offset.dm;
    return {offset.dl * plane.cosine + offset.dm * plane.sine,
            -offset.dl * plane.sine + offset.dm * plane.cosine};
}

inline CosineOffset FromLocal(const PlaneOfIncidence& plane, PlaneOffset offset) {
    CosineOffset back{offset.along * plane.cosine - offset.across * plane.sine,
                      offset.along * plane.sine + offset.across * plane.cosine};
    if (plane.mirrorL) back.dl = -back.dl;
    if (plane.mirrorM) back.dm = -back.dm;
    return back;
}

// The plane's fold, turned to another azimuth: how a lobe kept at that azimuth is seen from
// this incidence (a lobe fixed to the surface is seen at its own azimuth; one measured at
// normal incidence, at 0).
PlaneOfIncidence TurnedTo(PlaneOfIncidence plane, double azimuthDegrees);

// The offset of the direction (theta, phi), in degrees, from the straight-through direction.
CosineOffset OffsetOf(const PlaneOfIncidence& plane, double polarDegrees, double azimuthDegrees);

// The unit vectors about the straight-through direction that u and v run along: in the
// plane of incidence, away from the normal, and across it, parallel to the surface.
struct PlaneAxes {
    Direction along, across;
};
PlaneAxes AxesOf(const PlaneOfIncidence& plane);

}  // namespace tabscatter::tools
