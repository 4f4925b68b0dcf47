// One judgement of a whole trace against its tables: Pearson's chi-square test over cells of
// the scatter angle that the tables give equal shares, with the refused rays as a cell of
// their own (or, expected too rarely for a cell, judged by their Poisson tail). Per-percentile margins, each outside now and then by chance, would flag a sound
// set in nearly every report; this test flags one only as often as it states.
#pragma once

#include <cstdint>
#include <string>

#include "trace_prediction.h"
#include "trace_run.h"

namespace tabscatter::cli {

// A trace is flagged when its p-value lies below this: a sound set in 1 trace of 100.
inline constexpr double FlagBelowPValue = 0.01;

// At most this many cells of the angle, each expecting at least MinExpectedPerCell rays.
inline constexpr int MaxAngleCells = 100;
inline constexpr double MinExpectedPerCell = 10.0;

struct Agreement {
    bool judged = false;
    std::string notJudged;  // why, when not judged
    double chiSquare = 0.0;
    int degreesOfFreedom = 0;
    int angleCells = 0;
    bool refusedCell = false;
    // When the tables expect too few refusals for a cell of their own: the Poisson tail of
    // those traced, or -1 when none were.
    double refusedTail = -1.0;
    double chiSquarePValue = 1.0;
    double pValue = 1.0;  // the trace's, both tests together when the refusals are apart
    // The cell that departs most from the tables, in standard deviations.
    std::string worstCell;
    double worstDeviation = 0.0;

    bool Flagged() const { return judged && pValue < FlagBelowPValue; }
};

Agreement JudgeAgreement(const TracePrediction& prediction, const TraceCounts& counts);

}  // namespace tabscatter::cli
