// Tracing rays through the plug-in as a host does: the library loaded through the stand-in
// host, one ray data array per thread, every ray with a seed of its own.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "table_grid.h"
#include "trace_histograms.h"

namespace tabscatter::cli {

struct TraceSetup {
    std::string pluginPath;
    std::string dataDirectory;
    tools::Direction incident{0.0, 0.0, 1.0};
    std::array<double, 3> normal{0.0, 0.0, 1.0};
    double transmission = 1.0;
    std::uint64_t rays = 0;
    std::uint64_t seed = 0;
    int threads = 1;
    bool progress = false;
};

struct TraceCounts {
    std::uint64_t accepted = 0;
    std::uint64_t refused = 0;
    double transmissionLow = 0.0, transmissionHigh = 0.0;  // element 12 as the plug-in wrote it
    AngleHistogram angles;
    FineAngleHistogram fineAngles;
    DirectionCosineHistogram directions;
    double seconds = 0.0;
};

// Traces setup.rays rays, ray i with the seed standin::RaySeed(setup.seed, i), so the
// counts do not depend on the number of threads. The histograms in `counts` come with
// their ranges set. The plug-in is loaded as a module of its own, so that it reads the
// tables of setup.dataDirectory whatever else this process has loaded.
// A run that will take more than a minute says so on `notices`, if given, once its rate is
// known.
bool RunTrace(const TraceSetup& setup, TraceCounts& counts, std::string& error,
              std::ostream* notices = nullptr);

}  // namespace tabscatter::cli
