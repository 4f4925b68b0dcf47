#include "trace_report.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include "table_check.h"

namespace tabscatter::cli {

namespace {

std::string Format(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

double Percent(std::uint64_t part, std::uint64_t whole) {
    return whole ? 100.0 * static_cast<double>(part) / static_cast<double>(whole) : 0.0;
}

}  // namespace

std::string WithThousands(std::uint64_t value) {
    std::string digits = std::to_string(value);
    for (int i = static_cast<int>(digits.size()) - 3; i > 0; i -= 3) digits.insert(i, ",");
    return digits;
}

std::vector<PercentileComparison> ComparePercentiles(const TracePrediction& prediction,
                                                     const TraceCounts& counts) {
    std::vector<PercentileComparison> rows;
    if (counts.accepted == 0 || prediction.angles.angles.empty()) return rows;
    const double n = static_cast<double>(counts.accepted);
    for (double percent : ReportedPercents) {
        const double p = percent / 100.0;
        // The traced share below the predicted quantile scatters by sqrt(p (1 - p) / n); the
        // angles between the quantiles 1.96 of those away bound the traced quantile.
        const double spread = 1.96 * std::sqrt(p * (1 - p) / n);
        const double margin = 0.5 * (tools::Quantile(prediction.angles, std::min(p + spread, 1.0)) -
                                     tools::Quantile(prediction.angles, std::max(p - spread, 0.0)));
        rows.push_back({percent, Quantile(counts.fineAngles, p),
                        tools::Quantile(prediction.angles, p), margin});
    }
    return rows;
}

void PrintTraceReport(std::ostream& out, const TraceSetup& setup,
                      const TracePrediction& prediction, const TraceCounts& counts,
                      const Agreement& agreement) {
    const tools::Direction& d = setup.incident;
    const tools::Incidence incidence = tools::IncidenceOf(d);
    const double polar = incidence.polarDegrees,
                 azimuth = incidence.azimuthDegrees + (incidence.azimuthDegrees < 0 ? 360 : 0);
    out << "Traced " << WithThousands(setup.rays) << " rays through " << setup.pluginPath << "\n"
        << "  tables      " << setup.dataDirectory << "\n"
        << Format("  incidence   %.6g degrees from the z axis, azimuth %.6g degrees: "
                  "(l, m, n) = (%.5f, %.5f, %.5f)\n",
                  polar, azimuth, d.l, d.m, d.n)
        << Format("  normal      (%.6g, %.6g, %.6g)\n", setup.normal[0], setup.normal[1],
                  setup.normal[2])
        << "  seed        " << setup.seed << " (ray i gets a seed mixed from it and i)\n";
    if (counts.transmissionLow == counts.transmissionHigh)
        out << Format("  transmission parameter %.6g; the plug-in wrote %.6g\n", setup.transmission,
                      counts.transmissionLow);
    else
        out << Format("  transmission parameter %.6g; the plug-in wrote %.6g to %.6g\n",
                      setup.transmission, counts.transmissionLow, counts.transmissionHigh);

    const std::uint64_t all = counts.accepted + counts.refused;
    out << Format("\n%-30s%6s%13s\n", "Rays", "traced", "expected")
        << Format("  accepted %13s %9.3f %%  %9.3f %%\n", WithThousands(counts.accepted).c_str(),
                  Percent(counts.accepted, all), 100.0 * prediction.acceptedShare)
        << Format("  refused  %13s %9.3f %%  %9.3f %%\n", WithThousands(counts.refused).c_str(),
                  Percent(counts.refused, all), 100.0 * (1.0 - prediction.acceptedShare));
    if (!prediction.refusalReason.empty())
        out << "  Every ray is expected to be refused: " << prediction.refusalReason << ".\n"
            << "  The plug-in would serve " << prediction.wouldBeServed << ".\n";

    out << "\nTables: the plug-in serves each ray from one of the four tables around the\n"
           "incidence, drawn with bilinear weights, and does not say which; the shares below\n"
           "are those weights, exact for the plug-in's draws.\n"
        << Format("  %-6s  %-26s%11s\n", "table", "stands for incidence", "share");
    for (const tools::TableShare& share : prediction.shares.tables) {
        if (100.0 * share.share < 0.00005) continue;  // at a node, its neighbours serve none
        const tools::Incidence node = tools::IncidenceOfTable(share.id);
        const std::string incidence =
            Format("%.0f, %.0f degrees", node.polarDegrees, node.azimuthDegrees);
        out << Format("  %-6d  %-26s%9.4f %%\n", share.id, incidence.c_str(), 100.0 * share.share);
        for (const FaultyTable& faulty : prediction.faultyTables)
            if (faulty.id == share.id)
                out << "          faulty: " << faulty.firstProblem
                    << (faulty.problems > 1
                            ? " (and " + tools::MoreProblems(faulty.problems - 1) + ")"
                            : std::string())
                    << "\n";
    }
    if (prediction.shares.refused > 0.0)
        out << Format("  %-6s  %-26s%9.4f %%  (refused)\n", "none", "beyond the 25-degree edge",
                      100.0 * prediction.shares.refused);

    out << "\nAgreement with the tables, judged as a whole: Pearson's chi-square test over the\n"
           "scatter angle in cells the tables give equal shares, and the refused rays\n";
    if (!agreement.judged) {
        out << "  not judged: " << agreement.notJudged << "\n";
    } else {
        out << Format("  chi-square %.1f on %d degrees of freedom (%d cells of the angle%s), p = %.2g\n",
                      agreement.chiSquare, agreement.degreesOfFreedom, agreement.angleCells,
                      agreement.refusedCell ? " and the refused rays" : "",
                      agreement.chiSquarePValue);
        if (agreement.refusedTail >= 0.0)
            out << Format("  refused rays, too few expected for a cell: %s traced, %.3g expected, "
                          "Poisson tail p = %.2g\n"
                          "  together, twice the smaller p: p = %.2g\n",
                          WithThousands(counts.refused).c_str(),
                          (1.0 - prediction.acceptedShare) *
                              static_cast<double>(counts.accepted + counts.refused),
                          agreement.refusedTail, agreement.pValue);
        if (agreement.Flagged())
            out << "  FLAGGED: the traced rays do not follow the tables (p below 1 %)\n"
                << "  largest departure: " << agreement.worstCell
                << Format(" (%+.1f standard deviations)\n", agreement.worstDeviation)
                << "  A sound set is flagged in 1 trace of 100: trace again with another --seed "
                   "to tell\n  chance from a fault.\n";
        else
            out << "  consistent with the tables. A sound set gives p below 1 % in 1 trace of "
                   "100, and\n  only such a trace is flagged.\n";
    }

    const std::vector<PercentileComparison> rows = ComparePercentiles(prediction, counts);
    if (!rows.empty()) {
        out << "\nScatter angle from the incident direction (degrees), traced against the tables,\n"
               "for information: each row alone lies outside its margin 5 times in 100\n"
               "  percentile      traced      tables  difference  95 % margin\n";
        // Decimals enough for the smallest margin to show: narrow lobes are no column of zeros.
        double smallest = 1.0;
        for (const PercentileComparison& row : rows)
            if (row.margin95 > 0.0) smallest = std::min(smallest, row.margin95);
        const int d = std::clamp(1 - static_cast<int>(std::floor(std::log10(smallest))), 4, 9);
        for (const PercentileComparison& row : rows)
            out << Format("  %10.1f  %10.*f  %10.*f  %+10.*f  %11.*f\n", row.percent, d,
                          row.traced, d, row.predicted, d, row.traced - row.predicted, d,
                          row.margin95);
        if (counts.angles.beyond > 0)
            out << "  " << WithThousands(counts.angles.beyond) << " rays scattered beyond "
                << Format("%.4g", counts.angles.binWidthDegrees * counts.angles.counts.size())
                << " degrees, wider than any table gives.\n";
    }

    const double rate = counts.seconds > 0.0 ? static_cast<double>(all) / counts.seconds : 0.0;
    out << Format("\nThroughput: %.3g million rays per second (%.3f s on %d thread%s)\n",
                  rate / 1e6, counts.seconds, setup.threads, setup.threads == 1 ? "" : "s");
}

}  // namespace tabscatter::cli
