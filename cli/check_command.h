// tabscatter check: validates a table set as the plug-in will read it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "command.h"
#include "scatter_table.h"
#include "tables/table_format.h"

namespace tabscatter::cli {

struct CheckOptions {
    std::string dataDirectory;
    std::string tableName = DefaultTableName;
    int tableId = 0;       // with csvPath: the table to write as text
    std::string csvPath;   // empty: no text file
    std::string plotPath;  // empty: no picture
};

// Registers check on `app`: DIR and the files to write about the set, checked once parsed;
// returns the run of the command line that passed.
CommandRun AddCheckCommand(CLI::App& app);

// Prints every problem, one line each, or a summary of the sound set, and writes the files
// asked for. Returns ExitSuccess for a sound set whose files were written, ExitFailure
// otherwise.
int CheckTables(const CheckOptions& options, std::ostream& out, std::ostream& err);

// Per table, the median and the 99th percentile of the polar scatter angle, laid out on
// the grid of incidences. `tables` by storage index.
void PrintSetSummary(std::ostream& out, const std::vector<tools::ScatterTable>& tables);

}  // namespace tabscatter::cli
