// The trace's picture: the scattered directions as a density over the (l, m) plane, and
// the scatter angle's histogram with the distribution the tables predict drawn over it.
#pragma once

#include <string>

#include "trace_prediction.h"
#include "trace_run.h"

namespace tabscatter::cli {

// Writes a PNG file. On failure `error` names the file and the cause.
bool WriteTracePlot(const std::string& path, const TraceSetup& setup,
                    const TracePrediction& prediction, const TraceCounts& counts,
                    std::string& error);

}  // namespace tabscatter::cli
