// Table files as the tools and tests see them: one table in memory, written and read in
// the plug-in's file format.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tables/table_format.h"

namespace tabscatter::tools {

struct ScatterTable {
    std::array<double, PolarQuantileCount> polarQuantiles{};  // degrees at percent 0..100
    double smallAngleCoefficient = 0.0;
    std::vector<float> azimuthQuantiles =  // degrees, row after row
        std::vector<float>(AzimuthValueCount, 0.0f);

    float& azimuth(int row, int column) { return azimuthQuantiles[row * AzimuthColumnCount + column]; }
    float azimuth(int row, int column) const {
        return azimuthQuantiles[row * AzimuthColumnCount + column];
    }
};

// The file of table `id` below `dataDirectory`, with this platform's separators. A table
// name other than the build's serves the set of a plug-in built with that name.
std::string TableFilePath(const std::string& dataDirectory, int id,
                          const std::string& tableName = DefaultTableName);

// Why `tableName` cannot name a table set ("ZUL/FROSTED"), or an empty string when it can:
// folders and a file stem of letters, digits, '_' and '-', separated by '/', at most
// MaxTableNameLength characters. The build option TABSCATTER_TABLE_NAME follows the same rule.
std::string TableNameProblem(const std::string& tableName);

// The table file's bytes, little-endian, exactly TableFileSize of them.
std::vector<unsigned char> EncodeTable(const ScatterTable& table);

// Writes one table file, creating its folder. On failure `error` names the file and the cause.
bool WriteTableFile(const std::string& path, const ScatterTable& table, std::string& error);

// The bytes of one file written out; on failure `error` says why.
using FileWriter = std::function<bool(const std::string& path,
                                      const std::vector<unsigned char>& bytes, std::string& error)>;

enum class UnsoundTables { Refuse, Write };

struct WriteSetOptions {
    // Tests write faulty sets on purpose; everything else refuses them.
    UnsoundTables unsound = UnsoundTables::Refuse;
    // Empty: to disk. Tests give one that fails, to see that a failed write changes nothing.
    FileWriter writeFile;
    // The set of a plug-in built with another table name.
    std::string tableName = DefaultTableName;
};

// Writes all 35 tables below `dataDirectory`, the table of each id made by `tableForId`, as
// one step: all 35 are made and checked sound first (a faulty one is named and nothing is
// written), then written under temporary names in the ZUL folder, and moved into place only
// when all 35 are written, replacing the files of a set already there. On any failure, and
// when a signal stops the program during the writes, the temporaries and the folders made
// for them are removed and what was there stays as it was.
bool WriteTableSet(const std::string& dataDirectory,
                   const std::function<ScatterTable(int id)>& tableForId, std::string& error);
bool WriteTableSet(const std::string& dataDirectory,
                   const std::function<ScatterTable(int id)>& tableForId,
                   const WriteSetOptions& options, std::string& error);

// The table files of the 35 that are already present below `dataDirectory` (as files or
// anything else), to refuse overwriting a set that may be someone's only copy.
std::vector<std::string> ExistingTableFiles(const std::string& dataDirectory,
                                            const std::string& tableName = DefaultTableName);

enum class ReadStatus { Ok, Missing, Short };

// Reads one table file as the plug-in does: its first TableFileSize bytes.
// `fileSize` is the file's length when it could be opened.
ReadStatus ReadTableFile(const std::string& path, ScatterTable& table, long long& fileSize);

}  // namespace tabscatter::tools
