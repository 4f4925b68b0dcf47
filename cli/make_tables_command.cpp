#include "make_tables_command.h"

#include <vector>

#include "exit_codes.h"
#include "scatter_table.h"
#include "table_from_model.h"
#include "write_target.h"

namespace tabscatter::cli {

int MakeTables(const MakeTablesOptions& options, std::ostream& out, std::ostream& err) {
    if (!MayWriteTableSet(options.dataDirectory, options.force, "make-tables", err,
                          options.tableName))
        return ExitFailure;
    if (!options.warning.empty()) err << "make-tables: warning: " << options.warning << "\n";

    const std::vector<tools::ScatterTable> tables =
        tools::ModelTableSet(options.model, options.threads);
    // Checked before anything is written: a table the plug-in would draw wrongly from is
    // never written, and a set already there stays as it was.
    std::string error;
    tools::WriteSetOptions writeOptions;
    writeOptions.tableName = options.tableName;
    if (!tools::WriteTableSet(options.dataDirectory,
                              [&](int id) { return tables[TableIndexForId(id)]; }, writeOptions,
                              error)) {
        err << "make-tables: " << tools::DescribeModel(options.model) << ": " << error << "\n";
        return ExitFailure;
    }
    out << "Wrote " << TableCount << " tables of the " << tools::DescribeModel(options.model)
        << " model below " << (options.dataDirectory.empty() ? "/" : options.dataDirectory)
        << "\n";
    return ExitSuccess;
}

}  // namespace tabscatter::cli
