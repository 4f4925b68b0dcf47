// tabscatter make-tables: writes a complete, consistent set of 35 tables from a model.
#pragma once

#include <ostream>
#include <string>

#include "table_models.h"
#include "tables/table_format.h"

namespace tabscatter::cli {

struct MakeTablesOptions {
    std::string dataDirectory;
    std::string tableName = DefaultTableName;
    tools::ScatterModel model;
    int threads = 1;
};

// Returns ExitSuccess, or ExitFailure when the tables cannot be written.
int MakeTables(const MakeTablesOptions& options, std::ostream& out, std::ostream& err);

}  // namespace tabscatter::cli
