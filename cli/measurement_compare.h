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
#include "trace_run.h"

namespace tabscatter::cli {

// The measured lobes blended for `incident` as the import blends them, folded into the first
// quadrant as the plug-in folds this incidence (its quadrant signs), so that the comparison
// mirrors the lobe exactly where the plug-in mirrors its samples, on the quadrant boundaries
// too. With `polarDegrees` given (>= 0), the lobe measured at that polar angle alone, carried
// to this incidence's straight-through direction as the import carries it.
tools::LobeBlend PluginFoldedBlend(const tools::MeasuredLobes& lobes,
                                   const tools::Direction& incident, double polarDegrees = -1.0);

// The measured incidence whose straight-through direction is `incident`; null when none is.
// `convention` is where the file puts straight through.
const tools::MeasuredIncidence* MeasuredIncidenceAt(const tools::Measurement& measurement,
                                                    const tools::Direction& incident,
                                                    tools::StraightThroughAzimuth convention);

// The traced rays against the samples of one measured incidence, each at its own direction:
// the overlap of the measured BSDF and the traced one (rays per cell about the sample's
// direction), each as a share of its sum over the samples that lie within the histogram.
struct SampleAgreement {
    int samples = 0;  // compared
    double agreement = 0.0;
    double noiseAgreement = 0.0;  // what ray noise alone would leave of 100 %
};
// Cells flagged in `leftOut` (one per histogram cell; may be null) count for neither side.
SampleAgreement CompareWithSamples(const tools::MeasuredIncidence& incidence,
                                   const DirectionCosineHistogram& directions,
                                   const std::vector<char>* leftOut = nullptr);

// The power of the straight-through peak the tables hold at `incident` (the import's peak
// powers blended as it blends them); 0 when there is none.
double PeakPowerAt(const tools::ImportLobes& lobes, const tools::Direction& incident);

// A straight-through peak is left out of the comparison within this angle of the
// straight-through direction (and a cell and a half of the histogram beyond): six times
// the width the tables give its core.
inline constexpr double PeakLeftOutDegrees = 0.3;

// The histogram's cells a straight-through peak along `incident` is left out of, flagged
// one per cell; and the angle they reach from it.
struct PeakCells {
    std::vector<char> flagged;
    double reachDegrees = 0.0;
};
PeakCells CellsOfPeak(const DirectionCosineHistogram& directions, const tools::Direction& incident);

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

    // At a measured incidence, `agreement` is the one with its samples; elsewhere with the
    // import's blend, and each measured lobe it draws on, carried here alone, is a neighbour.
    bool atMeasuredIncidence = false;
    SampleAgreement samples;
    std::string origin;  // "interpolated between 10 and 20 deg", "carried from 30 deg", ...
    struct Neighbour {
        double polarDegrees;
        double agreement;
    };
    std::vector<Neighbour> neighbours;
    double refusedShare = 0.0;  // of all the rays traced; the figures above count the rest
    // A straight-through peak of this power, left out of every figure above: its rays, and
    // the cells within leftOutDegrees of the straight-through direction on both sides.
    double peakPower = 0.0;
    double leftOutDegrees = 0.0;
};

inline constexpr int AgreementBlock = 5;

// `counts` holds the traced rays. `lobes` and `measurement` are without the straight-through
// peaks the import took out (their readings at the lobe's level beneath); with `peakPower`
// above 0, the tables' core of that power is left out of the comparison.
MeasurementComparison CompareWithMeasurement(const tools::Measurement& measurement,
                                             const tools::MeasuredLobes& lobes,
                                             const tools::Direction& incident,
                                             const TraceCounts& counts, double coneDegrees,
                                             double peakPower = 0.0);

// The comparison's figures in a few words, for the picture's title: the agreement(s) and the
// share of rays refused.
std::string AgreementSummary(const MeasurementComparison& comparison);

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
                             const MeasurementComparison& comparison);

// The profiles at tidy offsets up to `reachDegrees` and the agreement figure.
void PrintComparison(std::ostream& out, const MeasurementComparison& comparison,
                     const tools::Direction& incident, double reachDegrees);

}  // namespace tabscatter::cli
