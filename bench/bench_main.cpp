// Runs every benchmark against one plug-in and one table set, then prints the summary of
// ratios. Unless told otherwise, repeats each benchmark and interleaves the repetitions
// at random, so that a burst of load from elsewhere on the machine spreads over all
// figures instead of spoiling one, and reports the fastest repetition of each.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_environment.h"
#include "bench_summary.h"

namespace {

bool HasFlag(int argc, char** argv, const char* flag) {
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0) return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    char repetitions[] = "--benchmark_repetitions=9";
    char interleaving[] = "--benchmark_enable_random_interleaving=true";
    if (!HasFlag(argc, argv, "--benchmark_repetitions")) {
        args.insert(args.begin() + 1, {repetitions, interleaving});
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;

    std::string error;
    if (!tabscatter::bench::SetUpEnvironment(error)) {
        std::fprintf(stderr, "tabscatter_bench: %s\n", error.c_str());
        tabscatter::bench::TearDownEnvironment();
        return 1;
    }
    tabscatter::bench::SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    tabscatter::bench::PrintSummary(reporter, stdout);
    benchmark::Shutdown();
    tabscatter::bench::TearDownEnvironment();
    return 0;
}
