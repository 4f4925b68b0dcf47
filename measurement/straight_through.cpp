#include "straight_through.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cmath>
#include <thread>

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

double SquaredDistance(Cosines a, Cosines b) {
    return (a.l - b.l) * (a.l - b.l) + (a.m - b.m) * (a.m - b.m);
}

// Directions closer than this (in direction cosines) are one.
constexpr double Coincident = AngleTolerance * RadiansPerDegree;

struct Ring {
    bool found = false;  // enough neighbours to judge by
    double max = 0.0, mean = 0.0, beyondMean = 0.0;
};

// The neighbours' ring about `centre` (directions that coincide with it apart), with
// `values` the readings at `cosines`.
Ring RingAbout(const std::vector<Cosines>& cosines, const std::vector<double>& values,
               Cosines centre, std::vector<double>& scratch) {
    scratch.clear();
    for (const Cosines& c : cosines) {
        const double d2 = SquaredDistance(c, centre);
        if (d2 > Coincident * Coincident) scratch.push_back(d2);
    }
    Ring ring;
    if (scratch.size() < static_cast<std::size_t>(RingNeighbours)) return ring;
    std::nth_element(scratch.begin(), scratch.begin() + (RingNeighbours - 1), scratch.end());
    const double reach2 = RingReach * RingReach * scratch[RingNeighbours - 1];
    double sum = 0.0, beyond = 0.0;
    int count = 0, beyondCount = 0;
    for (std::size_t k = 0; k < cosines.size(); ++k) {
        const double d2 = SquaredDistance(cosines[k], centre);
        if (!(d2 > Coincident * Coincident)) continue;
        if (d2 <= reach2) {
            ring.max = std::max(ring.max, values[k]);
            sum += values[k];
            ++count;
        } else if (d2 <= 4.0 * reach2) {
            beyond += values[k];
            ++beyondCount;
        }
    }
    ring.found = true;
    ring.mean = sum / count;
    ring.beyondMean = beyondCount ? beyond / beyondCount : ring.mean;
    return ring;
}

struct IncidenceSurvey {
    bool hasPeak = false;
    StraightThroughPeak peak{};
    bool underResolved = false;
};

IncidenceSurvey Survey(const MeasuredIncidence& incidence, std::size_t index) {
    IncidenceSurvey survey;
    const std::vector<ScatterSample>& samples = incidence.samples;
    std::vector<Cosines> cosines(samples.size());
    std::vector<double> values(samples.size());
    for (std::size_t k = 0; k < samples.size(); ++k) {
        cosines[k] = CosinesOf(samples[k].polarDegrees, samples[k].azimuthDegrees);
        values[k] = samples[k].bsdf;
    }
    std::vector<double> scratch;
    scratch.reserve(samples.size());

    // The straight-through direction, where it was measured.
    const Cosines through = CosinesOf(incidence.polarDegrees, incidence.azimuthDegrees + 180.0);
    std::size_t at = SIZE_MAX;
    double nearest = Coincident * Coincident;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        const double d2 = SquaredDistance(cosines[k], through);
        if (d2 <= nearest) nearest = d2, at = k;
    }
    if (at != SIZE_MAX) {
        const double reading = values[at];
        const Ring ring = RingAbout(cosines, values, through, scratch);
        if (ring.found && reading > PeakContrast * ring.max &&
            ring.mean <= SmoothRingRatio * ring.beyondMean) {
            survey.hasPeak = true;
            survey.peak = {index, at, reading, ring.mean,
                           ring.max > 0.0 ? reading / ring.max : HUGE_VAL};
            values[at] = ring.mean;  // the lobe continues under the beam
        }
    }

    // The lobe's own core: its largest reading against its neighbours.
    const auto top = std::max_element(values.begin(), values.end());
    if (top != values.end() && *top > 0.0) {
        const Ring ring =
            RingAbout(cosines, values, cosines[static_cast<std::size_t>(top - values.begin())], scratch);
        survey.underResolved = ring.found && ring.mean < HalfHeight * *top;
    }
    return survey;
}

}  // namespace

PeakSurvey SurveyPeaks(const Measurement& measurement, int threads) {
    const std::size_t count = measurement.incidences.size();
    std::vector<IncidenceSurvey> surveys(count);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t k; (k = next++) < count;) surveys[k] = Survey(measurement.incidences[k], k);
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < std::clamp(threads, 1, static_cast<int>(std::max<std::size_t>(count, 1))); ++t)
        workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();

    PeakSurvey survey;
    for (std::size_t k = 0; k < count; ++k) {
        if (surveys[k].hasPeak) survey.peaks.push_back(surveys[k].peak);
        if (surveys[k].underResolved) survey.underResolved.push_back(k);
    }
    return survey;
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

std::string IncidenceText(const MeasuredIncidence& incidence) {
    return "theta_i " + Number(incidence.polarDegrees) + ", phi_i " +
           Number(incidence.azimuthDegrees);
}

Measurement WithoutPeaks(Measurement measurement, const std::vector<StraightThroughPeak>& peaks) {
    for (const StraightThroughPeak& peak : peaks)
        measurement.incidences[peak.incidence].samples[peak.sample].bsdf = peak.level;
    return measurement;
}

}  // namespace tabscatter::tools
