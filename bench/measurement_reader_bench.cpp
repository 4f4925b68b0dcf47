// Reading a measurement of a million samples, as a lab's file gives them: the ASTM layout
// with seven-digit radians and BSDF values, about 50 MB of text, parsed from memory and
// read from a file. Each sample is its own direction, so every one passes the grouping.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "measurement.h"

namespace tabscatter::bench {
namespace {

constexpr int Incidences = 4, PolarSteps = 250, AzimuthSteps = 1000;
constexpr double Pi = 3.14159265358979323846;

const std::string& MillionSamples() {
    static const std::string text = [] {
        std::string out = "SAMPLE_NAME benchmark\nNUM_POINTS " +
                          std::to_string(Incidences * PolarSteps * AzimuthSteps) +
                          "\nVARS theta_i,phi_i,theta_s,phi_s,BSDF\n";
        char row[128];
        for (int i = 0; i < Incidences; ++i)
            for (int p = 0; p < PolarSteps; ++p)
                for (int a = 0; a < AzimuthSteps; ++a) {
                    const double thetaS = (p + 0.5) * (Pi / 2) / PolarSteps;
                    const double phiS = a * 2 * Pi / AzimuthSteps;
                    const double bsdf = 3.0 * std::exp(-thetaS * 20.0) - 1e-3;
                    std::snprintf(row, sizeof row, "%.7f,0,%.7f,%.7f,%.6e\n", i * 10 * Pi / 180,
                                  thetaS, phiS, bsdf);
                    out += row;
                }
        return out;
    }();
    return text;
}

void ParseMillionSamples(benchmark::State& state) {
    const std::string& text = MillionSamples();
    for (auto _ : state) {
        tools::Measurement measurement;
        std::string error;
        if (!tools::ParseMeasurement(text, "million.astm", {}, measurement, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(measurement.incidences.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
    state.counters["samples"] = Incidences * PolarSteps * AzimuthSteps;
}
BENCHMARK(ParseMillionSamples)->Unit(benchmark::kMillisecond);

void ReadMillionSampleFile(benchmark::State& state) {
    const std::string path =
        (std::filesystem::temp_directory_path() / "tabscatter-bench-million.astm").string();
    std::ofstream(path, std::ios::binary) << MillionSamples();
    for (auto _ : state) {
        tools::Measurement measurement;
        std::string error;
        if (!tools::ReadMeasurement(path, {}, measurement, error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        benchmark::DoNotOptimize(measurement.incidences.data());
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(MillionSamples().size()));
}
BENCHMARK(ReadMillionSampleFile)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tabscatter::bench
