#include "trace_command.h"

#include <cmath>

#include "exit_codes.h"
#include "model/angles.h"
#include "table_check.h"
#include "trace_csv.h"
#include "trace_plot.h"
#include "trace_prediction.h"
#include "trace_report.h"

namespace tabscatter::cli {

namespace {

constexpr int AngleBinsWanted = 100;
constexpr int DirectionBins = 200;

// A bin width of 1, 2, 2.5 or 5 times a power of ten, near `span` / `bins`.
double NiceBinWidth(double span, int bins) {
    const double raw = span / bins;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double factor : {1.0, 2.0, 2.5, 5.0})
        if (factor * power >= raw) return factor * power;
    return 10.0 * power;
}

}  // namespace

TraceCounts ShapedCounts(const tools::Direction& incident, double maxAngleDegrees) {
    const double maxAngle = maxAngleDegrees > 0.0 ? maxAngleDegrees : 10.0;
    const double width = NiceBinWidth(maxAngle, AngleBinsWanted);
    TraceCounts counts;
    // One bin past the widest angle's, so that the widest itself is counted.
    const int bins = static_cast<int>(std::floor(maxAngle / width * (1.0 + 1e-9))) + 1;
    counts.angles = MakeAngleHistogram(width * bins, bins);
    counts.fineAngles = MakeFineAngleHistogram();
    // A direction at angle a from the incident one lies within 2 sin(a/2) of it in (l, m).
    const double reach = 2.0 * std::sin(0.5 * maxAngle * RadiansPerDegree);
    counts.directions =
        MakeDirectionCosineHistogram(incident.l, incident.m, 1.03 * reach, DirectionBins);
    return counts;
}

int Trace(const TraceOptions& options, std::ostream& out, std::ostream& err) {
    const TraceSetup& setup = options.setup;
    const tools::TableSetCheck check = tools::CheckTableSet(setup.dataDirectory, options.tableName);
    if (!check.loadable) {
        for (const std::string& problem : check.problems) err << problem << "\n";
        err << "trace: the plug-in cannot load the tables below " << setup.dataDirectory << "\n";
        return ExitFailure;
    }
    if (!check.problems.empty())
        err << "trace: warning: the set below " << setup.dataDirectory << " has problems (run "
            << "'tabscatter check " << setup.dataDirectory << "'); tracing it as it is\n";

    const TracePrediction prediction = PredictTrace(check.tables, setup.incident, setup.normal);
    TraceCounts counts = ShapedCounts(setup.incident, prediction.maxAngleDegrees);
    std::string error;
    if (!RunTrace(setup, counts, error)) {
        err << "trace: " << error << "\n";
        return ExitFailure;
    }
    PrintTraceReport(out, setup, prediction, counts);

    int status = ExitSuccess;
    if (counts.accepted == 0 && prediction.acceptedShare > 0.0) {
        err << "trace: the plug-in refused every ray, though the tables serve this incidence";
        if (options.tableName != DefaultTableName)
            err << " (was " << setup.pluginPath << " built with the table name "
                << options.tableName << "?)";
        err << "\n";
        status = ExitFailure;
    }
    if (!options.plotPath.empty()) {
        if (WriteTracePlot(options.plotPath, setup, prediction, counts, error)) {
            out << "Picture: " << options.plotPath << "\n";
        } else {
            err << "trace: " << error << "\n";
            status = ExitFailure;
        }
    }
    if (!options.csvPath.empty()) {
        if (WriteTraceCsv(options.csvPath, prediction, counts, error)) {
            out << "Histogram: " << options.csvPath << "\n";
        } else {
            err << "trace: " << error << "\n";
            status = ExitFailure;
        }
    }
    return status;
}

}  // namespace tabscatter::cli
