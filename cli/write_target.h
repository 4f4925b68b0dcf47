// Where a command may write a table set without --force: a new or empty folder. A set
// already there may be the only copy of a measured surface, and a folder that holds other
// things (the root of the file system, a home folder) is more likely a slip than a choice.
#pragma once

#include <ostream>
#include <string>

#include "tables/table_format.h"

namespace tabscatter::cli {

enum class WriteTarget { Free, NeedsForce, Impossible };

// Whether the tables may go below `dataDirectory` (empty: the root of the file system) and,
// when not freely, why, in words that name the folder and, for a set, its files.
// `tableName`: the set of a plug-in built with another table name.
WriteTarget JudgeWriteTarget(const std::string& dataDirectory, std::string& why,
                             const std::string& tableName = DefaultTableName);

// True when `command` may write below `dataDirectory` (with `force` where it must); otherwise
// says why on `err`, prefixed by the command's name.
bool MayWriteTableSet(const std::string& dataDirectory, bool force, const char* command,
                      std::ostream& err, const std::string& tableName = DefaultTableName);

}  // namespace tabscatter::cli
