// The scatter angle's histogram as a CSV file, for plotting elsewhere.
#pragma once

#include <string>

#include "trace_prediction.h"
#include "trace_run.h"

namespace tabscatter::cli {

// One line per bin: its edges in degrees, the traced rays, and the traced and predicted
// shares of accepted rays per degree. On failure `error` names the file.
bool WriteTraceCsv(const std::string& path, const TracePrediction& prediction,
                   const TraceCounts& counts, std::string& error);

}  // namespace tabscatter::cli
