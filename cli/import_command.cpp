#include "import_command.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "exit_codes.h"
#include "number_text.h"
#include "progress_bar.h"
#include "scatter_table.h"
#include "write_target.h"

namespace tabscatter::cli {

namespace {

std::string Fixed(double value, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

void ReportMeasurement(const tools::Measurement& measurement, std::ostream& out) {
    out << "Read " << measurement.file << ": " << measurement.sampleCount << " samples at "
        << measurement.incidences.size() << (measurement.incidences.size() == 1 ? " incidence" : " incidences")
        << " (theta_i, phi_i:";
    for (std::size_t k = 0; k < measurement.incidences.size(); ++k) {
        if (k == 8) {
            out << " and " << measurement.incidences.size() - k << " more";
            break;
        }
        const tools::MeasuredIncidence& incidence = measurement.incidences[k];
        out << (k ? "; " : " ") << tools::Number(incidence.polarDegrees) << ", "
            << tools::Number(incidence.azimuthDegrees);
    }
    out << " deg)\n  value column: " << measurement.column;
    std::vector<std::string> others;
    for (const std::string& column : measurement.valueColumns)
        if (column != measurement.column) others.push_back(column);
    if (!others.empty()) {
        out << " (also in the file:";
        for (std::size_t k = 0; k < others.size(); ++k) out << (k ? ", " : " ") << others[k];
        out << "; --column picks one)";
    }
    out << "\n  negative values counted as 0: " << measurement.clampedNegative
        << "\n  repeated directions averaged: " << measurement.duplicates << "\n";
}

void ReportTables(const tools::ImportResult& result, bool defaultCone, std::ostream& out) {
    out << (defaultCone ? "Cones: the smallest angle about the straight-through direction that "
                          "holds 99.9 % of the measured power, at most 55 deg\n"
                        : "Cones: as given\n");
    out << "  table  lobe                                  cone deg  power dropped\n";
    for (const tools::ImportedTable& table : result.report) {
        std::string origin = table.origin;
        origin.resize(std::max<std::size_t>(origin.size(), 36), ' ');
        out << "  " << table.id << "    " << origin << "  " << Fixed(table.coneDegrees, 2)
            << std::string(table.coneDegrees < 10 ? 7 : 6, ' ')
            << Fixed(100.0 * table.droppedShare, 2) << " %\n";
    }
}

}  // namespace

int ImportMeasurement(const ImportCommandOptions& options, std::ostream& out, std::ostream& err) {
    // Refused before any work: a set already there may be the only copy of a measured surface.
    if (!MayWriteTableSet(options.dataDirectory, options.force, "import", err,
                          options.tableName))
        return ExitFailure;

    tools::Measurement measurement;
    std::string error;
    if (!tools::ReadMeasurement(options.file, options.read, measurement, error)) {
        err << "import: " << error << "\n";
        return ExitFailure;
    }

    tools::ImportResult result;
    {
        ProgressBar bar(TableCount, options.progress, "tables");
        tools::ImportOptions importOptions = options.import;
        importOptions.progress = [&bar](int done) { bar.Show(done); };
        if (!tools::ImportTables(measurement, importOptions, result, error)) {
            bar.Finish();
            err << "import: " << error << "\n";
            return ExitFailure;
        }
    }

    // Every table is sound by now; the set is written as one step, under temporary names
    // moved into place only when all 35 are written.
    tools::WriteSetOptions writeOptions;
    writeOptions.tableName = options.tableName;
    if (!tools::WriteTableSet(options.dataDirectory,
                              [&](int id) { return result.tables[TableIndexForId(id)]; },
                              writeOptions, error)) {
        err << "import: " << error << "\n";
        return ExitFailure;
    }

    ReportMeasurement(measurement, out);
    ReportTables(result, !(options.import.coneDegrees > 0.0), out);
    for (const std::string& warning : result.warnings) err << "import: warning: " << warning << "\n";
    out << "Wrote " << TableCount << " tables below " << options.dataDirectory << "\n";
    return ExitSuccess;
}

}  // namespace tabscatter::cli
