// The traced scatter against the measured BSDF at the same incidence: both as BSDF over a
// square of the (l, m) plane about the straight-through direction, profiles through that
// direction along and across the plane of incidence, and one agreement figure.
//
// Over the (l, m) plane the power per unit area is BSDF itself (solid angle dl dm / cos
// theta_s, power per solid angle BSDF cos theta_s), so the traced BSDF of a cell is its
// rays per unit area, scaled so that its integrated scatter within the tables' cone
// equals the measured one.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "measurement_import.h"
#include "table_grid.h"
#include "trace_histograms.h"

namespace tabscatter::cli {

// The angle about the straight-through direction that holds all but 0.5 % of the measured
// power within 56 degrees of it.
double MeasuredReachDegrees(const tools::MeasuredLobes& lobes, const tools::Direction& incident);

struct ProfilePoint {
    double offsetDegrees;
    double measured, traced;  // BSDF, per steradian
};

// The power-weighted centre and rms width of a lobe over the (l, m) plane, in direction
// cosines from the straight-through direction, along the plane of incidence and across it.
struct LobeShape {
    double centreAlong = 0.0, centreAcross = 0.0;
    double widthAlong = 0.0, widthAcross = 0.0;
};

struct MeasurementComparison {
    // Over the cells of the trace's direction histogram, row after row, m rising.
    double centreL = 0.0, centreM = 0.0, halfSize = 1.0;
    int bins = 1;
    std::vector<double> measured, traced;  // BSDF, per steradian
    double coneDegrees = 0.0;              // the widest angle the tables give
    double measuredScatterInCone = 0.0;    // integrated measured BSDF cos theta_s within it
    // The overlap of the two distributions of scattered power over cells AgreementBlock
    // histogram cells wide: the sum over cells of the smaller share.
    double agreement = 0.0;
    double noiseAgreement = 0.0;  // what ray noise alone would leave of 100 %
    int agreementCells = 0;       // per side
    LobeShape measuredShape, tracedShape;
};

inline constexpr int AgreementBlock = 5;

// `directions` holds the traced rays.
MeasurementComparison CompareWithMeasurement(const tools::MeasuredLobes& lobes,
                                             const tools::Direction& incident,
                                             const DirectionCosineHistogram& directions,
                                             double coneDegrees);

// Profiles through the straight-through direction `incident`: along the plane of
// incidence, positive away from the normal, or across it, positive toward azimuth + 90
// degrees. Each point averages both BSDFs over the same small disc of cells.
enum class ProfileAxis { Along, Across };
std::vector<ProfilePoint> Profile(const MeasurementComparison& comparison,
                                  const tools::Direction& incident, ProfileAxis axis,
                                  const std::vector<double>& offsetsDegrees);

// Offsets from -reach to +reach at a tidy step, about `count` of them.
std::vector<double> ProfileOffsets(double reachDegrees, int count);

// Which measurement, which column, and where the lobe at this incidence comes from.
void PrintMeasurementHeading(std::ostream& out, const tools::Measurement& measurement,
                             const tools::MeasuredLobes& lobes, const tools::Direction& incident);

// The profiles at tidy offsets up to `reachDegrees` and the agreement figure.
void PrintComparison(std::ostream& out, const MeasurementComparison& comparison,
                     const tools::Direction& incident, double reachDegrees);

}  // namespace tabscatter::cli
