#include "trace_agreement.h"

#include <boost/math/special_functions/gamma.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace tabscatter::cli {

namespace {

struct Cell {
    double expected = 0.0;
    double observed = 0.0;
    std::size_t firstBin = 0, endBin = 0;  // fine bins [first, end)
};

// Cells of consecutive fine bins, each closed once it holds its equal part of the tables'
// share; a bin holding more than a part (many draws at one angle) makes a wider cell. What is
// left past the last full cell joins it, so that every traced angle falls in a cell.
std::vector<Cell> EqualShareCells(const std::vector<double>& binShare, int cells) {
    const double part = (1.0 - 1e-9) / cells;
    std::vector<Cell> result;
    Cell cell;
    for (std::size_t bin = 0; bin < binShare.size(); ++bin) {
        cell.expected += binShare[bin];
        if (cell.expected >= part) {
            cell.endBin = bin + 1;
            result.push_back(cell);
            cell = Cell{};
            cell.firstBin = bin + 1;
        }
    }
    cell.endBin = binShare.size();
    if (result.empty()) {
        result.push_back(cell);
    } else {
        result.back().expected += cell.expected;
        result.back().endBin = cell.endBin;
    }
    return result;
}

std::string Degrees(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", value);
    return text;
}

}  // namespace

Agreement JudgeAgreement(const TracePrediction& prediction, const TraceCounts& counts) {
    Agreement agreement;
    const double rays = static_cast<double>(counts.accepted + counts.refused);
    const double acceptShare = prediction.acceptedShare;
    const double expectedAccepted = rays * acceptShare;
    const double expectedRefused = rays * (1.0 - acceptShare);

    // Rays where the tables expect none: no chance can explain them.
    if (counts.refused > 0 && !(expectedRefused > 0.0)) {
        agreement.judged = true;
        agreement.pValue = 0.0;
        agreement.worstCell = "refused rays, where the tables expect none";
        return agreement;
    }
    if (counts.accepted > 0 && !(expectedAccepted > 0.0)) {
        agreement.judged = true;
        agreement.pValue = 0.0;
        agreement.worstCell = "accepted rays, where the tables expect none";
        return agreement;
    }
    if (!(expectedAccepted > 0.0)) {
        agreement.notJudged = "no ray is expected to be served";
        return agreement;
    }
    // Refusals the tables expect too rarely for a cell of their own are judged apart, by
    // their Poisson tail, and the angles given the rays accepted.
    agreement.refusedCell = expectedRefused >= MinExpectedPerCell;
    const double angleTotal =
        agreement.refusedCell ? expectedAccepted : static_cast<double>(counts.accepted);
    const int angleCells = static_cast<int>(
        std::min<double>(MaxAngleCells, std::floor(angleTotal / MinExpectedPerCell)));
    if (angleCells < 2) {
        agreement.notJudged = "too few rays to judge (the test wants " +
                              std::to_string(static_cast<int>(2 * MinExpectedPerCell)) +
                              " accepted rays at least)";
        return agreement;
    }

    // The tables' share of each fine bin, binned as the traced angles are.
    std::vector<double> binShare(counts.fineAngles.counts.size(), 0.0);
    const tools::AngleDistribution& angles = prediction.angles;
    for (std::size_t i = 0; i < angles.angles.size(); ++i)
        binShare[FineBinIndex(angles.angles[i])] +=
            angles.cumulative[i] - (i > 0 ? angles.cumulative[i - 1] : 0.0);

    std::vector<Cell> cells = EqualShareCells(binShare, angleCells);
    for (Cell& cell : cells) {
        for (std::size_t bin = cell.firstBin; bin < cell.endBin; ++bin)
            cell.observed += static_cast<double>(counts.fineAngles.counts[bin]);
        cell.expected *= angleTotal;
    }
    agreement.angleCells = static_cast<int>(cells.size());
    if (agreement.refusedCell)
        cells.push_back({expectedRefused, static_cast<double>(counts.refused), 0, 0});

    for (const Cell& cell : cells) {
        const double difference = cell.observed - cell.expected;
        agreement.chiSquare += difference * difference / cell.expected;
        const double deviation = difference / std::sqrt(cell.expected);
        if (std::fabs(deviation) > std::fabs(agreement.worstDeviation)) {
            agreement.worstDeviation = deviation;
            agreement.worstCell =
                cell.endBin == 0
                    ? "refused rays"
                    : "angles " + Degrees(FineBinLowerEdgeDegrees(cell.firstBin)) + " to " +
                          Degrees(FineBinLowerEdgeDegrees(cell.endBin)) + " degrees";
            char figures[96];
            std::snprintf(figures, sizeof figures, ": %.0f rays traced, %.1f expected",
                          cell.observed, cell.expected);
            agreement.worstCell += figures;
        }
    }
    agreement.degreesOfFreedom = static_cast<int>(cells.size()) - 1;
    if (agreement.degreesOfFreedom < 1) {
        agreement.notJudged = "too few cells to judge";
        return agreement;
    }
    agreement.judged = true;
    agreement.chiSquarePValue =
        boost::math::gamma_q(0.5 * agreement.degreesOfFreedom, 0.5 * agreement.chiSquare);
    agreement.pValue = agreement.chiSquarePValue;
    if (!agreement.refusedCell && counts.refused > 0) {
        // Too many refusals for their expectation: P(X >= refused), X Poisson. Two tests
        // judge the trace, so each counts at half the flag's level (Bonferroni).
        agreement.refusedTail =
            boost::math::gamma_p(static_cast<double>(counts.refused), expectedRefused);
        const double anglesP = agreement.chiSquarePValue;
        agreement.pValue = std::min(1.0, 2.0 * std::min(anglesP, agreement.refusedTail));
        if (agreement.refusedTail < anglesP) {
            char figures[96];
            std::snprintf(figures, sizeof figures, "refused rays: %llu traced, %.2f expected",
                          static_cast<unsigned long long>(counts.refused), expectedRefused);
            agreement.worstCell = figures;
            agreement.worstDeviation = (static_cast<double>(counts.refused) - expectedRefused) /
                                       std::sqrt(expectedRefused);
        }
    }
    return agreement;
}

}  // namespace tabscatter::cli
