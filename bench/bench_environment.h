// What the benchmarks share: a table set shaped like measured ones, written once into a
// temporary folder, the built plug-in loaded through the stand-in host with its tables
// already loaded, the incident directions of the cases and tables of seeds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/ray_data.h"
#include "scatter_table.h"
#include "standin_host.h"

namespace tabscatter::bench {

// Smooth polar quantiles rising to 30..40 degrees and smooth, monotonic azimuth rows that
// lean a little more with every row; each table a little different from its neighbours.
tools::ScatterTable RealisticTable(int id);

// A folder of its own below the system's temporary folder holding 35 tables, each made
// by `tableForId`; empty `path` when it could not be written.
struct TableFolder {
    std::string path;
};
TableFolder WriteTableFolder(const std::function<tools::ScatterTable(int id)>& tableForId,
                             std::string& error);
void RemoveTableFolder(TableFolder& folder);

struct BenchEnvironment {
    std::string pluginPath;  // the library as built
    TableFolder tables;
    standin::Plugin plugin;  // loaded once, its tables already loaded
};

// The environment every benchmark runs against, set up once before the runs.
const BenchEnvironment& Environment();
bool SetUpEnvironment(std::string& error);
void TearDownEnvironment();

// The cases. A host reuses its ray data array: after packing a ray once, a call needs
// only its direction (which the plug-in overwrites) and its seed rewritten.
standin::Ray NormalIncidenceRay();
standin::Ray WorkedExampleRay();        // incident (0.1, 0.05, 0.99373)
standin::Ray RefusalBandRay();          // 22.5 degrees off the axis: refused about half the time
standin::Ray RefusedByNormalRay();      // normal tilted 30 degrees off the z axis
standin::Ray UpsideDownNormalRay();     // normal (0, 0, -1): no direction can pass

// Incidences over all bands and quadrants, the refusal band included, for the runs that
// stand for a whole simulation.
inline constexpr std::size_t MixedIncidenceCount = 64;
std::vector<standin::Ray> MixedIncidences();

// Incidences drawn at random over the same cone as MixedIncidences, too many for a branch
// predictor to learn their order: rays that meet a curved surface or come from a wide source.
inline constexpr std::size_t RandomIncidenceCount = 1 << 16;
std::vector<standin::Ray> RandomIncidences();

// Seeds of rays 0..SeedCount-1 of a run (standin::RaySeed), computed before the timing.
inline constexpr std::size_t SeedCount = 4096;
std::vector<double> SeedTable(std::uint64_t runSeed);

// Rewrites what a call changes or needs anew: the incident direction and the seed.
inline void PrepareCall(double* rayData, const standin::Ray& ray, double seed) {
    rayData[RayElement::L] = ray.l;
    rayData[RayElement::M] = ray.m;
    rayData[RayElement::N] = ray.n;
    rayData[RayElement::Seed] = seed;
}

}  // namespace tabscatter::bench
