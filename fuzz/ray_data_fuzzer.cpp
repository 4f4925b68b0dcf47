// Arbitrary ray data arrays, fed to a plug-in whose sound tables are loaded. The input's
// bytes overwrite a served ray's array from byte 0 on, up to all 300 elements, so any
// direction, normal, seed and Transmission can arrive: NaN, infinities, signed zeros,
// huge seeds, directions off the unit sphere, tilted or upside-down normals.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "model/node_choice_by_cosines.h"
#include "model/random_draws.h"
#include "scatter_checks.h"
#include "scratch_tables.h"
#include "tables/scatter_table_store.h"

using namespace tabscatter;
using namespace tabscatter::fuzz;

namespace {

RayArray servedRay{};

// A ray the sound tables serve, with the data directory in its raw bytes.
RayArray ServedRay(const std::string& directory) {
    RayArray ray{};
    const double l = 0.1, m = 0.05, n = std::sqrt(1.0 - l * l - m * m);
    ray[RayElement::L] = l;
    ray[RayElement::M] = m;
    ray[RayElement::N] = n;
    ray[RayElement::Nz] = 1.0;
    ray[RayElement::Seed] = 1.0;
    ray[RayElement::TransmissionParameter] = 0.9;
    std::memcpy(reinterpret_cast<char*>(ray.data()) + DataDirectoryByteOffset, directory.c_str(),
                directory.size() + 1);
    return ray;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const std::string directory = MakeScratchDirectory("rays");
    if (directory.empty() || directory.size() > MaxDataDirectoryLength ||
        !WriteSoundTableSet(directory)) {
        std::fprintf(stderr, "ray_data_fuzzer: cannot write the sound table set\n");
        std::abort();
    }
    servedRay = ServedRay(directory);
    if (ScatterAndCheck(servedRay).status != 0 || !ScatterTablesLoaded()) {
        std::fprintf(stderr, "ray_data_fuzzer: the sound table set did not load\n");
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    RayArray ray = servedRay;
    std::memcpy(ray.data(), data, std::min(size, sizeof ray));

    // A call's answer follows from its inputs and seed alone.
    const CallOutcome first = ScatterAndCheck(ray);
    const CallOutcome second = ScatterAndCheck(ray);
    if (first.status != second.status ||
        std::memcmp(first.after.data(), second.after.data(), sizeof first.after) != 0) {
        std::fprintf(stderr, "ray_data_fuzzer: the same ray gave two answers\n");
        std::abort();
    }

    // Wherever the cosines decide the table, the angles must decide the same, for any
    // direction and any pair of draws (here the first two results of the ray's seed).
    const std::uint32_t afterOne = AdvanceGenerator(SeedFromValue(ray[RayElement::Seed]));
    constexpr double Max = GeneratorMax;
    const double r1 = std::max(1, GeneratorResult(afterOne)) / Max;
    const double r2 = std::max(1, GeneratorResult(AdvanceGenerator(afterOne))) / Max;
    const double l = ray[RayElement::L], m = ray[RayElement::M], n = ray[RayElement::N];
    const NodeChoice byCosines = ChooseNodeByCosines(l, m, n, r1, r2);
    const NodeChoice byAngles = ChooseNodeFromAngles(l, m, n, r1, r2);
    if (byCosines.decided &&
        (byCosines.tableId != byAngles.tableId || byCosines.signs.sL != byAngles.signs.sL ||
         byCosines.signs.sM != byAngles.signs.sM ||
         (byCosines.tableId != 0 && byCosines.tableIndex != TableIndexForId(byCosines.tableId)))) {
        std::fprintf(stderr, "ray_data_fuzzer: the cosines chose table %d, the angles %d\n",
                     byCosines.tableId, byAngles.tableId);
        std::abort();
    }
    return 0;
}
