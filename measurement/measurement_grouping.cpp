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

// Keys sorted by `key`: each run that starts at some value and stays within
// SameAngleDegrees of it takes that value.
void SnapRuns(Keyed* first, Keyed* last, double Keyed::*key) {
    double start = first != last ? first->*key : 0.0;
    for (Keyed* k = first; k != last; ++k) {
        if (k->*key - start > SameAngleDegrees) start = k->*key;
        k->*key = start;
    }
}

}  // namespace

void SortIntoGroups(std::vector<Keyed>& keys) {
    Keyed* const first = keys.data();
    Keyed* const last = first + keys.size();
    SortUnlessSorted(first, last, [](const Keyed& a, const Keyed& b) { return a.outer < b.outer; });
    SnapRuns(first, last, &Keyed::outer);
    SortUnlessSorted(first, last, [](const Keyed& a, const Keyed& b) {
        return std::tie(a.outer, a.inner) < std::tie(b.outer, b.inner);
    });
    const auto sameOuter = [](const Keyed& a, const Keyed& b) { return a.outer == b.outer; };
    const auto sameGroup = [](const Keyed& a, const Keyed& b) {
        return a.outer == b.outer && a.inner == b.inner;
    };
    for (Keyed* run = first; run != last;) {
        Keyed* runEnd = std::find_if_not(run, last, [&](const Keyed& k) { return sameOuter(k, *run); });
        SnapRuns(run, runEnd, &Keyed::inner);
        run = runEnd;
    }
    for (Keyed* run = first; run != last;) {
        Keyed* runEnd = std::find_if_not(run, last, [&](const Keyed& k) { return sameGroup(k, *run); });
        SortUnlessSorted(run, runEnd, [](const Keyed& a, const Keyed& b) { return a.reading < b.reading; });
        run = runEnd;
    }
}

const Keyed* GroupEnd(const Keyed* run, const Keyed* last) {
    return std::find_if(run, last, [&](const Keyed& k) {
        return k.outer != run->outer || k.inner != run->inner;
    });
}

void MergeRepeatedDirections(const Readings& readings, const Keyed* first, const Keyed* last,
                             std::vector<Keyed>& directions, std::vector<Keyed>& kept,
                             MeasuredIncidence& out, std::size_t& duplicates) {
    directions.clear();
    for (const Keyed* run = first; run != last; ++run) {
        const std::size_t next = run->reading + 1;
        const std::size_t end = next < readings.runs.size() ? readings.runs[next].first
                                                            : readings.samples.size();
        for (std::size_t i = readings.runs[run->reading].first; i < end; ++i) {
            const ScatterSample& s = readings.samples[i];
            directions.push_back({s.polarDegrees,
                                  s.polarDegrees <= SameAngleDegrees ? 0.0 : s.azimuthDegrees,
                                  static_cast<std::uint32_t>(i)});
        }
    }
    SortIntoGroups(directions);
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

}  // namespace tabscatter::tools::measurement_parts
