// Checking a table set as the plug-in will read it: all 35 files, the first 81,680 bytes of
// each, and the values a sound table needs for the sampling to draw what it says.
#pragma once

#include <string>
#include <vector>

#include "scatter_table.h"

namespace tabscatter::tools {

// What is wrong with one table, one entry per fault, each naming the field and the position
// ("azimuthQuantiles row 12 column 40: 17.5 is below column 39 (18.25)").
std::vector<std::string> TableProblems(const ScatterTable& table);

// A table file with this many faults or more is reported by its first ones and a count.
inline constexpr std::size_t MaxProblemsPerFile = 20;

struct TableSetCheck {
    std::vector<std::string> problems;  // "<file or folder>: <fault>", one per line
    std::vector<ScatterTable> tables;   // by storage index; those not read stay empty
    std::vector<bool> read;             // by storage index: whether the file could be read
    // Whether the plug-in can load the set at all: the folder's name short enough, every
    // file present and long enough.
    bool loadable = false;
};

// The set named by `tableName` below `dataDirectory`, as a plug-in built with that name reads it.
TableSetCheck CheckTableSet(const std::string& dataDirectory,
                            const std::string& tableName = DefaultTableName);

}  // namespace tabscatter::tools
