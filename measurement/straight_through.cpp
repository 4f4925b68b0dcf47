#include "straight_through.h"

#include <algorithm>
#include <cmath>

#include "angle_grid.h"
#include "model/angles.h"
#include "number_text.h"

namespace tabscatter::tools {

namespace {

// A straight-through reading this many times the highest of its neighbours is a beam: a
// round gaussian that steep is under half a grid step wide, and no grid says more of it.
constexpr double PeakContrast = 10.0;
// Under a beam the lobe is smooth: its neighbours' ring stands no more than this far above
// the ring beyond. Where it does, the peak is the lobe's own core, and only warned of.
constexpr double SmoothRingRatio = 4.0;
// The ring about a sample: its neighbours out to this many times the distance of its
// fourth nearest (on a grid, the next polar ring or the nearest few azimuths and rings),
// and the ring beyond out to twice that.
constexpr int RingNeighbours = 4;
constexpr double RingReach = 1.5;
// A core whose neighbours' ring holds less than this share of its reading is narrower
// than about two grid steps at half its height.
constexpr double HalfHeight = 0.5;

struct Cosines {
    double l, m;
};

Cosines CosinesOf(double polarDegrees, double azimuthDegrees) {
    const double s = std::sin(polarDegrees * RadiansPerDegree);
    return {s * std::cos(azimuthDegrees * RadiansPerDegree),
            s * std::sin(azimuthDegrees * RadiansPerDegree)};
}

struct Ring {
    bool found = false;  // enough neighbours to judge by
    double max = 0.0, mean = 0.0, beyondMean = 0.0;
};

// The neighbours' ring about `centre` (directions that coincide with it apart), with the
// reading of sample `replaced` taken as `replacement`.
Ring RingAbout(const std::vector<ScatterSample>& samples, Cosines centre,
               std::size_t replaced = SIZE_MAX, double replacement = 0.0) {
    constexpr double Coincident = AngleTolerance * RadiansPerDegree;
    std::vector<double> distances(samples.size());
    std::vector<double> others;
    others.reserve(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const Cosines c = CosinesOf(samples[k].polarDegrees, samples[k].azimuthDegrees);
        distances[k] = std::hypot(c.l - centre.l, c.m - centre.m);
        if (distances[k] > Coincident) others.push_back(distances[k]);
    }
    Ring ring;
    if (others.size() < static_cast<std::size_t>(RingNeighbours)) return ring;
    std::nth_element(others.begin(), others.begin() + (RingNeighbours - 1), others.end());
    const double reach = RingReach * others[RingNeighbours - 1];
    double sum = 0.0, beyond = 0.0;
    int count = 0, beyondCount = 0;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        if (!(distances[k] > Coincident)) continue;
        const double value = k == replaced ? replacement : samples[k].bsdf;
        if (distances[k] <= reach) {
            ring.max = std::max(ring.max, value);
            sum += value;
            ++count;
        } else if (distances[k] <= 2.0 * reach) {
            beyond += value;
            ++beyondCount;
        }
    }
    ring.found = true;
    ring.mean = sum / count;
    ring.beyondMean = beyondCount ? beyond / beyondCount : ring.mean;
    return ring;
}

}  // namespace

std::vector<StraightThroughPeak> FindStraightThroughPeaks(const Measurement& measurement) {
    constexpr double Coincident = AngleTolerance * RadiansPerDegree;
    std::vector<StraightThroughPeak> peaks;
    for (std::size_t i = 0; i < measurement.incidences.size(); ++i) {
        const MeasuredIncidence& incidence = measurement.incidences[i];
        const Cosines through = CosinesOf(incidence.polarDegrees,
                                          incidence.azimuthDegrees + 180.0);
        std::size_t at = SIZE_MAX;
        double nearest = Coincident;
        for (std::size_t k = 0; k < incidence.samples.size(); ++k) {
            const ScatterSample& s = incidence.samples[k];
            const Cosines c = CosinesOf(s.polarDegrees, s.azimuthDegrees);
            const double distance = std::hypot(c.l - through.l, c.m - through.m);
            if (distance <= nearest) nearest = distance, at = k;
        }
        if (at == SIZE_MAX) continue;  // not measured: nothing to tell a beam by
        const double reading = incidence.samples[at].bsdf;
        const Ring ring = RingAbout(incidence.samples, through);
        if (!ring.found || !(reading > PeakContrast * ring.max)) continue;
        if (ring.mean > SmoothRingRatio * ring.beyondMean) continue;
        peaks.push_back({i, at, reading, ring.mean,
                         ring.max > 0.0 ? reading / ring.max : HUGE_VAL});
    }
    return peaks;
}

double PeakPowerOf(const Measurement& measurement, const StraightThroughPeak& peak,
                   const PeakPower& power) {
    switch (power.source) {
        case PeakPower::Source::Share: return power.value;
        case PeakPower::Source::SolidAngle: {
            const ScatterSample& s = measurement.incidences[peak.incidence].samples[peak.sample];
            return (peak.reading - peak.level) * std::cos(s.polarDegrees * RadiansPerDegree) *
                   power.value;
        }
        case PeakPower::Source::Omit:
        case PeakPower::Source::NotGiven: break;
    }
    return 0.0;
}

std::string PeakPowerOption(const PeakPower& power) {
    switch (power.source) {
        case PeakPower::Source::Share: return "--peak-share " + Number(power.value);
        case PeakPower::Source::SolidAngle: return "--peak-solid-angle " + Number(power.value);
        case PeakPower::Source::Omit: return "--peak-omit";
        case PeakPower::Source::NotGiven: break;
    }
    return {};
}

std::vector<std::size_t> UnderResolvedCores(const Measurement& measurement,
                                            const std::vector<StraightThroughPeak>& peaks) {
    std::vector<std::size_t> narrow;
    for (std::size_t i = 0; i < measurement.incidences.size(); ++i) {
        const std::vector<ScatterSample>& samples = measurement.incidences[i].samples;
        std::size_t replaced = SIZE_MAX;
        double replacement = 0.0;
        for (const StraightThroughPeak& peak : peaks)
            if (peak.incidence == i) replaced = peak.sample, replacement = peak.level;
        std::size_t top = SIZE_MAX;
        double highest = 0.0;
        for (std::size_t k = 0; k < samples.size(); ++k) {
            const double value = k == replaced ? replacement : samples[k].bsdf;
            if (value > highest) highest = value, top = k;
        }
        if (top == SIZE_MAX) continue;
        const Ring ring = RingAbout(
            samples, CosinesOf(samples[top].polarDegrees, samples[top].azimuthDegrees), replaced,
            replacement);
        if (ring.found && ring.mean < HalfHeight * highest) narrow.push_back(i);
    }
    return narrow;
}

std::string IncidenceText(const MeasuredIncidence& incidence) {
    return "theta_i " + Number(incidence.polarDegrees) + ", phi_i " +
           Number(incidence.azimuthDegrees);
}

}  // namespace tabscatter::tools
