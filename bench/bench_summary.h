// The summary after the runs: each figure next to its target, as ratios measured in the
// same run, ready for the README.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace tabscatter::bench {

struct Figure {
    double seconds = 0.0;     // real time per iteration; per call, across all threads
    double cpuSeconds = 0.0;  // CPU time per iteration, summed over the threads
    double accepted = -1.0;  // share of calls that returned 0, where counted
    int repetitions = 0;    // runs seen; the figures are those of the fastest
};

// The console output as usual, and each run's figure kept by name ("WorkedExample",
// "Throughput/threads:4"), the fastest repetition where there are several: on a shared
// machine a slower one carries someone else's load, and taking the fastest of each side
// of a ratio, interleaved, keeps the ratio steady from run to run.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    const std::map<std::string, Figure>& figures() const { return figures_; }
    int repetitions() const { return repetitions_; }

private:
    std::map<std::string, Figure> figures_;
    int repetitions_ = 1;
};

// Prints the table of figures, targets and ratios; returns false when a target was missed.
bool PrintSummary(const SummaryReporter& reporter, std::FILE* out);

}  // namespace tabscatter::bench
