#include "check_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "exit_codes.h"
#include "set_plot.h"
#include "table_csv.h"
#include "table_check.h"
#include "table_grid.h"

namespace tabscatter::cli {

namespace {

void PrintGrid(std::ostream& out, const std::vector<tools::ScatterTable>& tables,
               const char* title, int percent) {
    // Decimals enough for three significant digits of the smallest angle: a narrow lobe
    // must not show as a grid of zeros.
    double smallest = 1.0;
    for (const tools::ScatterTable& table : tables)
        if (table.polarQuantiles[percent] > 0.0)
            smallest = std::min(smallest, table.polarQuantiles[percent]);
    const int decimals = std::clamp(2 - static_cast<int>(std::floor(std::log10(smallest))), 2, 6);
    out << title << "\n  incidence  ";
    for (int band = 1; band <= AzimuthBandCount; ++band) {
        char heading[24];
        std::snprintf(heading, sizeof heading, "%*.0f°", 4 + decimals,
                      tools::IncidenceOfTable(100 + band).azimuthDegrees);
        out << heading;
    }
    out << "  azimuth\n";
    for (int polarBand = 1; polarBand <= PolarBandCount; ++polarBand) {
        char row[32];
        std::snprintf(row, sizeof row, "  %6.0f°   ",
                      tools::IncidenceOfTable(100 * polarBand + 1).polarDegrees);
        out << row;
        for (int band = 1; band <= AzimuthBandCount; ++band) {
            char cell[24];
            std::snprintf(cell, sizeof cell, " %*.*f", 4 + decimals, decimals,
                          tables[TableIndexForId(100 * polarBand + band)].polarQuantiles[percent]);
            out << cell;
        }
        out << "\n";
    }
}

}  // namespace

void PrintSetSummary(std::ostream& out, const std::vector<tools::ScatterTable>& tables) {
    PrintGrid(out, tables, "Median polar scatter angle (degrees), by incidence:", 50);
    PrintGrid(out, tables, "99th-percentile polar scatter angle (degrees), by incidence:", 99);
}

int CheckTables(const CheckOptions& options, std::ostream& out, std::ostream& err) {
    const std::string& dataDirectory = options.dataDirectory;
    const tools::TableSetCheck check = tools::CheckTableSet(dataDirectory, options.tableName);
    int status = ExitSuccess;
    if (!tools::Sound(check)) {
        for (const std::string& problem : tools::ProblemLines(check)) out << problem << "\n";
        out << dataDirectory << ": not sound\n";
        status = ExitFailure;
    } else {
        out << dataDirectory << ": " << TableCount << " tables, sound\n\n";
        PrintSetSummary(out, check.tables);
    }

    std::string error;
    if (!options.csvPath.empty()) {
        // A faulty table is written too: its values are what one wants to look at.
        const int index = TableIndexForId(options.tableId);
        const tools::TableFileCheck& file = check.files[index];
        if (!file.read) {
            err << "check: " << file.path << " cannot be read, so table " << options.tableId
                << " is not written to " << options.csvPath << "\n";
            status = ExitFailure;
        } else if (WriteTableCsv(options.csvPath, check.tables[index], options.tableId, file.path,
                                 error)) {
            out << "Table " << options.tableId << ": " << options.csvPath << "\n";
        } else {
            err << "check: " << error << "\n";
            status = ExitFailure;
        }
    }
    if (!options.plotPath.empty()) {
        if (WriteSetPlot(options.plotPath, dataDirectory, check, error)) {
            out << "Picture: " << options.plotPath << "\n";
        } else {
            err << "check: " << error << "\n";
            status = ExitFailure;
        }
    }
    return status;
}

}  // namespace tabscatter::cli
