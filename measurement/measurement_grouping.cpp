// The reader's grouping: readings of one incidence together, and repeated directions within
// one incidence averaged, in the order the file gives them.
#include <algorithm>
#include <tuple>

#include "measurement_parts.h"

namespace tabscatter::tools::measurement_parts {

namespace {

template <typename Less>
void SortUnlessSorted(Keyed* first, Keyed* last, Less less) {
    if (!std::is_sorted(first, last, less)) std::sort(first, last, less);
}

// Keys sorted by `key`: each run that starts at some value and stays within `tolerance`
// of it takes that value.
void SnapRuns(Keyed* first, Keyed* last, double Keyed::*key, double tolerance) {
    double start = first != last ? first->*key : 0.0;
    for (Keyed* k = first; k != last; ++k) {
        if (k->*key - start > tolerance) start = k->*key;
        k->*key = start;
    }
}

// The end of the group that starts at `run`.
const Keyed* GroupEnd(const Keyed* run, const Keyed* last) {
    return std::find_if(run, last, [&](const Keyed& k) {
        return k.outer != run->outer || k.inner != run->inner;
    });
}

// Where the readings of the run `r` end.
std::size_t RunEnd(const Readings& readings, std::size_t r) {
    return r + 1 < readings.runs.size() ? readings.runs[r + 1].first : readings.samples.size();
}

// The samples of the incidence made of the runs [first, last), with repeated directions
// averaged into the first of them. At the normal (theta_s = 0) every azimuth is the same direction.
void MergeRepeatedDirections(const Readings& readings, const Keyed* first, const Keyed* last,
                             std::vector<Keyed>& directions, std::vector<Keyed>& kept,
                             MeasuredIncidence& out, std::size_t& duplicates) {
    directions.clear();
    for (const Keyed* run = first; run != last; ++run) {
        const std::size_t end = RunEnd(readings, run->reading);
        for (std::size_t i = readings.runs[run->reading].first; i < end; ++i) {
            const ScatterSample& s = readings.samples[i];
            directions.push_back({s.polarDegrees,
                                  s.polarDegrees <= SameAngleDegrees ? 0.0 : s.azimuthDegrees,
                                  static_cast<std::uint32_t>(i)});
        }
    }
    SortIntoGroups(directions, SameAngleDegrees);
    // The first reading of each direction, holding the mean of the direction's readings.
    kept.clear();
    const Keyed* const end = directions.data() + directions.size();
    for (const Keyed* run = directions.data(); run != end;) {
        const Keyed* runEnd = GroupEnd(run, end);
        double sum = 0.0;
        for (const Keyed* k = run; k != runEnd; ++k) sum += readings.samples[k->reading].bsdf;
        const auto count = static_cast<std::size_t>(runEnd - run);
        kept.push_back({sum / static_cast<double>(count), 0.0, run->reading});
        duplicates += count - 1;
        run = runEnd;
    }
    SortUnlessSorted(kept.data(), kept.data() + kept.size(),
                     [](const Keyed& a, const Keyed& b) { return a.reading < b.reading; });
    out.samples.reserve(kept.size());
    for (const Keyed& k : kept) {
        const ScatterSample& s = readings.samples[k.reading];
        out.samples.push_back({s.polarDegrees, s.azimuthDegrees, k.outer});
    }
}

}  // namespace

void SortIntoGroups(std::vector<Keyed>& keys, double tolerance) {
    Keyed* const first = keys.data();
    Keyed* const last = first + keys.size();
    SortUnlessSorted(first, last, [](const Keyed& a, const Keyed& b) { return a.outer < b.outer; });
    SnapRuns(first, last, &Keyed::outer, tolerance);
    SortUnlessSorted(first, last, [](const Keyed& a, const Keyed& b) {
        return std::tie(a.outer, a.inner) < std::tie(b.outer, b.inner);
    });
    const auto sameOuter = [](const Keyed& a, const Keyed& b) { return a.outer == b.outer; };
    const auto sameGroup = [](const Keyed& a, const Keyed& b) {
        return a.outer == b.outer && a.inner == b.inner;
    };
    for (Keyed* run = first; run != last;) {
        Keyed* runEnd = std::find_if_not(run, last, [&](const Keyed& k) { return sameOuter(k, *run); });
        SnapRuns(run, runEnd, &Keyed::inner, tolerance);
        run = runEnd;
    }
    for (Keyed* run = first; run != last;) {
        Keyed* runEnd = std::find_if_not(run, last, [&](const Keyed& k) { return sameGroup(k, *run); });
        SortUnlessSorted(run, runEnd, [](const Keyed& a, const Keyed& b) { return a.reading < b.reading; });
        run = runEnd;
    }
}

void GroupIncidences(const Readings& readings, double toleranceDegrees, Measurement& measurement) {
    // Less than one direction's own tolerance, or no number at all, is that tolerance.
    const double tolerance = toleranceDegrees >= SameAngleDegrees ? toleranceDegrees : SameAngleDegrees;
    // Jitter about azimuth 0 reads on both sides of it: what lies just below 360 is keyed
    // just below 0.
    const auto keyedAzimuth = [&](const IncidenceRun& run) {
        return run.phiI >= 360.0 - tolerance ? run.phiI - 360.0 : run.phiI;
    };
    std::vector<Keyed> incidences(readings.runs.size());
    for (std::size_t r = 0; r < readings.runs.size(); ++r)
        incidences[r] = {readings.runs[r].thetaI, keyedAzimuth(readings.runs[r]),
                         static_cast<std::uint32_t>(r)};
    SortIntoGroups(incidences, tolerance);

    // One setting of the source's polar angle is one polar angle for all its azimuths.
    // One angle (to 1e-6 deg) keeps its least value, as a direction does; angles that
    // differ, jitter, make one at their mean over the readings.
    struct Spread {
        double low = 720.0, high = -720.0, sum = 0.0;
        std::size_t readings = 0;
        void Add(double angle, std::size_t count) {
            low = std::min(low, angle);
            high = std::max(high, angle);
            sum += angle * static_cast<double>(count);
            readings += count;
        }
        bool Jitter() const { return high - low > SameAngleDegrees; }
        double Angle() const {
            return Jitter() ? std::clamp(sum / static_cast<double>(readings), low, high) : low;
        }
    };
    const auto rowsOf = [&](const Keyed& k) {
        return RunEnd(readings, k.reading) - readings.runs[k.reading].first;
    };
    std::vector<Keyed> directions, kept;
    const Keyed* const end = incidences.data() + incidences.size();
    for (const Keyed* polarRun = incidences.data(); polarRun != end;) {
        const Keyed* const polarEnd = std::find_if(
            polarRun, end, [&](const Keyed& k) { return k.outer != polarRun->outer; });
        Spread polar;
        for (const Keyed* k = polarRun; k != polarEnd; ++k)
            polar.Add(readings.runs[k->reading].thetaI, rowsOf(*k));
        for (const Keyed* run = polarRun; run != polarEnd;) {
            const Keyed* const runEnd = GroupEnd(run, polarEnd);
            Spread ownPolar, azimuth;
            for (const Keyed* k = run; k != runEnd; ++k) {
                ownPolar.Add(readings.runs[k->reading].thetaI, rowsOf(*k));
                azimuth.Add(keyedAzimuth(readings.runs[k->reading]), rowsOf(*k));
            }
            if (ownPolar.Jitter() || azimuth.Jitter()) measurement.jitterMergedReadings += azimuth.readings;
            MeasuredIncidence& out = measurement.incidences.emplace_back();
            out.polarDegrees = polar.Angle();
            const double phi = azimuth.Angle();
            out.azimuthDegrees = phi < 0.0 ? phi + 360.0 : phi;
            if (out.azimuthDegrees >= 360.0 - SameAngleDegrees) out.azimuthDegrees = 0.0;
            out.azimuthDegrees += 0.0;  // no negative zero
            out.firstLine = readings.runs[run->reading].line;
            MergeRepeatedDirections(readings, run, runEnd, directions, kept, out, measurement.duplicates);
            run = runEnd;
        }
        polarRun = polarEnd;
    }
    // Azimuths keyed below 0 now stand at the end of their polar angle's.
    const auto ascending = [](const MeasuredIncidence& a, const MeasuredIncidence& b) {
        return std::tie(a.polarDegrees, a.azimuthDegrees) < std::tie(b.polarDegrees, b.azimuthDegrees);
    };
    if (!std::is_sorted(measurement.incidences.begin(), measurement.incidences.end(), ascending))
        std::sort(measurement.incidences.begin(), measurement.incidences.end(), ascending);
}

}  // namespace tabscatter::tools::measurement_parts
