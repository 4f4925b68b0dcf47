// The cost of one scatter call, as a host pays it, for the cases that matter, and the
// floor under it: the libm calls that a scatter call cannot do without.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "bench_environment.h"
#include "model/angles.h"
#include "ray_seeds.h"

namespace tabscatter::bench {
namespace {

constexpr double Degree = RadiansPerDegree;

void ScatterCalls(benchmark::State& state, const standin::Ray& ray) {
    const BenchEnvironment& env = Environment();
    const std::vector<double> seeds = SeedTable(1);
    standin::RayData data;
    standin::PackRay(ray, env.tables.path, data);
    double* rayData = data.elements.data();
    const auto scatter = env.plugin.userScatterDefinition;

    std::size_t i = 0;
    std::int64_t accepted = 0;
    for (auto _ : state) {
        PrepareCall(rayData, ray, seeds[i++ % SeedCount]);
        accepted += scatter(rayData) == 0;
    }
    state.counters["accepted"] = static_cast<double>(accepted) / state.iterations();
}

void NormalIncidence(benchmark::State& state) { ScatterCalls(state, NormalIncidenceRay()); }
void WorkedExample(benchmark::State& state) { ScatterCalls(state, WorkedExampleRay()); }
void RefusalBand(benchmark::State& state) { ScatterCalls(state, RefusalBandRay()); }
void RefusedByNormal(benchmark::State& state) { ScatterCalls(state, RefusedByNormalRay()); }
void UpsideDownNormal(benchmark::State& state) { ScatterCalls(state, UpsideDownNormalRay()); }

// One call after another at random incidences, as a whole simulation meets them.
void RandomIncidence(benchmark::State& state) {
    const BenchEnvironment& env = Environment();
    const std::vector<standin::Ray> rays = RandomIncidences();
    const std::vector<double> seeds = SeedTable(2);
    standin::RayData data;
    standin::PackRay(rays[0], env.tables.path, data);
    double* rayData = data.elements.data();
    const auto scatter = env.plugin.userScatterDefinition;

    std::size_t i = 0;
    std::int64_t accepted = 0;
    for (auto _ : state) {
        PrepareCall(rayData, rays[i % RandomIncidenceCount], seeds[i % SeedCount]);
        accepted += scatter(rayData) == 0;
        ++i;
    }
    state.counters["accepted"] = static_cast<double>(accepted) / state.iterations();
}

BENCHMARK(NormalIncidence);
BENCHMARK(WorkedExample);
BENCHMARK(RefusalBand);
BENCHMARK(RefusedByNormal);
BENCHMARK(UpsideDownNormal);
BENCHMARK(RandomIncidence);

// The arguments of the libm calls of one scatter call, drawn as a call would meet them.
struct LibmArguments {
    double incidentN;           // acos: the incident polar angle
    double incidentM, incidentL;  // atan2: the folded incident azimuth
    double azimuth;             // sin and cos: the scattered azimuth, radians
    double polar;               // sin: the scattered polar angle, radians
    double frameSquare;         // sqrt: n*n + l*l of the incident frame
    double capSquare;           // sqrt: 1 - sin^2 of the scattered polar angle
    double smallAngle;          // asin: below the first percentile only
};

std::vector<LibmArguments> DrawLibmArguments() {
    const tools::ScatterTable table = RealisticTable(203);
    std::vector<LibmArguments> arguments(SeedCount);
    for (std::size_t i = 0; i < SeedCount; ++i) {
        // Uniform numbers in [0, 1) from the ray seeds, four per entry.
        double u[4];
        for (int k = 0; k < 4; ++k) u[k] = standin::RaySeed(7 + k, i) / 4294967296.0;
        const double theta = 25.0 * u[0] * Degree, phi = 90.0 * u[1] * Degree;
        const double l = std::sin(theta) * std::cos(phi), m = std::sin(theta) * std::sin(phi);
        const double n = std::cos(theta);
        const double percent = 100.0 * u[3];
        const int lower = static_cast<int>(percent);
        const double polarDegrees =
            lower == 100 ? table.polarQuantiles[100]
                         : table.polarQuantiles[lower] +
                               (percent - lower) *
                                   (table.polarQuantiles[lower + 1] - table.polarQuantiles[lower]);
        const double s = std::sin(polarDegrees * Degree);
        arguments[i] = {n, m, l, 360.0 * u[2] * Degree, polarDegrees * Degree,
                        n * n + l * l, 1.0 - s * s,
                        std::sqrt(percent / 200.0 * table.smallAngleCoefficient)};
    }
    return arguments;
}

// One acos, one atan2, one sin and cos pair, one sin and two square roots per call, and
// an asin on 1 call in 100 (the draws below the first percentile). The arguments change
// every iteration and every result is kept, so nothing can be hoisted or dropped.
void LibmFloor(benchmark::State& state) {
    const std::vector<LibmArguments> arguments = DrawLibmArguments();
    std::size_t i = 0;
    for (auto _ : state) {
        const LibmArguments& a = arguments[i % SeedCount];
        benchmark::DoNotOptimize(std::acos(a.incidentN));
        benchmark::DoNotOptimize(std::atan2(a.incidentM, a.incidentL));
        // Both before either is kept, so that the compiler pairs them into one sincos as
        // it does in the plug-in (a barrier between them would keep them apart).
        const double sinAzimuth = std::sin(a.azimuth), cosAzimuth = std::cos(a.azimuth);
        benchmark::DoNotOptimize(sinAzimuth);
        benchmark::DoNotOptimize(cosAzimuth);
        benchmark::DoNotOptimize(std::sin(a.polar));
        benchmark::DoNotOptimize(std::sqrt(a.frameSquare));
        benchmark::DoNotOptimize(std::sqrt(a.capSquare));
        if (i % 100 == 0) benchmark::DoNotOptimize(std::asin(a.smallAngle));
        ++i;
    }
}
BENCHMARK(LibmFloor);

// The same libm calls, each made only once the results it waits for in a scatter call are
// there: the incident angles decide the table, the table gives the scattered angles, and
// those give the last square root. Adding zero times a result ties one call to the next
// without changing its argument. Iterations stay independent, as calls are. This is the
// latency of the libm calls of one call, where the floor above is their throughput, and
// the yardstick of the single-call targets.
void LibmChain(benchmark::State& state) {
    const std::vector<LibmArguments> arguments = DrawLibmArguments();
    std::size_t i = 0;
    for (auto _ : state) {
        const LibmArguments& a = arguments[i % SeedCount];
        const double frame = std::sqrt(a.frameSquare);
        const double incident = std::acos(a.incidentN) + std::atan2(a.incidentM, a.incidentL);
        const double afterTable = 0.0 * incident;
        double polar = a.polar + afterTable;
        if (i % 100 == 0) polar += 0.0 * std::asin(a.smallAngle + afterTable);
        const double sinPolar = std::sin(polar);
        const double sinAzimuth = std::sin(a.azimuth + afterTable);
        const double cosAzimuth = std::cos(a.azimuth + afterTable);
        const double z = std::sqrt(a.capSquare + 0.0 * (sinPolar + sinAzimuth + cosAzimuth));
        benchmark::DoNotOptimize(z + frame);
        ++i;
    }
}
BENCHMARK(LibmChain);

}  // namespace
}  // namespace tabscatter::bench
