#include "measurement_import.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include "angle_grid.h"
#include "lobe_raster.h"
#include "plane_of_incidence.h"
#include "model/angles.h"
#include "table_check.h"
#include "table_from_bsdf.h"
#include "table_models.h"

namespace tabscatter::tools {

namespace {

constexpr double Degree = RadiansPerDegree;

// A sample this close to the plane of incidence (degrees of azimuth) lies in it.
constexpr double InPlaneToleranceDegrees = 0.05;
// Fewer directions span no area to interpolate over.
constexpr int MinDirections = 3;

// The rasters of all lobes together stay below this many nodes (4 bytes each): 256 MB.
constexpr long MaxNodesOfAllLobes = 1L << 26;
constexpr long MaxNodesPerLobe = 2051L * 2051L;

// Qhull needs about 550 bytes per point while it triangulates; incidences are triangulated
// side by side only while their points stay below this many (about 300 MB).
constexpr std::size_t MaxPointsTriangulatedAtOnce = std::size_t(1) << 19;

// The default cone keeps this share of the measured power.
constexpr double KeptPowerShare = 0.999;
constexpr double WidestConeDegrees = 55.0;
// The power about the straight-through direction is binned this finely to find the cone.
constexpr double HistogramBinDegrees = 0.01;
constexpr int HistogramBins = static_cast<int>(180.0 / HistogramBinDegrees) + 1;
// The histogram looks at no more than this many nodes across a raster.
constexpr int HistogramNodesAcross = 1024;

std::string Number(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

// "10 to 30 deg", or "10 deg" where one incident polar angle was measured.
std::string MeasuredRange(double lowest, double highest) {
    return (lowest == highest ? Number(lowest) : Number(lowest) + " to " + Number(highest)) +
           " deg";
}

// Lets triangulations run side by side while their points fit the budget; one alone always
// runs, however large.
class TriangulationBudget {
public:
    void Acquire(std::size_t points) {
        std::unique_lock<std::mutex> lock(mutex_);
        freed_.wait(lock, [&] { return inFlight_ == 0 || inFlight_ + points <= MaxPointsTriangulatedAtOnce; });
        inFlight_ += points;
    }
    void Release(std::size_t points) {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            inFlight_ -= points;
        }
        freed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable freed_;
    std::size_t inFlight_ = 0;
};

std::string Where(const Measurement& measurement, const MeasuredIncidence& incidence) {
    return measurement.file + ":" + std::to_string(incidence.firstLine) + ": incidence theta_i " +
           Number(incidence.polarDegrees) + ", phi_i " + Number(incidence.azimuthDegrees) + ": ";
}

}  // namespace

struct MeasuredLobe {
    double polarDegrees;    // of incidence, toward the source
    double foldedDegrees;   // the direction of travel's azimuth, folded into 0..90
    LobeRaster raster;
    std::string warning;    // what the user should know about how it was made
};

struct AzimuthSet {
    double foldedDegrees;
    std::vector<int> lobes;
};

struct PolarGroup {
    double polarDegrees;
    std::vector<AzimuthSet> azimuths;  // ascending
};

struct MeasuredLobes {
    std::vector<MeasuredLobe> lobes;
    std::vector<PolarGroup> groups;  // ascending polar angle of incidence
};

namespace {

bool BuildLobe(const Measurement& measurement, const MeasuredIncidence& incidence,
               const LobeOptions& options, long maxNodes, TriangulationBudget& budget,
               MeasuredLobe& lobe, std::string& error) {
    const std::string where = Where(measurement, incidence);
    const PlaneOfIncidence plane = FoldedPlaneOfTravel(
        incidence.polarDegrees, TravelAzimuthDegrees(incidence.azimuthDegrees));
    lobe.polarDegrees = incidence.polarDegrees;
    lobe.foldedDegrees = plane.azimuthDegrees;

    // Each sample at its offset from the straight-through direction, in the lobe's frame.
    // Coincident directions (the pole under several azimuths) are averaged.
    std::vector<OffsetSample> points;
    bool inPlane = true;
    double power = 0.0;
    for (const ScatterSample& s : incidence.samples) {
        const PlaneOffset offset = ToLocal(plane, OffsetOf(plane, s.polarDegrees, s.azimuthDegrees));
        points.push_back({offset.along, offset.across, s.bsdf});
        power += s.bsdf;
        const double fromPlane = std::fmod(std::fabs(s.azimuthDegrees - incidence.azimuthDegrees), 180.0);
        if (s.polarDegrees > AngleTolerance &&
            std::min(fromPlane, 180.0 - fromPlane) > InPlaneToleranceDegrees)
            inPlane = false;
    }
    std::sort(points.begin(), points.end(), [](const OffsetSample& a, const OffsetSample& b) {
        return a.u < b.u || (a.u == b.u && a.v < b.v);
    });
    std::vector<OffsetSample> distinct;
    std::vector<int> merged;
    for (const OffsetSample& p : points) {
        if (!distinct.empty() && std::fabs(p.u - distinct.back().u) < 1e-12 &&
            std::fabs(p.v - distinct.back().v) < 1e-12) {
            distinct.back().bsdf += p.bsdf;
            ++merged.back();
            continue;
        }
        distinct.push_back(p);
        merged.push_back(1);
    }
    for (std::size_t k = 0; k < distinct.size(); ++k) distinct[k].bsdf /= merged[k];

    if (static_cast<int>(distinct.size()) < MinDirections) {
        error = where + std::to_string(distinct.size()) +
                " distinct directions are too few to make a lobe (at least " +
                std::to_string(MinDirections) + " are needed)";
        return false;
    }
    if (!(power > 0.0)) {
        error = where + "every BSDF value is 0: there is no lobe to tabulate";
        return false;
    }

    if (inPlane) {
        if (!options.symmetric) {
            error = where +
                    "every sample lies in the plane of incidence, so the lobe across it is "
                    "unknown; the lobe can be taken as symmetric about the straight-through "
                    "direction (--symmetric)";
            return false;
        }
        // A profile along the plane, both sides averaged where both were measured.
        std::vector<double> us, values;
        for (const OffsetSample& p : distinct) {
            if (!us.empty() && p.u - us.back() < 1e-12) continue;
            us.push_back(p.u);
            values.push_back(p.bsdf);
        }
        const auto along = [&](double u, bool& known) {
            known = u >= us.front() && u <= us.back() && us.size() > 1;
            if (!known) return 0.0;
            const std::size_t k = std::min<std::size_t>(
                std::upper_bound(us.begin(), us.end(), u) - us.begin(), us.size() - 1);
            const double w = (u - us[k - 1]) / (us[k] - us[k - 1]);
            return (1 - w) * values[k - 1] + w * values[k];
        };
        std::vector<double> gaps;
        for (std::size_t k = 1; k < us.size(); ++k) gaps.push_back(us[k] - us[k - 1]);
        const double reach = std::max(std::fabs(us.front()), std::fabs(us.back()));
        lobe.raster = RasterOver({{-reach, -reach, 0.0}, {reach, reach, 0.0}},
                                 gaps, maxNodes);
        FillRaster(lobe.raster, [&](double u, double v) {
            const double r = std::hypot(u, v);
            bool ahead, behind;
            const double a = along(r, ahead), b = along(-r, behind);
            return ahead && behind ? 0.5 * (a + b) : ahead ? a : behind ? b : 0.0;
        });
        return true;
    }

    AngleGrid grid;
    if (FindAngleGrid(incidence.samples, grid)) {
        // Half a hemisphere measured, say, of a surface taken as mirror-symmetric: the rest is
        // not filled in, and the user should know.
        if (!grid.wraps)
            lobe.warning = where + "the samples cover azimuths " + Number(grid.azimuth.front()) +
                           " to " + Number(grid.azimuth.back()) +
                           " deg only; the BSDF is taken as 0 at the others";
        lobe.raster = RasterOver(distinct, GridPolarSteps(grid), maxNodes);
        FillRaster(lobe.raster, [&](double u, double v) {
            const CosineOffset offset = FromLocal(plane, {u, v});
            const double l = plane.straightThrough.l + offset.dl;
            const double m = plane.straightThrough.m + offset.dm;
            const double r2 = l * l + m * m;
            if (r2 > 1.0) return 0.0;
            return grid.Value(std::asin(std::sqrt(r2)) / Degree, Wrap360(std::atan2(m, l) / Degree));
        });
        return true;
    }

    // Scattered samples: linear within the triangles of their Delaunay triangulation.
    if (!TriangulationAvailable()) {
        error = where + "the samples form no grid of polar and azimuth angles, and this build "
                        "of tabscatter cannot triangulate scattered samples (it was built "
                        "without Qhull)";
        return false;
    }
    std::vector<std::array<int, 3>> triangles;
    std::string why;
    budget.Acquire(distinct.size());
    const bool triangulated = DelaunayTriangles(distinct, triangles, why);
    budget.Release(distinct.size());
    if (!triangulated) {
        error = where + "the samples span no area to interpolate over: " + why;
        return false;
    }
    std::vector<double> edges;
    edges.reserve(3 * triangles.size());
    for (const auto& t : triangles)
        for (int k = 0; k < 3; ++k) {
            const OffsetSample &a = distinct[t[k]], &b = distinct[t[(k + 1) % 3]];
            edges.push_back(std::hypot(a.u - b.u, a.v - b.v));
        }
    lobe.raster = RasterOver(distinct, edges, maxNodes);
    RasterizeTriangles(lobe.raster, distinct, triangles);
    return true;
}

// The lobes that make up the lobe at an incidence, with their weights, and the fold of that
// incidence.
struct LobeBlend {
    PlaneOfIncidence plane;
    std::vector<std::pair<const LobeRaster*, double>> parts;
    enum class Kind { Measured, Interpolated, Extended } kind = Kind::Measured;
    double fromDegrees = 0.0, toDegrees = 0.0;  // the measured polar angles used
};

void AddAzimuthParts(const MeasuredLobes& lobes, const PolarGroup& group, double folded,
                     double weight, LobeBlend& blend) {
    const auto add = [&](const AzimuthSet& set, double w) {
        if (!(w > 0.0)) return;
        for (int lobe : set.lobes)
            blend.parts.push_back({&lobes.lobes[lobe].raster, weight * w / set.lobes.size()});
    };
    const std::vector<AzimuthSet>& sets = group.azimuths;
    if (folded <= sets.front().foldedDegrees) return add(sets.front(), 1.0);
    if (folded >= sets.back().foldedDegrees) return add(sets.back(), 1.0);
    std::size_t k = 0;
    while (sets[k + 1].foldedDegrees < folded) ++k;
    const double w = (folded - sets[k].foldedDegrees) /
                     (sets[k + 1].foldedDegrees - sets[k].foldedDegrees);
    add(sets[k], 1.0 - w);
    add(sets[k + 1], w);
}

// The polar angle of incidence (toward the source) and the azimuth of the direction of travel.
LobeBlend BlendFor(const MeasuredLobes& lobes, double polarDegrees, double travelAzimuthDegrees) {
    LobeBlend blend;
    blend.plane = FoldedPlaneOfTravel(polarDegrees, travelAzimuthDegrees);
    const double folded = blend.plane.azimuthDegrees;
    const std::vector<PolarGroup>& groups = lobes.groups;
    const auto near = [](double a, double b) { return std::fabs(a - b) <= AngleTolerance; };
    if (polarDegrees <= groups.front().polarDegrees || near(polarDegrees, groups.front().polarDegrees) ||
        polarDegrees >= groups.back().polarDegrees) {
        const PolarGroup& group =
            polarDegrees <= groups.front().polarDegrees + AngleTolerance ? groups.front() : groups.back();
        blend.kind = near(polarDegrees, group.polarDegrees) ? LobeBlend::Kind::Measured
                                                            : LobeBlend::Kind::Extended;
        blend.fromDegrees = blend.toDegrees = group.polarDegrees;
        AddAzimuthParts(lobes, group, folded, 1.0, blend);
        return blend;
    }
    std::size_t k = 0;
    while (groups[k + 1].polarDegrees < polarDegrees) ++k;
    for (std::size_t g : {k, k + 1})
        if (near(polarDegrees, groups[g].polarDegrees)) {
            blend.fromDegrees = blend.toDegrees = groups[g].polarDegrees;
            AddAzimuthParts(lobes, groups[g], folded, 1.0, blend);
            return blend;
        }
    const double w = (polarDegrees - groups[k].polarDegrees) /
                     (groups[k + 1].polarDegrees - groups[k].polarDegrees);
    blend.kind = LobeBlend::Kind::Interpolated;
    blend.fromDegrees = groups[k].polarDegrees;
    blend.toDegrees = groups[k + 1].polarDegrees;
    AddAzimuthParts(lobes, groups[k], folded, 1.0 - w, blend);
    AddAzimuthParts(lobes, groups[k + 1], folded, w, blend);
    return blend;
}

// The lobes are carried at equal offsets from the straight-through direction.
double BlendValue(const LobeBlend& blend, double dl, double dm) {
    const PlaneOffset offset = ToLocal(blend.plane, {dl, dm});
    double value = 0.0;
    for (const auto& [raster, weight] : blend.parts)
        value += weight * RasterValue(*raster, offset.along, offset.across);
    return value;
}

std::string OriginText(const LobeBlend& blend) {
    switch (blend.kind) {
        case LobeBlend::Kind::Measured: return "measured at " + Number(blend.fromDegrees) + " deg";
        case LobeBlend::Kind::Interpolated:
            return "interpolated between " + Number(blend.fromDegrees) + " and " +
                   Number(blend.toDegrees) + " deg";
        case LobeBlend::Kind::Extended: return "extended from " + Number(blend.fromDegrees) + " deg";
    }
    return {};
}

// The power of a blend about the incident direction, by scatter angle: what the cone, the
// dropped share and the lobe's scale come from.
struct PowerProfile {
    std::vector<double> cumulative;  // power up to the end of each bin
    double total = 0.0;

    // The smallest angle (a bin's end) holding `share` of the power.
    double AngleHolding(double share) const {
        const double target = share * total;
        const auto it = std::lower_bound(cumulative.begin(), cumulative.end(), target);
        return HistogramBinDegrees * (static_cast<double>(it - cumulative.begin()) + 1.0);
    }
    double PowerWithin(double degrees) const {
        const int bins = std::clamp(static_cast<int>(std::floor(degrees / HistogramBinDegrees + 1e-9)),
                                    0, HistogramBins);
        return bins == 0 ? 0.0 : cumulative[bins - 1];
    }
};

PowerProfile ProfileOf(const LobeBlend& blend, const Direction& incident) {
    std::vector<double> bins(HistogramBins, 0.0);
    for (const auto& [raster, weight] : blend.parts) {
        const int stride = std::max(1, (std::max(raster->nu, raster->nv) + HistogramNodesAcross - 1) /
                                           HistogramNodesAcross);
        const double area = weight * raster->step * raster->step * stride * stride;
        for (int j = 0; j < raster->nv; j += stride)
            for (int i = 0; i < raster->nu; i += stride) {
                const double value = raster->values[static_cast<std::size_t>(j) * raster->nu + i];
                if (!(value > 0.0)) continue;
                const CosineOffset offset = FromLocal(blend.plane, {raster->u(i), raster->v(j)});
                const double l = incident.l + offset.dl, m = incident.m + offset.dm;
                const double r2 = l * l + m * m;
                if (r2 > 1.0) continue;
                const double cosine = l * incident.l + m * incident.m + std::sqrt(1.0 - r2) * incident.n;
                const double angle = std::acos(std::clamp(cosine, -1.0, 1.0)) / Degree;
                bins[std::min(static_cast<int>(angle / HistogramBinDegrees), HistogramBins - 1)] +=
                    value * area;
            }
    }
    PowerProfile profile;
    profile.cumulative.resize(HistogramBins);
    double sum = 0.0;
    for (int k = 0; k < HistogramBins; ++k) profile.cumulative[k] = sum += bins[k];
    profile.total = sum;
    return profile;
}

}  // namespace

std::shared_ptr<const MeasuredLobes> BuildMeasuredLobes(const Measurement& measurement,
                                                        const LobeOptions& options,
                                                        std::string& error) {
    const std::vector<MeasuredIncidence>& incidences = measurement.incidences;
    if (incidences.empty()) {
        error = measurement.file + ": holds no samples";
        return nullptr;
    }
    auto lobes = std::make_shared<MeasuredLobes>();
    lobes->lobes.resize(incidences.size());
    const long maxNodes = std::min(MaxNodesPerLobe,
                                   MaxNodesOfAllLobes / static_cast<long>(incidences.size()));
    std::vector<std::string> errors(incidences.size());
    std::vector<char> built(incidences.size(), 0);
    std::atomic<std::size_t> next{0};
    TriangulationBudget budget;
    auto work = [&] {
        for (std::size_t k; (k = next++) < incidences.size();)
            built[k] = BuildLobe(measurement, incidences[k], options, maxNodes, budget,
                                 lobes->lobes[k], errors[k]);
    };
    std::vector<std::thread> workers;
    const int threads = std::clamp(options.threads, 1, static_cast<int>(incidences.size()));
    for (int t = 1; t < threads; ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    for (std::size_t k = 0; k < incidences.size(); ++k)
        if (!built[k]) {
            error = errors[k];
            return nullptr;
        }

    // Grouped by polar angle of incidence, then by folded azimuth.
    std::vector<int> order(incidences.size());
    for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        const MeasuredLobe &x = lobes->lobes[a], &y = lobes->lobes[b];
        return x.polarDegrees < y.polarDegrees ||
               (x.polarDegrees == y.polarDegrees && x.foldedDegrees < y.foldedDegrees);
    });
    for (int k : order) {
        const MeasuredLobe& lobe = lobes->lobes[k];
        if (lobes->groups.empty() ||
            lobe.polarDegrees - lobes->groups.back().polarDegrees > AngleTolerance)
            lobes->groups.push_back({lobe.polarDegrees, {}});
        std::vector<AzimuthSet>& sets = lobes->groups.back().azimuths;
        auto it = std::find_if(sets.begin(), sets.end(), [&](const AzimuthSet& set) {
            return std::fabs(set.foldedDegrees - lobe.foldedDegrees) <= AngleTolerance;
        });
        if (it == sets.end()) {
            sets.push_back({lobe.foldedDegrees, {}});
            it = sets.end() - 1;
        }
        it->lobes.push_back(k);
    }
    for (PolarGroup& group : lobes->groups)
        std::sort(group.azimuths.begin(), group.azimuths.end(),
                  [](const AzimuthSet& a, const AzimuthSet& b) { return a.foldedDegrees < b.foldedDegrees; });
    return lobes;
}

double MeasuredBsdf(const MeasuredLobes& lobes, const Direction& incident,
                    const Direction& scattered) {
    if (!(scattered.n > 0.0)) return 0.0;
    const Incidence incidence = IncidenceOf(incident);
    const LobeBlend blend = BlendFor(lobes, incidence.polarDegrees, incidence.azimuthDegrees);
    return BlendValue(blend, scattered.l - incident.l, scattered.m - incident.m);
}

std::string LobeOrigin(const MeasuredLobes& lobes, const Incidence& incidence) {
    return OriginText(BlendFor(lobes, incidence.polarDegrees, incidence.azimuthDegrees));
}

bool ImportTables(const Measurement& measurement, const ImportOptions& options,
                  ImportResult& result, std::string& error) {
    LobeOptions lobeOptions = options.lobes;
    lobeOptions.threads = std::max(lobeOptions.threads, options.threads);
    const std::shared_ptr<const MeasuredLobes> lobes =
        BuildMeasuredLobes(measurement, lobeOptions, error);
    if (!lobes) return false;

    result = ImportResult{};
    result.report.resize(TableCount);
    std::vector<std::string> problems(TableCount);
    std::vector<LobeBlend> blends(TableCount);
    result.tables = TablesOnThreads(
        options.threads,
        [&](int index) {
            const int id = TableIdForIndex(index);
            const Incidence incidence = IncidenceOfTable(id);
            const Direction incident = DirectionAt(incidence.polarDegrees, incidence.azimuthDegrees);
            LobeBlend& blend = blends[index];
            blend = BlendFor(*lobes, incidence.polarDegrees, incidence.azimuthDegrees);
            const PowerProfile profile = ProfileOf(blend, incident);
            ImportedTable& report = result.report[index];
            report = {id, OriginText(blend), 0.0, 0.0};
            if (!(profile.total > 0.0)) {
                problems[index] = "no measured power reaches the hemisphere at this incidence";
                return ScatterTable{};
            }
            const double cone = options.coneDegrees > 0.0
                                    ? options.coneDegrees
                                    : std::min(profile.AngleHolding(KeptPowerShare), WidestConeDegrees);
            report.coneDegrees = cone;
            const double kept = profile.PowerWithin(cone);
            report.droppedShare = std::clamp(1.0 - kept / profile.total, 0.0, 1.0);
            if (!(kept > 0.0)) {
                problems[index] = "no measured power lies within the cone of " + Number(cone) + " deg";
                return ScatterTable{};
            }
            // The angle that holds 39 % of the power is the width of a gaussian lobe: the
            // scale the integration must resolve near the incident direction.
            const double feature = std::clamp(profile.AngleHolding(0.393), HistogramBinDegrees, cone);
            return TableFromBsdf(
                [&blend](double dl, double dm) { return BlendValue(blend, dl, dm); }, incidence,
                cone, feature);
        },
        options.progress);

    for (int index = 0; index < TableCount; ++index) {
        const int id = TableIdForIndex(index);
        if (problems[index].empty()) {
            const std::vector<std::string> faults = TableProblems(result.tables[index]);
            if (!faults.empty()) problems[index] = "came out unsound: " + faults[0];
        }
        if (!problems[index].empty()) {
            error = measurement.file + ": table " + std::to_string(id) + " (" +
                    result.report[index].origin + "): " + problems[index];
            return false;
        }
    }

    for (const MeasuredLobe& lobe : lobes->lobes)
        if (!lobe.warning.empty()) result.warnings.push_back(lobe.warning);
    // One warning per polar band carried beyond the measured incidences.
    for (int band = 1; band <= 5; ++band) {
        const int index = TableIndexForId(100 * band + 1);
        if (blends[index].kind != LobeBlend::Kind::Extended) continue;
        result.warnings.push_back(
            "incident polar angle " + Number(IncidenceOfTable(100 * band + 1).polarDegrees) +
            " deg lies beyond the measured " + MeasuredRange(lobes->groups.front().polarDegrees,
                                                             lobes->groups.back().polarDegrees) +
            ": tables " + std::to_string(100 * band + 1) +
            "-" + std::to_string(100 * band + 7) + " carry the lobe measured at " +
            Number(blends[index].fromDegrees) + " deg");
    }
    for (const ImportedTable& table : result.report)
        if (table.droppedShare > 0.01)
            result.warnings.push_back("table " + std::to_string(table.id) + ": " +
                                      Number(std::round(table.droppedShare * 1000.0) / 10.0) +
                                      " % of the measured power lies beyond its cone of " +
                                      Number(table.coneDegrees) + " deg and is dropped");
    return true;
}

}  // namespace tabscatter::tools
