// The frames the import and the tabulation work in: the measured data's plane of
// incidence, folded as the plug-in folds its quadrants, and the plug-in's incident frame.
#include <gtest/gtest.h>

#include <cmath>

#include "model/incident_frame.h"
#include "plane_of_incidence.h"

namespace tabscatter::testing {
namespace {

using tools::CosineOffset;
using tools::PlaneOffset;
using tools::PlaneOfIncidence;

double Dot(const Direction& a, const Direction& b) { return a.l * b.l + a.m * b.m + a.n * b.n; }

// Azimuths of travel on a grid node, inside a quadrant, and on the fold's edges, and whether
// the fold mirrors the plane there: where it mirrors l or m alone.
struct Travel {
    double azimuth;
    bool mirrored;
};
constexpr Travel Travels[] = {{0.0, false},   {15.0, false},  {40.0, false},
                              {90.0, false},  {130.0, true},  {180.0, true},
                              {200.0, false}, {270.0, true},  {325.0, true}};

// Light travelling along the plane leaves straight through at offset 0; a direction further
// along its travel, at positive u; one turned anticlockwise from it, at positive v unless
// the fold mirrored the plane.
TEST(PlaneOfIncidence, UAlongTravelVAcrossItMirroredByTheFold) {
    for (const auto& [travel, mirroredByFold] : Travels) {
        SCOPED_TRACE("azimuth of travel " + std::to_string(travel));
        for (bool folded : {false, true}) {
            const PlaneOfIncidence plane =
                folded ? tools::FoldedPlaneOfTravel(10.0, travel) : tools::PlaneOfTravel(10.0, travel);
            const PlaneOffset straight = ToLocal(plane, tools::OffsetOf(plane, 10.0, travel));
            EXPECT_NEAR(straight.along, 0.0, 1e-15);
            EXPECT_NEAR(straight.across, 0.0, 1e-15);
            const PlaneOffset ahead = ToLocal(plane, tools::OffsetOf(plane, 12.0, travel));
            EXPECT_GT(ahead.along, 0.0);
            EXPECT_NEAR(ahead.across, 0.0, 1e-15);
            const PlaneOffset turned = ToLocal(plane, tools::OffsetOf(plane, 10.0, travel + 5.0));
            EXPECT_EQ(turned.across > 0.0, !(folded && mirroredByFold));
            if (folded) {
                EXPECT_GE(plane.azimuthDegrees, 0.0);
                EXPECT_LE(plane.azimuthDegrees, 90.0);
            }
            const CosineOffset back = FromLocal(plane, {0.03, -0.02});
            const PlaneOffset again = ToLocal(plane, back);
            EXPECT_NEAR(again.along, 0.03, 1e-15);
            EXPECT_NEAR(again.across, -0.02, 1e-15);
        }
    }
}

// The axes a profile turns along are square to the straight-through direction and to each
// other, and project onto u and v.
TEST(PlaneOfIncidence, AxesProjectOntoUAndV) {
    for (const Travel& travel : Travels)
        for (bool folded : {false, true}) {
            const PlaneOfIncidence plane =
                folded ? tools::FoldedPlaneOfTravel(17.0, travel.azimuth)
                       : tools::PlaneOfTravel(17.0, travel.azimuth);
            const tools::PlaneAxes axes = tools::AxesOf(plane);
            const Direction& d = plane.straightThrough;
            EXPECT_NEAR(Dot(axes.along, d), 0.0, 1e-15);
            EXPECT_NEAR(Dot(axes.across, d), 0.0, 1e-15);
            EXPECT_NEAR(Dot(axes.along, axes.across), 0.0, 1e-15);
            EXPECT_NEAR(Dot(axes.along, axes.along), 1.0, 1e-15);
            EXPECT_NEAR(Dot(axes.across, axes.across), 1.0, 1e-15);
            EXPECT_LT(axes.along.n, 0.0);  // away from the normal
            const PlaneOffset u = ToLocal(plane, {axes.along.l, axes.along.m});
            const PlaneOffset v = ToLocal(plane, {axes.across.l, axes.across.m});
            EXPECT_GT(u.along, 0.0);
            EXPECT_NEAR(u.across, 0.0, 1e-15);
            EXPECT_NEAR(v.along, 0.0, 1e-15);
            EXPECT_NEAR(v.across, 1.0, 1e-15);
        }
}

// The axes the tabulation takes from the incident frame are the ones the sampling rotates by.
TEST(IncidentFrame, AxesAreTheSamplingsRotation) {
    for (const Direction& d : {DirectionAt(0.0, 0.0), DirectionAt(12.0, 35.0), DirectionAt(24.0, 80.0)}) {
        const IncidentFrame frame = MakeIncidentFrame(d.l, d.m, d.n, 0.0, 0.0, 1.0);
        const IncidentAxes axes = AxesOfIncidentFrame(frame);
        EXPECT_NEAR(Dot(axes.e1, d), 0.0, 1e-15);
        EXPECT_NEAR(Dot(axes.e2, d), 0.0, 1e-15);
        EXPECT_NEAR(Dot(axes.e1, axes.e2), 0.0, 1e-15);
        const double x = 0.3, y = -0.4, z = std::sqrt(1.0 - x * x - y * y);
        const Direction rotated = FromIncidentFrame(frame, x, y, z);
        EXPECT_NEAR(rotated.l, x * axes.e1.l + y * axes.e2.l + z * d.l, 1e-15);
        EXPECT_NEAR(rotated.m, x * axes.e1.m + y * axes.e2.m + z * d.m, 1e-15);
        EXPECT_NEAR(rotated.n, x * axes.e1.n + y * axes.e2.n + z * d.n, 1e-15);
    }
}

}  // namespace
}  // namespace tabscatter::testing
