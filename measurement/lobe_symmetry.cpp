#include "lobe_symmetry.h"

#include <algorithm>
#include <cmath>

#include "lobe_shape.h"
#include "model/angles.h"
#include "number_text.h"

namespace tabscatter::tools {

namespace {

// A lobe whose mirror image differs in more than this share of its power flips visibly
// where the plug-in mirrors it; resampling a symmetric lobe's grid differs by far less.
constexpr double NotableAsymmetry = 0.05;

std::string IncidenceText(const MeasuredLobe& lobe) {
    return "theta_i " + Number(lobe.polarDegrees) + ", phi_i " + Number(lobe.azimuthDegrees);
}

std::string Percent(double share) { return Number(std::round(share * 1000.0) / 10.0) + " %"; }

// "0.1 to 0.3", or "0.1" where they agree to the digits shown.
std::string Range(double lowest, double highest) {
    const std::string low = Number(lowest, 2), high = Number(highest, 2);
    return low == high ? low : low + " to " + high;
}

}  // namespace

void CheckLobeSymmetry(const Measurement& measurement, StraightThroughAzimuth convention,
                       const std::vector<char>& served, MeasuredLobes& lobes) {
    std::string lopsided, offCentre;
    int firstLopsided = -1, firstOffCentre = -1;
    double nearest = INFINITY, furthest = 0.0;
    for (std::size_t k = 0; k < lobes.lobes.size(); ++k) {
        const MeasuredLobe& lobe = lobes.lobes[k];
        if (!served[k] || !lobe.wholeTurn) continue;
        const bool normal = AtNormalIncidence(lobe.polarDegrees);
        // At normal incidence the plug-in mirrors about the surface's axes; elsewhere, the
        // quadrant boundaries the lobes flip across are where their planes lie on an axis.
        double asymmetry = MirrorAsymmetry(lobe.raster, MirrorAxis::U);
        if (normal) asymmetry = std::max(asymmetry, MirrorAsymmetry(lobe.raster, MirrorAxis::V));
        if (asymmetry > NotableAsymmetry) {
            lopsided += (lopsided.empty() ? "" : "; ") + IncidenceText(lobe) + " (" + Percent(asymmetry) + ")";
            if (firstLopsided < 0) firstLopsided = static_cast<int>(k);
        }
        if (normal) continue;
        // Read with the other convention, the straight-through direction lies across the
        // normal from this one: 2 sin(theta_i) back along the plane.
        const LobeMoments moments = MomentsOf(lobe.raster);
        const double distance = std::hypot(moments.u, moments.v);
        const double otherU = -2.0 * std::sin(lobe.polarDegrees * RadiansPerDegree);
        const double fromOther = std::hypot(moments.u - otherU, moments.v);
        if (distance > 0.0 &&
            distance > HalfWidthAlong(moments, moments.u / distance, moments.v / distance) &&
            !(fromOther > 0.0 &&
              fromOther > HalfWidthAlong(moments, (moments.u - otherU) / fromOther, moments.v / fromOther))) {
            offCentre += (offCentre.empty() ? "" : "; ") + IncidenceText(lobe);
            nearest = std::min(nearest, distance), furthest = std::max(furthest, distance);
            if (firstOffCentre < 0) firstOffCentre = static_cast<int>(k);
        }
    }
    const bool surface = lobes.frame == LobeFrame::Surface;
    if (firstLopsided >= 0)
        lobes.lobes[firstLopsided].warnings.push_back(
            measurement.file + ": the lobes at " + lopsided +
            " are not mirror-symmetric about " +
            (surface ? "the surface's axes" : "their plane of incidence") +
            " (the share of their power that differs from their mirror image): the plug-in "
            "serves the four quadrants of incidence by mirroring the first, so where l or m of "
            "the direction of travel is negative the lobe is mirrored " +
            (surface ? "about the surface's axes" : "to the other side of the plane of incidence"));
    if (firstOffCentre >= 0) {
        const bool opposite = convention == StraightThroughAzimuth::Opposite;
        lobes.lobes[firstOffCentre].warnings.push_back(
            measurement.file + ": the lobes at " + offCentre + " are centred " +
            Range(nearest, furthest) +
            " (in direction cosines) from the straight-through direction, further than their "
            "half-widths: most likely the measurement puts straight through at phi_s = " +
            (opposite ? "phi_i, not phi_i + 180" : "phi_i + 180, not phi_i") +
            " as it is read (--straight-through-azimuth " + (opposite ? "same" : "opposite") +
            " reads it so)");
    }
}

}  // namespace tabscatter::tools
