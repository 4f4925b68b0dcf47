// Tables from a measured BSDF: the measured lobes carried to each grid incidence at equal
// offsets from the straight-through direction in direction-cosine space, then tabulated as
// the models are.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "measured_lobes.h"
#include "measurement.h"
#include "scatter_table.h"
#include "table_grid.h"

namespace tabscatter::tools {

struct ImportOptions {
    LobeOptions lobes;
    double coneDegrees = 0.0;  // 0: per table, the smallest cone that holds 99.9 % of the power
    int threads = 1;
    std::function<void(int tablesDone)> progress;  // may be empty
};

// What became of one table.
struct ImportedTable {
    int id;
    std::string origin;       // LobeOrigin of its incidence
    double coneDegrees;
    double droppedShare;      // share of the measured power beyond what the table holds
};

struct ImportResult {
    std::vector<ScatterTable> tables;   // by storage index
    std::vector<ImportedTable> report;  // by storage index
    std::vector<std::string> notes;     // report lines on the set as a whole, after the tables
    std::vector<std::string> warnings;
};

bool ImportTables(const Measurement& measurement, const ImportOptions& options,
                  ImportResult& result, std::string& error);

}  // namespace tabscatter::tools
