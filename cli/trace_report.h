// The text a trace prints: the rays accepted and refused against what the tables lead one
// to expect, the tables' shares, and the scatter angle's percentiles, traced and predicted.
#pragma once

#include <ostream>
#include <vector>

#include "trace_agreement.h"
#include "trace_prediction.h"
#include "trace_run.h"

namespace tabscatter::cli {

struct PercentileComparison {
    double percent;
    double traced, predicted;  // degrees
    double margin95;           // half-width of the traced value's 95 % interval, degrees
};

inline constexpr double ReportedPercents[] = {0.5, 1, 5, 25, 50, 75, 95, 99};

std::vector<PercentileComparison> ComparePercentiles(const TracePrediction& prediction,
                                                     const TraceCounts& counts);

void PrintTraceReport(std::ostream& out, const TraceSetup& setup,
                      const TracePrediction& prediction, const TraceCounts& counts,
                      const Agreement& agreement);

// 1234567 as "1,234,567".
std::string WithThousands(std::uint64_t value);

}  // namespace tabscatter::cli
