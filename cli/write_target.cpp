#include "write_target.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "scatter_table.h"
#include "tables/table_format.h"

namespace tabscatter::cli {

WriteTarget JudgeWriteTarget(const std::string& dataDirectory, std::string& why,
                             const std::string& tableName) {
    namespace fs = std::filesystem;
    const fs::path folder = dataDirectory.empty() ? fs::path("/") : fs::path(dataDirectory);
    const std::string name = folder.string();
    std::error_code ec;
    const fs::file_status status = fs::status(folder, ec);
    if (!fs::exists(status)) return WriteTarget::Free;
    if (!fs::is_directory(status)) {
        why = name + " is a file, not a folder";
        return WriteTarget::Impossible;
    }
    const std::vector<std::string> tables = tools::ExistingTableFiles(dataDirectory, tableName);
    if (!tables.empty()) {
        why = name + " already holds a table set (" + std::to_string(tables.size()) + " of " +
              std::to_string(TableCount) + " table files, " + tables.front() +
              (tables.size() > 1 ? " and on" : "") +
              "), which may be the only copy of a measured surface. Give --force to replace "
              "it, or name another folder";
        return WriteTarget::NeedsForce;
    }
    if (!fs::is_empty(folder, ec) || ec) {
        why = name + (dataDirectory.empty() ? " is the root of the file system, a folder"
                                            : " is a folder") +
              " that is not empty; the tables would go into " +
              fs::path(tools::TableFilePath(dataDirectory, TableIdForIndex(0), tableName))
                  .parent_path()
                  .string() +
              " there. Give --force to write into it anyway, or name a new folder";
        return WriteTarget::NeedsForce;
    }
    return WriteTarget::Free;
}

bool MayWriteTableSet(const std::string& dataDirectory, bool force, const char* command,
                      std::ostream& err, const std::string& tableName) {
    std::string why;
    const WriteTarget target = JudgeWriteTarget(dataDirectory, why, tableName);
    if (target == WriteTarget::Free || (target == WriteTarget::NeedsForce && force)) return true;
    err << command << ": " << why << "\n";
    return false;
}

}  // namespace tabscatter::cli
