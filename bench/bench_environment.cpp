#include "bench_environment.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "model/angles.h"
#include "ray_seeds.h"

namespace tabscatter::bench {

namespace fs = std::filesystem;

namespace {

constexpr double Degree = RadiansPerDegree;

BenchEnvironment environment;

standin::Ray IncidentAt(double thetaDegrees, double phiDegrees) {
    standin::Ray ray = standin::IncidentRay(thetaDegrees, phiDegrees);
    ray.transmission = 0.9;
    return ray;
}

}  // namespace

tools::ScatterTable RealisticTable(int id) {
    const int polarBand = id / 100, azimuthBand = id % 100;
    tools::ScatterTable table;
    // A concave quantile curve: most light near the specular direction, a tail to 30..40
    // degrees that widens with the incident polar angle.
    const double maxDegrees = 30.0 + 2.5 * (polarBand - 1);
    const double steepness = 2.0 + 0.2 * azimuthBand;
    for (int i = 0; i < PolarQuantileCount; ++i)
        table.polarQuantiles[i] = maxDegrees * (1.0 - std::exp(-steepness * i / 100.0)) /
                                  (1.0 - std::exp(-steepness));
    // 1 - cos(theta) at the first percentile is the coefficient / 100.
    table.smallAngleCoefficient = 100.0 * (1.0 - std::cos(table.polarQuantiles[1] * Degree));
    // Azimuth j + A sin(j degrees) stays monotonic while A < 57 degrees.
    for (int row = 0; row < AzimuthRowCount; ++row) {
        const double lean = (8.0 + 0.5 * row) * (0.5 + 0.1 * azimuthBand);
        for (int column = 0; column < AzimuthColumnCount; ++column)
            table.azimuth(row, column) =
                static_cast<float>(column + lean * std::sin(column * Degree));
    }
    return table;
}

TableFolder WriteTableFolder(const std::function<tools::ScatterTable(int id)>& tableForId,
                             std::string& error) {
    static int folders = 0;
    const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path folder = fs::temp_directory_path() / ("tabscatter-bench-" + std::to_string(stamp) +
                                                         "-" + std::to_string(folders++));
    TableFolder written{folder.string()};
    // The benchmarks' tables reach past what a sound table holds, on purpose.
    tools::WriteSetOptions options;
    options.unsound = tools::UnsoundTables::Write;
    if (!tools::WriteTableSet(written.path, tableForId, options, error)) {
        RemoveTableFolder(written);
        return {};
    }
    return written;
}

void RemoveTableFolder(TableFolder& folder) {
    std::error_code ec;
    if (!folder.path.empty()) fs::remove_all(folder.path, ec);
    folder.path.clear();
}

const BenchEnvironment& Environment() { return environment; }

bool SetUpEnvironment(std::string& error) {
    environment.pluginPath = TABSCATTER_PLUGIN_PATH;
    environment.tables = WriteTableFolder(RealisticTable, error);
    if (environment.tables.path.empty()) return false;
    if (!standin::LoadPlugin(environment.pluginPath, environment.plugin, error)) return false;
    // The first call that passes loads the tables; the benchmarks time ordinary calls.
    const standin::ScatterResult first =
        standin::Scatter(environment.plugin, WorkedExampleRay(), environment.tables.path);
    if (first.status != 0) {
        error = "the plug-in refused the worked example with the tables in " +
                environment.tables.path;
        return false;
    }
    return true;
}

void TearDownEnvironment() {
    standin::UnloadPlugin(environment.plugin);
    RemoveTableFolder(environment.tables);
}

standin::Ray NormalIncidenceRay() {
    standin::Ray ray;
    ray.transmission = 0.9;
    return ray;
}

standin::Ray WorkedExampleRay() {
    standin::Ray ray;
    ray.l = 0.1;
    ray.m = 0.05;
    ray.n = 0.99373;
    ray.transmission = 0.9;
    return ray;
}

standin::Ray RefusalBandRay() { return IncidentAt(22.5, 30.0); }

standin::Ray RefusedByNormalRay() {
    standin::Ray ray = WorkedExampleRay();
    ray.nx = 0.5;
    ray.nz = std::sqrt(0.75);
    return ray;
}

standin::Ray UpsideDownNormalRay() {
    standin::Ray ray = WorkedExampleRay();
    ray.nz = -1.0;
    return ray;
}

std::vector<standin::Ray> MixedIncidences() {
    // 0 to 24.6 degrees off the axis, azimuths all round: every band, every quadrant.
    std::vector<standin::Ray> rays;
    for (std::size_t k = 0; k < MixedIncidenceCount; ++k)
        rays.push_back(IncidentAt(0.39 * ((k * 23) % 64), 37.0 * k));
    return rays;
}

std::vector<standin::Ray> RandomIncidences() {
    std::vector<standin::Ray> rays;
    for (std::size_t k = 0; k < RandomIncidenceCount; ++k) {
        const double u = standin::RaySeed(11, k) / 4294967296.0;
        const double v = standin::RaySeed(12, k) / 4294967296.0;
        rays.push_back(IncidentAt(24.6 * u, 360.0 * v));
    }
    return rays;
}

std::vector<double> SeedTable(std::uint64_t runSeed) {
    std::vector<double> seeds(SeedCount);
    for (std::size_t i = 0; i < SeedCount; ++i) seeds[i] = standin::RaySeed(runSeed, i);
    return seeds;
}

}  // namespace tabscatter::bench
