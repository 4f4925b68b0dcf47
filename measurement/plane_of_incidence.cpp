#include "plane_of_incidence.h"

#include <cmath>

#include "model/angles.h"

namespace tabscatter::tools {

namespace {

constexpr double Degree = RadiansPerDegree;

// Cosines and sines this small are zeros that the trigonometry missed: the azimuth lies on
// an axis, and the fold must not mirror across it.
constexpr double OnAnAxis = 1e-12;

PlaneOfIncidence PlaneAt(double polarDegrees, double travelAzimuthDegrees) {
    const double sinIncident = std::sin(polarDegrees * Degree);
    PlaneOfIncidence plane;
    plane.straightThrough = {sinIncident * std::cos(travelAzimuthDegrees * Degree),
                             sinIncident * std::sin(travelAzimuthDegrees * Degree),
                             std::cos(polarDegrees * Degree)};
    return plane;
}

}  // namespace

PlaneOfIncidence PlaneOfTravel(double polarDegrees, double travelAzimuthDegrees) {
    PlaneOfIncidence plane = PlaneAt(polarDegrees, travelAzimuthDegrees);
    plane.azimuthDegrees = travelAzimuthDegrees;
    plane.cosine = std::cos(travelAzimuthDegrees * Degree);
    plane.sine = std::sin(travelAzimuthDegrees * Degree);
    return plane;
}

PlaneOfIncidence FoldedPlaneOfTravel(double polarDegrees, double travelAzimuthDegrees) {
    PlaneOfIncidence plane = PlaneAt(polarDegrees, travelAzimuthDegrees);
    const double cl = std::cos(travelAzimuthDegrees * Degree);
    const double sm = std::sin(travelAzimuthDegrees * Degree);
    plane.mirrorL = cl < -OnAnAxis;
    plane.mirrorM = sm < -OnAnAxis;
    plane.azimuthDegrees = std::atan2(std::fabs(sm), std::fabs(cl)) / Degree;
    if (std::fabs(cl) <= OnAnAxis) plane.azimuthDegrees = 90.0;
    if (std::fabs(sm) <= OnAnAxis) plane.azimuthDegrees = 0.0;
    plane.cosine = std::cos(plane.azimuthDegrees * Degree);
    plane.sine = std::sin(plane.azimuthDegrees * Degree);
    return plane;
}

PlaneOfIncidence PlaneThrough(const Direction& straightThrough) {
    const double azimuth = IncidenceOf(straightThrough).azimuthDegrees;
    PlaneOfIncidence plane;
    plane.straightThrough = straightThrough;
    plane.azimuthDegrees = azimuth;
    plane.cosine = std::cos(azimuth * Degree);
    plane.sine = std::sin(azimuth * Degree);
    return plane;
}

PlaneOfIncidence TurnedTo(PlaneOfIncidence plane, double azimuthDegrees) {
    plane.azimuthDegrees = azimuthDegrees;
    plane.cosine = std::cos(azimuthDegrees * Degree);
    plane.sine = std::sin(azimuthDegrees * Degree);
    return plane;
}

CosineOffset OffsetOf(const PlaneOfIncidence& plane, double polarDegrees, double azimuthDegrees) {
    const double theta = polarDegrees * Degree, phi = azimuthDegrees * Degree;
    return {std::sin(theta) * std::cos(phi) - plane.straightThrough.l,
            std::sin(theta) * std::sin(phi) - plane.straightThrough.m};
}

PlaneAxes AxesOf(const PlaneOfIncidence& plane) {
    // The (l, m) plane's unit vectors that u and v are the components along.
    const double uL = plane.mirrorL ? -plane.cosine : plane.cosine;
    const double uM = plane.mirrorM ? -plane.sine : plane.sine;
    const double vL = plane.mirrorL ? plane.sine : -plane.sine;
    const double vM = plane.mirrorM ? -plane.cosine : plane.cosine;
    const Direction& d = plane.straightThrough;
    return {{d.n * uL, d.n * uM, -std::hypot(d.l, d.m)}, {vL, vM, 0.0}};
}

}  // namespace tabscatter::tools
