#include "trace_command.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <utility>

#include "exit_codes.h"
#include "model/angles.h"
#include "compare_plot.h"
#include "measurement_compare.h"
#include "table_check.h"
#include "tidy_step.h"
#include "trace_csv.h"
#include "trace_plot.h"
#include "trace_prediction.h"
#include "trace_report.h"

namespace tabscatter::cli {

namespace {

constexpr int AngleBinsWanted = 100;
constexpr int DirectionBins = 200;

// Why `path` cannot be written, found before a long trace rather than after it; empty when
// it can. A file that was not there is not left behind.
std::string CannotWrite(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const bool existed = fs::exists(fs::symlink_status(path, ec));
    if (fs::is_directory(path, ec)) return "is a folder";
    errno = 0;
    std::FILE* file = std::fopen(path.c_str(), "ab");
    if (!file) return errno ? std::strerror(errno) : "cannot be opened for writing";
    std::fclose(file);
    if (!existed) fs::remove(path, ec);
    return {};
}

// What stops a trace before it starts: a missing plug-in, files that cannot be written.
bool CanStart(const TraceOptions& options, std::ostream& err) {
    namespace fs = std::filesystem;
    const std::string& plugin = options.setup.pluginPath;
    std::error_code ec;
    if (!fs::exists(plugin, ec)) {
        if (options.pluginNamed)
            err << "trace: --plugin " << plugin << ": the plug-in file does not exist\n";
        else
            err << "trace: the plug-in is not beside this program (" << plugin
                << " does not exist); name it with --plugin\n";
        return false;
    }
    for (const auto& [option, path] : {std::pair{"--plot", &options.plotPath},
                                       std::pair{"--csv", &options.csvPath}}) {
        if (path->empty()) continue;
        const std::string why = CannotWrite(*path);
        if (!why.empty()) {
            err << "trace: " << option << " " << *path << ": cannot write there (" << why
                << "); nothing traced\n";
            return false;
        }
    }
    return true;
}

}  // namespace

TraceCounts ShapedCounts(const tools::Direction& incident, double maxAngleDegrees) {
    const double maxAngle = maxAngleDegrees > 0.0 ? maxAngleDegrees : 10.0;
    // A bin width of 1, 2, 2.5 or 5 times a power of ten, near `maxAngle` / AngleBinsWanted.
    const double width = TidyStep(maxAngle / AngleBinsWanted, {1.0, 2.0, 2.5, 5.0});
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
    if (!CanStart(options, err)) return ExitFailure;
    const tools::TableSetCheck check = tools::CheckTableSet(setup.dataDirectory, options.tableName);
    if (!check.loadable) {
        for (const std::string& problem : tools::ProblemLines(check)) err << problem << "\n";
        err << "trace: the plug-in cannot load the tables below " << setup.dataDirectory << "\n";
        return ExitFailure;
    }
    const TracePrediction prediction = PredictTrace(check.tables, setup.incident, setup.normal);
    if (!tools::Sound(check)) {
        err << "trace: warning: the set below " << setup.dataDirectory << " has problems (run "
            << "'tabscatter check " << setup.dataDirectory << "'); tracing it as it is\n";
        if (prediction.faultyTables.empty())
            err << "trace: none of the faulty tables serves this incidence\n";
        for (const FaultyTable& faulty : prediction.faultyTables) {
            char share[32];
            std::snprintf(share, sizeof share, "%.4g %%", 100.0 * faulty.share);
            err << "trace: faulty table " << faulty.id << " serves " << share
                << " of these rays: " << faulty.firstProblem
                << (faulty.problems > 1
                        ? " (and " + std::to_string(faulty.problems - 1) + " more problems)"
                        : std::string())
                << "\n";
        }
    }

    std::string error;
    tools::Measurement measurement;
    std::shared_ptr<const tools::MeasuredLobes> lobes;
    double measuredReach = 0.0;
    if (!options.measurementPath.empty()) {
        if (tools::ReadMeasurement(options.measurementPath, options.measurementRead, measurement,
                                   error))
            lobes = tools::BuildMeasuredLobes(measurement, options.lobes, error);
        if (!lobes) {
            err << "trace: " << error << "\n";
            return ExitFailure;
        }
        measuredReach = MeasuredReachDegrees(*lobes, setup.incident);
    }

    // With a measurement, the histograms reach over the measured lobe too.
    const double reach = std::max(prediction.maxAngleDegrees, measuredReach);
    TraceCounts counts = ShapedCounts(setup.incident, reach);
    if (!RunTrace(setup, counts, error, &err)) {
        err << "trace: " << error << "\n";
        return ExitFailure;
    }
    PrintTraceReport(out, setup, prediction, counts, JudgeAgreement(prediction, counts));
    MeasurementComparison comparison;
    if (lobes) {
        comparison = CompareWithMeasurement(*lobes, setup.incident, counts.directions,
                                            prediction.maxAngleDegrees);
        PrintMeasurementHeading(out, measurement, *lobes, setup.incident);
        PrintComparison(out, comparison, setup.incident, reach);
    }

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
        const bool written =
            lobes ? WriteComparePlot(options.plotPath, setup, options.measurementPath, comparison,
                                     reach, error)
                  : WriteTracePlot(options.plotPath, setup, prediction, counts, error);
        if (written) {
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
