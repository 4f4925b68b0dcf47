// Light that passes straight through: a beam far narrower than the grid reads as one sample
// far above its neighbours at the straight-through direction. Interpolated as it stands it
// becomes a hat over a grid cell whose power follows the cell, not the beam, so it is taken
// out of the lobe and its power taken from the user instead. Also the lobe's own core, where
// the grid is too coarse for it.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "measurement.h"

namespace tabscatter::tools {

// A reading at the straight-through direction far above the ring of samples about it.
struct StraightThroughPeak {
    std::size_t incidence;  // in the measurement's order
    std::size_t sample;     // of the straight-through direction, in that incidence
    double reading;         // the BSDF there, per steradian
    double level;           // the diffuse lobe under it: its neighbours' mean
    double contrast;        // the reading over the highest of its neighbours
};

// What the samples say of the peaks, every incidence looked at once, side by side on up to
// `threads` threads.
struct PeakSurvey {
    // Of the incidences that measured their straight-through direction, in the
    // measurement's order.
    std::vector<StraightThroughPeak> peaks;
    // The incidences whose largest reading (a peak above taken as its level) stands above
    // its neighbours' ring by more than a lobe twice the grid's step would (their mean below
    // half of it): cores the grid under-resolves.
    std::vector<std::size_t> underResolved;
};
PeakSurvey SurveyPeaks(const Measurement& measurement, int threads = 1);

// How the power of a straight-through peak is had; the grid never gives it.
struct PeakPower {
    enum class Source { NotGiven, Share, SolidAngle, Omit } source = Source::NotGiven;
    double value = 0.0;  // the share of the incident power, or the detector's solid angle (sr)
};

// The peak's power as a share of the incident power (its integral over projected solid
// angle, as the BSDF's is): the share given; the reading above the level times the cosine
// of the straight-through direction times the detector's solid angle; or 0.
double PeakPowerOf(const Measurement& measurement, const StraightThroughPeak& peak,
                   const PeakPower& power);

// "--peak-share 0.1", "--peak-solid-angle 0.0001", "--peak-omit": how the report says it.
std::string PeakPowerOption(const PeakPower& power);

// The measurement with each peak's reading taken as the diffuse level under it, so that the
// lobe continues smoothly beneath the beam: what the import's lobes are made from.
Measurement WithoutPeaks(Measurement measurement, const std::vector<StraightThroughPeak>& peaks);

// "theta_i 10, phi_i 90", the incidence as the messages name it.
std::string IncidenceText(const MeasuredIncidence& incidence);

}  // namespace tabscatter::tools
