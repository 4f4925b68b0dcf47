#include "make_tables_command.h"

#include <vector>

#include "exit_codes.h"
#include "scatter_table.h"
#include "table_check.h"
#include "table_from_model.h"

namespace tabscatter::cli {

int MakeTables(const MakeTablesOptions& options, std::ostream& out, std::ostream& err) {
    const std::vector<tools::ScatterTable> tables =
        tools::ModelTableSet(options.model, options.threads);

    // A table the plug-in would draw wrongly from is never written.
    for (int index = 0; index < TableCount; ++index) {
        const std::vector<std::string> problems = tools::TableProblems(tables[index]);
        if (!problems.empty()) {
            err << "make-tables: table " << TableIdForIndex(index) << " of "
                << tools::DescribeModel(options.model) << " came out unsound: " << problems[0]
                << "\n";
            return ExitFailure;
        }
    }

    std::string error;
    if (!tools::WriteTableSet(options.dataDirectory,
                              [&](int id) { return tables[TableIndexForId(id)]; }, error,
                              options.tableName)) {
        err << "make-tables: " << error << "\n";
        return ExitFailure;
    }
    out << "Wrote " << TableCount << " tables of the " << tools::DescribeModel(options.model)
        << " model below " << options.dataDirectory << "\n";
    return ExitSuccess;
}

}  // namespace tabscatter::cli
