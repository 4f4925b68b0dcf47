// What the tables predict for a trace: which tables serve the rays and in what shares,
// how many rays the plug-in accepts, and the scatter angle's distribution.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "scatter_table.h"
#include "table_grid.h"
#include "table_prediction.h"
#include "trace_histograms.h"

namespace tabscatter::cli {

// A table that serves the incidence and has problems.
struct FaultyTable {
    int id;
    double share;                // of the rays the incidence sends to the tables
    std::string firstProblem;
    std::size_t problems;
};

struct TracePrediction {
    tools::TableShares shares;          // the plug-in's table choice for the incidence
    tools::AngleDistribution angles;    // the scatter angle over the served rays
    double acceptedShare = 0.0;         // of all rays
    std::string refusalReason;          // set when every ray is refused: why
    std::string wouldBeServed;          // and what the plug-in would serve instead
    double maxAngleDegrees = 0.0;       // the widest angle the serving tables give
    std::vector<FaultyTable> faultyTables;  // of those that serve, in share order
};

// `tables` by storage index, all 35 present. The normal is a unit vector.
TracePrediction PredictTrace(const std::vector<tools::ScatterTable>& tables,
                             const tools::Direction& incident,
                             const std::array<double, 3>& normal);

// The share of accepted rays the tables predict in each bin of `histogram`.
std::vector<double> PredictedBinShares(const TracePrediction& prediction,
                                       const AngleHistogram& histogram);

}  // namespace tabscatter::cli
