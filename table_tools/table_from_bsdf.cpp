#include "table_from_bsdf.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <thread>

#include "model/angles.h"
#include "model/incident_frame.h"

namespace tabscatter::tools {

namespace {

constexpr double Degree = RadiansPerDegree;

// The azimuth is integrated over cells of half a degree, midpoint rule: the integrand is
// smooth and periodic, and the rows' quantiles are wanted at whole degrees.
constexpr int AzimuthCells = 720;
constexpr double AzimuthCellDegrees = 360.0 / AzimuthCells;

// Polar cells are at most a tenth of a degree, and finer near the incident direction when
// the lobe's own scale is smaller, so that a sharp peak is resolved.
constexpr double MaxPolarStepDegrees = 0.1;
constexpr double PolarStepsPerFeature = 16.0;

// Four-point Gauss-Legendre on [-1, 1].
constexpr double NodeX[4] = {-0.8611363115940526, -0.3399810435848563, 0.3399810435848563,
                             0.8611363115940526};
constexpr double NodeW[4] = {0.3478548451374538, 0.6521451548625461, 0.6521451548625461,
                             0.3478548451374538};

// The plug-in turns a local sample (theta, phi) into sin(theta) t(phi) + cos(theta) d with
// the tangent t(phi) = -cos(phi) e1 + sin(phi) e2 of its incident frame: t is kept for the
// centre of every azimuth cell.
struct LocalFrame {
    Direction d;
    std::vector<Direction> tangent;
};

LocalFrame FrameFor(const Direction& d) {
    // Tables stand for the plug-in's frame with the normal along z.
    const IncidentAxes axes = AxesOfIncidentFrame(MakeIncidentFrame(d.l, d.m, d.n, 0.0, 0.0, 1.0));
    const Direction &e1 = axes.e1, &e2 = axes.e2;
    LocalFrame frame{d, std::vector<Direction>(AzimuthCells)};
    for (int k = 0; k < AzimuthCells; ++k) {
        const double phi = (k + 0.5) * AzimuthCellDegrees * Degree;
        const double c = -std::cos(phi), s = std::sin(phi);
        frame.tangent[k] = {c * e1.l + s * e2.l, c * e1.m + s * e2.m, c * e1.n + s * e2.n};
    }
    return frame;
}

// The scattered power per unit polar angle and azimuth in each azimuth cell at polar angle
// `thetaDegrees`: the BSDF shape times the cosine to the normal (power per solid angle)
// times sin(theta) (solid angle per unit theta and phi). Returns the sum over the cells.
double DensityAt(const OffsetBsdf& bsdf, const LocalFrame& frame, double thetaDegrees,
                 double* cells) {
    const double theta = thetaDegrees * Degree;
    const double s = std::sin(theta);
    const double c = std::cos(theta);
    const double half = std::sin(0.5 * theta);
    const double versine = 2.0 * half * half;  // 1 - cos(theta), without cancellation
    double sum = 0.0;
    for (int k = 0; k < AzimuthCells; ++k) {
        const Direction& t = frame.tangent[k];
        const double dl = s * t.l - versine * frame.d.l;
        const double dm = s * t.m - versine * frame.d.m;
        const double cosineToNormal = s * t.n + c * frame.d.n;
        cells[k] = bsdf(dl, dm) * std::max(cosineToNormal, 0.0) * s;
        sum += cells[k];
    }
    return sum;
}

// Cell edges from 0 to the cone, with every whole degree among them so that no cell
// straddles two azimuth rows.
std::vector<double> PolarEdges(double coneDegrees, double featureDegrees) {
    std::vector<double> edges{0.0};
    double theta = 0.0;
    while (theta < coneDegrees) {
        const double step = std::max(
            std::min(MaxPolarStepDegrees, std::max(theta, featureDegrees) / PolarStepsPerFeature),
            1e-9);
        theta = std::min({theta + step, std::floor(theta) + 1.0, coneDegrees});
        edges.push_back(theta);
    }
    return edges;
}

// Solves H(t) = target on one cell, H the cubic Hermite interpolant of the cumulative
// distribution with its exact slopes at both ends.
double InvertCell(double lower, double upper, double cdfLower, double cdfUpper,
                  double densityLower, double densityUpper, double target) {
    const double h = upper - lower;
    const double slopeLower = densityLower * h, slopeUpper = densityUpper * h;
    auto hermite = [&](double t) {
        const double t2 = t * t, t3 = t2 * t;
        return (2 * t3 - 3 * t2 + 1) * cdfLower + (t3 - 2 * t2 + t) * slopeLower +
               (-2 * t3 + 3 * t2) * cdfUpper + (t3 - t2) * slopeUpper;
    };
    double lo = 0.0, hi = 1.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (lo + hi);
        (hermite(mid) < target ? lo : hi) = mid;
    }
    return lower + h * 0.5 * (lo + hi);
}

// Azimuths (degrees) at the cumulative fractions j/360 of a row's mass per azimuth cell.
void FillAzimuthRow(const double* mass, ScatterTable& table, int row) {
    std::vector<double> cumulative(AzimuthCells + 1, 0.0);
    for (int k = 0; k < AzimuthCells; ++k) cumulative[k + 1] = cumulative[k] + mass[k];
    const double total = cumulative.back();
    table.azimuth(row, 0) = 0.0f;
    int k = 0;
    for (int column = 1; column < AzimuthColumnCount - 1; ++column) {
        const double target = total * column / (AzimuthColumnCount - 1);
        while (cumulative[k + 1] < target) ++k;
        const double within = (target - cumulative[k]) / (cumulative[k + 1] - cumulative[k]);
        table.azimuth(row, column) = static_cast<float>(AzimuthCellDegrees * (k + within));
    }
    table.azimuth(row, AzimuthColumnCount - 1) = 360.0f;
}

}  // namespace

ScatterTable TableFromBsdf(const OffsetBsdf& bsdf, const Incidence& incident,
                           double coneDegrees, double featureDegrees) {
    const LocalFrame frame =
        FrameFor(DirectionAt(incident.polarDegrees, incident.azimuthDegrees));
    const std::vector<double> edges = PolarEdges(coneDegrees, featureDegrees);
    const std::size_t edgeCount = edges.size();

    // One pass over the cells gathers both the polar distribution and each row's azimuths.
    std::vector<double> cdf(edgeCount, 0.0), edgeDensity(edgeCount, 0.0);
    std::vector<double> rowMass(static_cast<std::size_t>(AzimuthRowCount) * AzimuthCells, 0.0);
    std::vector<double> cells(AzimuthCells);
    edgeDensity[0] = DensityAt(bsdf, frame, 0.0, cells.data()) * AzimuthCellDegrees;
    for (std::size_t j = 0; j + 1 < edgeCount; ++j) {
        const double lower = edges[j], upper = edges[j + 1];
        const double half = 0.5 * (upper - lower), mid = 0.5 * (upper + lower);
        double* row = &rowMass[static_cast<std::size_t>(std::floor(lower)) * AzimuthCells];
        double mass = 0.0;
        for (int i = 0; i < 4; ++i) {
            const double weight = half * NodeW[i];
            mass += weight * DensityAt(bsdf, frame, mid + half * NodeX[i], cells.data());
            for (int k = 0; k < AzimuthCells; ++k) row[k] += weight * cells[k];
        }
        cdf[j + 1] = cdf[j] + mass * AzimuthCellDegrees;
        edgeDensity[j + 1] = DensityAt(bsdf, frame, upper, cells.data()) * AzimuthCellDegrees;
    }

    ScatterTable table;
    const double total = cdf.back();
    table.polarQuantiles[0] = 0.0;
    std::size_t j = 0;
    for (int percent = 1; percent < PolarQuantileCount - 1; ++percent) {
        const double target = total * percent / 100.0;
        while (cdf[j + 1] < target) ++j;
        table.polarQuantiles[percent] = InvertCell(edges[j], edges[j + 1], cdf[j], cdf[j + 1],
                                                   edgeDensity[j], edgeDensity[j + 1], target);
    }
    table.polarQuantiles[PolarQuantileCount - 1] = coneDegrees;

    // The plug-in draws below the first percentile with 1 - cos(theta) = P * coefficient / 100,
    // which meets entry 1 at P = 1.
    const double halfFirst = std::sin(0.5 * table.polarQuantiles[1] * Degree);
    table.smallAngleCoefficient = 200.0 * halfFirst * halfFirst;

    for (int row = 0; row < AzimuthRowCount; ++row) {
        const double* mass = &rowMass[static_cast<std::size_t>(row) * AzimuthCells];
        if (std::any_of(mass, mass + AzimuthCells, [](double v) { return v > 0.0; })) {
            FillAzimuthRow(mass, table, row);
        } else {
            // Rows beyond the cone are never drawn from; they repeat the last row drawn.
            for (int column = 0; column < AzimuthColumnCount; ++column)
                table.azimuth(row, column) =
                    row > 0 ? table.azimuth(row - 1, column) : static_cast<float>(column);
        }
    }
    return table;
}

std::vector<ScatterTable> TablesOnThreads(int threads,
                                          const std::function<ScatterTable(int index)>& tableAt,
                                          const std::function<void(int tablesDone)>& progress) {
    std::vector<ScatterTable> tables(TableCount);
    std::atomic<int> next{0};
    std::mutex progressMutex;
    int done = 0;
    auto work = [&] {
        for (int index; (index = next++) < TableCount;) {
            tables[index] = tableAt(index);
            if (progress) {
                const std::lock_guard<std::mutex> lock(progressMutex);
                progress(++done);
            }
        }
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < std::clamp(threads, 1, TableCount); ++t) workers.emplace_back(work);
    work();
    for (std::thread& worker : workers) worker.join();
    return tables;
}

}  // namespace tabscatter::tools
