// The comparison's picture: the measured lobe beside the traced one on one colour scale,
// and the BSDF profiles along and across the plane of incidence, measured and traced.
#pragma once

#include <string>

#include "measurement_compare.h"
#include "trace_run.h"

namespace tabscatter::cli {

inline constexpr int ComparePlotWidth = 1600;
inline constexpr int ComparePlotHeight = 1200;

// Writes a PNG file. On failure `error` names the file and the cause.
bool WriteComparePlot(const std::string& path, const TraceSetup& setup,
                      const std::string& measurementFile,
                      const MeasurementComparison& comparison, double reachDegrees,
                      std::string& error);

}  // namespace tabscatter::cli
