#include "check_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "command_options.h"
#include "exit_codes.h"
#include "pictures.h"
#include "set_plot.h"
#include "table_csv.h"
#include "table_check.h"
#include "table_grid.h"

namespace tabscatter::cli {

namespace {

// The values CLI11 cannot judge alone. Returns an empty string when they are fine.
std::string CheckProblem(CheckOptions& options) {
    if (const std::string problem = PlotProblem(options.plotPath); !problem.empty())
        return problem;
    if (!options.csvPath.empty() && !IsValidTableId(options.tableId))
        return "--table " + std::to_string(options.tableId) +
               ": no such table; the ids are 101-107, 201-207, 301-307, 401-407 and 501-507";
    options.dataDirectory = WithoutTrailingSeparators(options.dataDirectory);
    return {};
}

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

CommandRun AddCheckCommand(CLI::App& app) {
    const auto options = std::make_shared<CheckOptions>();
    CLI::App* command = app.add_subcommand(
        "check",
        "Check a table set as the plug-in will read it: report every problem, one line each "
        "(exit 1), or summarise the sound set (exit 0).");
    command->add_option("DIR", options->dataDirectory, "Folder holding the tables")->required();
    AddTableName(*command, options->tableName);
    CLI::Option* table =
        command->add_option("--table", options->tableId, "Table to write with --csv, 101 to 507")
            ->type_name("ID");
    CLI::Option* csv = command->add_option(
        "--csv", options->csvPath,
        "Write the quantiles of the --table as text for a spreadsheet")->type_name("FILE");
    table->needs(csv);
    csv->needs(table);
    AddPlot(*command, options->plotPath,
            "Write a PNG picture of every table's lobe on the grid of incidences");
    command->footer(
        std::string("DIR is the data directory the host passes to the plug-in; the tables lie "
                    "in the folder of the table name below it, DIR/ZUL unless --table-name "
                    "names another.\n\n"
                    "Examples:\n"
                    "  tabscatter check glossy\n"
                    "  tabscatter check /data/surfaces/mirror-2417\n") +
        (PicturesAvailable()
             ? "  tabscatter check glossy --plot glossy.png --table 305 --csv table305.csv"
             : "  tabscatter check glossy --table 305 --csv table305.csv"));
    AddChecks(*command, [options] { return CheckProblem(*options); });
    return [options](std::ostream& out, std::ostream& err) {
        return CheckTables(*options, out, err);
    };
}

void PrintSetSummary(std::ostream& out, const std::vector<tools::ScatterTable>& tables) {
    PrintGrid(out, tables, "Median polar scatter angle (degrees), by incidence:", 50);
    PrintGrid(out, tables, "99th-percentile polar scatter angle (degrees), by incidence:", 99);
}

int CheckTables(const CheckOptions& options, std::ostream& out, std::ostream& err) {
    const std::string& dataDirectory = options.dataDirectory;
    if (!options.plotPath.empty()) {
        if (const std::string why = CannotWrite(options.plotPath); !why.empty()) {
            err << "check: --plot " << options.plotPath << ": cannot write there (" << why
                << "); nothing checked\n";
            return ExitFailure;
        }
    }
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
