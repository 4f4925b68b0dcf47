#include "measurement_compare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "model/angles.h"
#include "plane_of_incidence.h"
#include "table_lobe.h"
#include "table_models.h"
#include "tidy_step.h"

namespace tabscatter::cli {

namespace {

// Profile points average both BSDFs over cells whose centres lie within this many cell
// widths, so that the traced one is not just the noise of a single cell.
constexpr double ProfileRadiusCells = 2.5;

// The share of the measured power within 56 degrees that the reach leaves out.
constexpr double ReachTail = 0.005;

tools::Direction Unit(double l, double m) {
    const double rest = 1.0 - l * l - m * m;
    return {l, m, rest > 0.0 ? std::sqrt(rest) : 0.0};
}

double Bsdf(const tools::MeasuredLobes& lobes, const tools::Direction& incident,
            const tools::Direction& scattered) {
    const double value = tools::MeasuredBsdf(lobes, incident, scattered);
    return value > 0.0 && std::isfinite(value) ? value : 0.0;
}

// The direction `degrees` away from the incident one toward `axis`, a unit vector square
// to it.
tools::Direction Turned(const tools::Direction& incident, const tools::Direction& axis,
                        double degrees) {
    const double c = std::cos(degrees * RadiansPerDegree), s = std::sin(degrees * RadiansPerDegree);
    return {c * incident.l + s * axis.l, c * incident.m + s * axis.m, c * incident.n + s * axis.n};
}

// The moments of `power` over the cells, about the incident direction's (l, m).
LobeShape ShapeOf(const MeasurementComparison& comparison, const std::vector<double>& power,
                  const tools::Direction& incident) {
    const tools::PlaneOfIncidence plane = tools::PlaneThrough(incident);
    const int bins = comparison.bins;
    const double width = 2.0 * comparison.halfSize / bins;
    double total = 0.0, sumA = 0.0, sumC = 0.0, sumAA = 0.0, sumCC = 0.0;
    for (int row = 0; row < bins; ++row)
        for (int column = 0; column < bins; ++column) {
            const double w = power[static_cast<std::size_t>(row) * bins + column];
            const double dl = comparison.centreL - comparison.halfSize + (column + 0.5) * width - incident.l;
            const double dm = comparison.centreM - comparison.halfSize + (row + 0.5) * width - incident.m;
            const tools::PlaneOffset offset = tools::ToLocal(plane, {dl, dm});
            const double a = offset.along, c = offset.across;
            total += w;
            sumA += w * a;
            sumC += w * c;
            sumAA += w * a * a;
            sumCC += w * c * c;
        }
    if (!(total > 0.0)) return {};
    const double meanA = sumA / total, meanC = sumC / total;
    return {meanA, meanC, std::sqrt(std::max(sumAA / total - meanA * meanA, 0.0)),
            std::sqrt(std::max(sumCC / total - meanC * meanC, 0.0))};
}

}  // namespace

double MeasuredReachDegrees(const tools::MeasuredLobes& lobes, const tools::Direction& incident) {
    // Power in rings about the incident direction: BSDF cos theta_s over the ring's solid
    // angle, finer near the centre where a narrow lobe lives.
    constexpr int Azimuths = 72;
    const tools::PlaneAxes axes = tools::AxesOf(tools::PlaneThrough(incident));
    std::vector<double> edges{0.0};
    while (edges.back() < tools::ConeLimitDegrees)
        edges.push_back(edges.back() + (edges.back() < 5.0 ? 0.05 : 0.25));
    std::vector<double> cumulative{0.0};
    for (std::size_t i = 0; i + 1 < edges.size(); ++i) {
        const double alpha = 0.5 * (edges[i] + edges[i + 1]);
        double ring = 0.0;
        for (int k = 0; k < Azimuths; ++k) {
            const double psi = 2.0 * Pi * (k + 0.5) / Azimuths;
            const tools::Direction axis{std::cos(psi) * axes.along.l + std::sin(psi) * axes.across.l,
                                        std::cos(psi) * axes.along.m + std::sin(psi) * axes.across.m,
                                        std::cos(psi) * axes.along.n + std::sin(psi) * axes.across.n};
            const tools::Direction s = Turned(incident, axis, alpha);
            if (s.n > 0.0) ring += Bsdf(lobes, incident, s) * s.n;
        }
        cumulative.push_back(cumulative.back() +
                             ring * std::sin(alpha * RadiansPerDegree) * (edges[i + 1] - edges[i]));
    }
    const double total = cumulative.back();
    if (!(total > 0.0)) return 0.0;
    const auto within = std::lower_bound(cumulative.begin(), cumulative.end(),
                                         (1.0 - ReachTail) * total);
    return edges[static_cast<std::size_t>(within - cumulative.begin())];
}

MeasurementComparison CompareWithMeasurement(const tools::MeasuredLobes& lobes,
                                             const tools::Direction& incident,
                                             const DirectionCosineHistogram& directions,
                                             double coneDegrees) {
    MeasurementComparison comparison;
    comparison.centreL = directions.centreL;
    comparison.centreM = directions.centreM;
    comparison.halfSize = directions.halfSize;
    comparison.bins = directions.bins;
    comparison.coneDegrees = coneDegrees;
    const int bins = directions.bins;
    const double width = 2.0 * directions.halfSize / bins, area = width * width;
    const std::size_t cells = static_cast<std::size_t>(bins) * bins;
    comparison.measured.assign(cells, 0.0);
    comparison.traced.assign(cells, 0.0);

    double tracedInCone = 0.0;
    for (int row = 0; row < bins; ++row)
        for (int column = 0; column < bins; ++column) {
            const double l = directions.centreL - directions.halfSize + (column + 0.5) * width;
            const double m = directions.centreM - directions.halfSize + (row + 0.5) * width;
            if (l * l + m * m >= 1.0) continue;
            const tools::Direction s = Unit(l, m);
            const std::size_t cell = static_cast<std::size_t>(row) * bins + column;
            comparison.measured[cell] = Bsdf(lobes, incident, s);
            if (tools::AngleBetweenDegrees(incident, s) <= coneDegrees) {
                comparison.measuredScatterInCone += comparison.measured[cell] * area;
                tracedInCone += static_cast<double>(directions.counts[cell]);
            }
        }
    const double scale = tracedInCone > 0.0
                             ? comparison.measuredScatterInCone / (tracedInCone * area)
                             : 0.0;
    double tracedAll = 0.0, measuredAll = 0.0;
    for (std::size_t cell = 0; cell < cells; ++cell) {
        comparison.traced[cell] = scale * static_cast<double>(directions.counts[cell]);
        tracedAll += static_cast<double>(directions.counts[cell]);
        measuredAll += comparison.measured[cell];
    }

    // Blocks of cells: coarse enough that the rays of one are many, fine enough for the
    // shape of the lobe.
    const int blocks = bins / AgreementBlock;
    comparison.agreementCells = blocks;
    comparison.measuredShape = ShapeOf(comparison, comparison.measured, incident);
    comparison.tracedShape = ShapeOf(comparison, comparison.traced, incident);
    if (!(tracedAll > 0.0 && measuredAll > 0.0)) return comparison;
    double overlap = 0.0, noise = 0.0;
    for (int blockRow = 0; blockRow < blocks; ++blockRow)
        for (int blockColumn = 0; blockColumn < blocks; ++blockColumn) {
            double traced = 0.0, measured = 0.0;
            for (int row = blockRow * AgreementBlock; row < (blockRow + 1) * AgreementBlock; ++row)
                for (int column = blockColumn * AgreementBlock;
                     column < (blockColumn + 1) * AgreementBlock; ++column) {
                    const std::size_t cell = static_cast<std::size_t>(row) * bins + column;
                    traced += static_cast<double>(directions.counts[cell]);
                    measured += comparison.measured[cell];
                }
            overlap += std::min(traced / tracedAll, measured / measuredAll);
            // A Poisson count of mean lambda strays from it by sqrt(2 lambda / pi) on
            // average, by 2 lambda when lambda is small.
            const double lambda = tracedAll * measured / measuredAll;
            noise += std::min(std::sqrt(2.0 * lambda / Pi), 2.0 * lambda);
        }
    comparison.agreement = overlap;
    comparison.noiseAgreement = 1.0 - noise / (2.0 * tracedAll);
    return comparison;
}

std::vector<ProfilePoint> Profile(const MeasurementComparison& comparison,
                                  const tools::Direction& incident, ProfileAxis axis,
                                  const std::vector<double>& offsetsDegrees) {
    const tools::PlaneAxes axes = tools::AxesOf(tools::PlaneThrough(incident));
    const int bins = comparison.bins;
    const double width = 2.0 * comparison.halfSize / bins;
    const int reach = static_cast<int>(std::ceil(ProfileRadiusCells));
    std::vector<ProfilePoint> points;
    for (double offset : offsetsDegrees) {
        const tools::Direction s =
            Turned(incident, axis == ProfileAxis::Along ? axes.along : axes.across, offset);
        const double x = (s.l - (comparison.centreL - comparison.halfSize)) / width - 0.5;
        const double y = (s.m - (comparison.centreM - comparison.halfSize)) / width - 0.5;
        double measured = 0.0, traced = 0.0;
        int used = 0;
        for (int row = static_cast<int>(std::round(y)) - reach; row <= std::round(y) + reach; ++row)
            for (int column = static_cast<int>(std::round(x)) - reach; column <= std::round(x) + reach;
                 ++column) {
                if (row < 0 || row >= bins || column < 0 || column >= bins) continue;
                if (std::hypot(column - x, row - y) > ProfileRadiusCells) continue;
                const std::size_t cell = static_cast<std::size_t>(row) * bins + column;
                measured += comparison.measured[cell];
                traced += comparison.traced[cell];
                ++used;
            }
        if (used > 0) points.push_back({offset, measured / used, traced / used});
    }
    return points;
}

std::vector<double> ProfileOffsets(double reachDegrees, int count) {
    const double step = TidyStep(2.0 * reachDegrees / std::max(count, 1), {1.0, 2.0, 2.5, 5.0});
    const int half = static_cast<int>(std::floor(reachDegrees / step + 1e-9));
    std::vector<double> offsets;
    for (int i = -half; i <= half; ++i) offsets.push_back(i * step);
    return offsets;
}

void PrintMeasurementHeading(std::ostream& out, const tools::Measurement& measurement,
                             const tools::MeasuredLobes& lobes, const tools::Direction& incident) {
    out << "\nMeasurement " << measurement.file << ", column " << measurement.column << " ("
        << measurement.incidences.size() << " measured incidence"
        << (measurement.incidences.size() == 1 ? "" : "s") << ")\n"
        << "  the lobe at this incidence: " << tools::LobeOrigin(lobes, tools::IncidenceOf(incident))
        << "\n  the incidence (theta, phi) is a source at theta_i = theta, phi_i = phi + 180 in the\n"
        << "  measurement's angles\n";
}

void PrintComparison(std::ostream& out, const MeasurementComparison& comparison,
                     const tools::Direction& incident, double reachDegrees) {
    if (std::all_of(comparison.traced.begin(), comparison.traced.end(),
                    [](double value) { return value == 0.0; })) {
        out << "\nNo traced ray lies within the tables' cone: nothing to compare with the "
               "measurement.\n";
        return;
    }
    const std::vector<double> offsets = ProfileOffsets(reachDegrees, 16);
    const double across = tools::IncidenceOf(incident).azimuthDegrees + 90.0;
    char line[512];
    const struct {
        ProfileAxis axis;
        std::string title;
    } profiles[] = {
        {ProfileAxis::Along, "along the plane of incidence (offset > 0: away from the normal)"},
        {ProfileAxis::Across, "across the plane of incidence (offset > 0: toward azimuth " +
                                  std::to_string(static_cast<int>(std::lround(across))) + ")"},
    };
    out << "\nBSDF (per sr) through the straight-through direction, measured against traced\n";
    for (const auto& profile : profiles) {
        out << "  " << profile.title << "\n"
            << "    offset (deg)      measured        traced   traced/measured\n";
        for (const ProfilePoint& point : Profile(comparison, incident, profile.axis, offsets)) {
            if (point.measured > 0.0)
                std::snprintf(line, sizeof line, "    %12.4g  %12.4g  %12.4g  %16.3f\n",
                              point.offsetDegrees, point.measured, point.traced,
                              point.traced / point.measured);
            else
                std::snprintf(line, sizeof line, "    %12.4g  %12.4g  %12.4g  %16s\n",
                              point.offsetDegrees, point.measured, point.traced, "-");
            out << line;
        }
    }
    std::snprintf(line, sizeof line,
                  "  The traced BSDF is the traced rays per solid angle over cos theta_s, scaled\n"
                  "  so that its integrated scatter within the tables' %.4g-degree cone equals the\n"
                  "  measured one there, %.4g.\n",
                  comparison.coneDegrees, comparison.measuredScatterInCone);
    out << line;
    const LobeShape& m = comparison.measuredShape;
    const LobeShape& t = comparison.tracedShape;
    out << "\nLobe shape over the (l, m) plane, in direction cosines from the straight-through\n"
           "direction, power-weighted\n"
           "                                         measured      traced   traced/measured\n";
    const struct {
        const char* name;
        double measured, traced;
        bool ratio;
    } rows[] = {{"centre along the plane of incidence", m.centreAlong, t.centreAlong, false},
                {"centre across it", m.centreAcross, t.centreAcross, false},
                {"rms width along the plane of incidence", m.widthAlong, t.widthAlong, true},
                {"rms width across it", m.widthAcross, t.widthAcross, true}};
    // Centres that print as zero print without a sign.
    const auto shown = [](double value) { return std::fabs(value) < 5e-6 ? 0.0 : value; };
    for (const auto& row : rows) {
        if (row.ratio && row.measured > 0.0)
            std::snprintf(line, sizeof line, "  %-38s %9.5f   %9.5f   %15.3f\n", row.name,
                          row.measured, row.traced, row.traced / row.measured);
        else
            std::snprintf(line, sizeof line, "  %-38s % 9.5f   % 9.5f\n", row.name,
                          shown(row.measured), shown(row.traced));
        out << line;
    }

    std::snprintf(line, sizeof line,
                  "\nAgreement with the measurement: %.1f %% (ray noise alone leaves about %.1f %%)\n",
                  100.0 * comparison.agreement, 100.0 * comparison.noiseAgreement);
    out << line;
    std::snprintf(line, sizeof line,
                  "  the overlap of the measured and the traced distributions of scattered power\n"
                  "  over a %d x %d grid of the (l, m) plane about the straight-through direction:\n"
                  "  the sum over cells of the smaller share; 100 %% means identical.\n",
                  comparison.agreementCells, comparison.agreementCells);
    out << line;
}

}  // namespace tabscatter::cli
