// Prints a digest of many scatter results: the status and every bit of the elements a
// call writes (4, 5, 6, 10 and 12), over incidences all round the tables, edge cases,
// malformed rays and tables that force restarts. A change meant to make the plug-in
// faster must leave the digest as it was: run this on the library before and after.
//
//   tabscatter_result_digest [path of the plug-in library]
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "bench_environment.h"
#include "model/angles.h"
#include "ray_seeds.h"

namespace tabscatter::bench {
namespace {

constexpr double Degree = RadiansPerDegree;
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// FNV-1a over bytes.
struct Digest {
    std::uint64_t value = 0xcbf29ce484222325ull;
    void Add(const void* bytes, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            value ^= static_cast<const unsigned char*>(bytes)[i];
            value *= 0x100000001b3ull;
        }
    }
};

// Tables that the sampling cannot always serve: polar angles past the cap and past the
// last azimuth row, and small-angle coefficients that make the cap formula undefined.
tools::ScatterTable AwkwardTable(int id) {
    tools::ScatterTable table = RealisticTable(id);
    const double maxDegrees = 50.0 + id % 7 * 5.0;  // up to 80 degrees
    for (int i = 0; i < PolarQuantileCount; ++i) table.polarQuantiles[i] = maxDegrees * i / 100.0;
    const double coefficients[] = {-1.0, 0.0, 300.0, 1e-3, 100.0 * (1.0 - std::cos(maxDegrees / 100.0 * Degree))};
    table.smallAngleCoefficient = coefficients[id % 5];
    return table;
}

standin::Ray Incident(double l, double m, double n) {
    standin::Ray ray;
    ray.l = l;
    ray.m = m;
    ray.n = n;
    ray.transmission = 0.9;
    return ray;
}

std::vector<standin::Ray> DigestRays() {
    std::vector<standin::Ray> rays;
    // A grid over the tables, the refusal band and a little beyond, all round.
    for (double theta = 0.0; theta < 30.0; theta += 0.37)
        for (double phi = 0.0; phi < 360.0; phi += 11.0)
            rays.push_back(Incident(std::sin(theta * Degree) * std::cos(phi * Degree),
                                    std::sin(theta * Degree) * std::sin(phi * Degree),
                                    std::cos(theta * Degree)));
    // Band edges, axes, signed zeros, non-unit and undefined directions.
    const double s5 = std::sin(5.0 * Degree), c5 = std::cos(5.0 * Degree);
    const double edge[][3] = {
        {0.1, 0.05, 0.99373}, {0.0, 0.0, 1.0}, {-0.0, -0.0, 1.0}, {s5, 0.0, c5},
        {-s5, 0.0, c5}, {0.0, s5, c5}, {0.0, -s5, c5}, {-0.0, s5, c5}, {s5, -0.0, c5},
        {-0.0, 0.0, 0.999}, {0.0, -0.0, 0.999}, {-0.0, -0.0, 0.999}, {0.0, 1.0, 0.0},
        {1e-9, 1e-9, 1.0}, {0.2, 0.3, 1.0}, {0.0, 0.0, std::nextafter(1.0, 2.0)},
        {0.0, 0.0, -1.0}, {NaN, 0.1, 0.99}, {0.1, NaN, 0.99}, {0.1, 0.1, NaN},
        {Infinity, 0.0, 1.0}, {3.0, 4.0, 0.5}, {-0.2, -0.1, 0.9747}};
    for (const auto& d : edge) rays.push_back(Incident(d[0], d[1], d[2]));

    // The set-up: normals, transmissions. Normals that pass the check but tilt the
    // hemisphere test make restarts; (0, 0, -1) never accepts a realistic table's sample.
    const double normals[][3] = {{0.0, 0.0, -1.0}, {0.8, 0.0, 1.0}, {0.0, -3.0, 0.9999999},
                                 {0.0, 0.0, 0.999}, {0.0, 0.0, NaN}, {0.0, 0.0, 1.5}};
    const double transmissions[] = {-0.5, 1.5, 0.0, 1.0, NaN};
    const standin::Ray base = Incident(0.1, 0.05, 0.99373);
    for (const auto& normal : normals)
        for (const double transmission : transmissions) {
            standin::Ray ray = base;
            ray.nx = normal[0];
            ray.ny = normal[1];
            ray.nz = normal[2];
            ray.transmission = transmission;
            rays.push_back(ray);
        }
    return rays;
}

struct SetDigest {
    Digest digest;
    long calls = 0, accepted = 0;
};

bool DigestTableSet(const std::string& pluginPath, const std::string& tables,
                    const std::vector<standin::Ray>& rays, SetDigest& out, std::string& error) {
    standin::Plugin plugin;
    if (!standin::LoadFreshPlugin(pluginPath, plugin, error)) return false;
    const double oddSeeds[] = {0.0, 1.0, -7.9, 7.9, 4294967301.0, 1e300, -1e300, NaN, Infinity};
    standin::RayData data;
    for (std::size_t r = 0; r < rays.size(); ++r) {
        const int seedCount = rays[r].nz == -1.0 ? 4 : 160;  // a call that never accepts is slow
        for (int k = 0; k < seedCount + 9; ++k) {
            standin::Ray ray = rays[r];
            ray.seed = k < seedCount ? standin::RaySeed(r, k) : oddSeeds[k - seedCount];
            standin::PackRay(ray, tables, data);
            const std::int32_t status = plugin.userScatterDefinition(data.elements.data());
            out.digest.Add(&status, sizeof status);
            for (int element : {RayElement::L, RayElement::M, RayElement::N,
                                RayElement::ScatterFlag, RayElement::Transmission})
                out.digest.Add(&data.elements[element], sizeof(double));
            ++out.calls;
            out.accepted += status == 0;
        }
    }
    standin::UnloadPlugin(plugin);
    return true;
}

}  // namespace
}  // namespace tabscatter::bench

int main(int argc, char** argv) {
    using namespace tabscatter;
    using namespace tabscatter::bench;
    const std::string pluginPath = argc > 1 ? argv[1] : TABSCATTER_PLUGIN_PATH;
    const std::vector<standin::Ray> rays = DigestRays();

    const struct {
        const char* name;
        tools::ScatterTable (*table)(int);
    } sets[] = {{"realistic", RealisticTable}, {"awkward", AwkwardTable}};
    Digest total;
    for (const auto& set : sets) {
        std::string error;
        SetDigest result;
        TableFolder folder = WriteTableFolder(set.table, error);
        if (folder.path.empty() || !DigestTableSet(pluginPath, folder.path, rays, result, error)) {
            std::fprintf(stderr, "tabscatter_result_digest: %s\n", error.c_str());
            RemoveTableFolder(folder);
            return 1;
        }
        RemoveTableFolder(folder);
        std::printf("%-9s tables: %ld calls, %ld accepted, digest %016" PRIx64 "\n", set.name,
                    result.calls, result.accepted, result.digest.value);
        total.Add(&result.digest.value, sizeof result.digest.value);
    }
    std::printf("digest of all: %016" PRIx64 "\n", total.value);
    return 0;
}
