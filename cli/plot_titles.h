// The titles of the pictures, as text: what was traced and the figures a reader looks for
// first, whatever the length of the paths. Built with or without cairo, so that they are
// tested without drawing.
#pragma once

#include <cstddef>
#include <string>

#include "trace_prediction.h"
#include "trace_run.h"

namespace tabscatter::cli {

// `path` for a title: whole if it has at most `maxCharacters` characters, else its last
// components behind "…/" (the last one kept whole however long).
std::string ShortPath(const std::string& path, std::size_t maxCharacters);

// The longest a path may take in a title before it is shortened.
constexpr std::size_t TitlePathCharacters = 40;

struct TracePlotTitle {
    std::string heading;  // the set and the incidence
    std::string figures;  // rays traced, the shares accepted and refused
    std::string warning;  // faulty tables that serve the incidence; empty when none
};

TracePlotTitle TitleOfTracePlot(const TraceSetup& setup, const TracePrediction& prediction,
                                const TraceCounts& counts);

// The comparison's heading: the set, the measurement and the incidence.
std::string ComparePlotHeading(const TraceSetup& setup, const std::string& measurementFile);

}  // namespace tabscatter::cli
