// Calls per second with 1, 2, 4, ... threads, up to the machine's core count. Each thread
// is a host thread of its own: its own ray data array, its own seeds, a mix of incidences
// over all tables. Perfect scaling gives N times the calls per second of one thread.
#include <benchmark/benchmark.h>

#include <thread>
#include <vector>

#include "bench_environment.h"

namespace tabscatter::bench {
namespace {

int CoreCount() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

void Throughput(benchmark::State& state) {
    const BenchEnvironment& env = Environment();
    const std::vector<standin::Ray> rays = MixedIncidences();
    const std::vector<double> seeds = SeedTable(100 + state.thread_index());
    standin::RayData data;
    standin::PackRay(rays[0], env.tables.path, data);
    double* rayData = data.elements.data();
    const auto scatter = env.plugin.userScatterDefinition;

    std::size_t i = 0;
    for (auto _ : state) {
        PrepareCall(rayData, rays[i % MixedIncidenceCount], seeds[i % SeedCount]);
        benchmark::DoNotOptimize(scatter(rayData));
        ++i;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(Throughput)->ThreadRange(1, CoreCount())->UseRealTime();

}  // namespace
}  // namespace tabscatter::bench
