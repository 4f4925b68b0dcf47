// tabscatter check: validates a table set as the plug-in will read it.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "scatter_table.h"
#include "tables/table_format.h"

namespace tabscatter::cli {

// Prints every problem, one line each, or a summary of the sound set. Returns ExitSuccess
// for a sound set and ExitFailure otherwise.
int CheckTables(const std::string& dataDirectory, std::ostream& out,
                const std::string& tableName = DefaultTableName);

// Per table, the median and the 99th percentile of the polar scatter angle, laid out on
// the grid of incidences. `tables` by storage index.
void PrintSetSummary(std::ostream& out, const std::vector<tools::ScatterTable>& tables);

}  // namespace tabscatter::cli
