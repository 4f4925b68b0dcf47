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

// One table file as the plug-in would find it.
struct TableFileCheck {
    std::string path;                   // the file the plug-in reads, for the set's table name
    bool read = false;                  // whether the file could be read in full
    std::vector<std::string> problems;  // its faults, the first MaxProblemsPerFile of them
    std::size_t problemCount = 0;       // all its faults, also those not kept
};

struct TableSetCheck {
    // What is wrong with the set as a whole ("<folder>: <fault>"), before any table's faults.
    std::vector<std::string> setProblems;
    std::vector<TableFileCheck> files;  // by storage index
    std::vector<ScatterTable> tables;   // by storage index; those not read stay empty
    // No table file is there at all: one of the set's problems says so, in place of 35.
    bool noTableFile = false;
    // Whether the plug-in can load the set at all: the folder's name short enough, every
    // file present and long enough.
    bool loadable = false;
};

// Whether the check found nothing wrong.
bool Sound(const TableSetCheck& check);

// "1 more problem", "2 more problems": the count of faults a line leaves unsaid.
std::string MoreProblems(std::size_t count);

// The check's report, one line per problem: the set's problems, then each file's in storage
// order ("<file>: <fault>"), a file with more than MaxProblemsPerFile faults closing with
// a count of the rest.
std::vector<std::string> ProblemLines(const TableSetCheck& check);

// The set named by `tableName` below `dataDirectory`, as a plug-in built with that name reads it.
TableSetCheck CheckTableSet(const std::string& dataDirectory,
                            const std::string& tableName = DefaultTableName);

}  // namespace tabscatter::tools
