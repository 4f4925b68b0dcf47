// Table files as the tools and tests see them: one table in memory, written and read in
// the plug-in's file format.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "tables/table_format.h"
// Most code that makes tables writes them as a set.
#include "table_set_write.h"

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

enum class ReadStatus { Ok, Missing, Short };

// Reads one table file as the plug-in does: its first TableFileSize bytes.
// `fileSize` is the file's length when it could be opened.
ReadStatus ReadTableFile(const std::string& path, ScatterTable& table, long long& fileSize);

}  // namespace tabscatter::tools
