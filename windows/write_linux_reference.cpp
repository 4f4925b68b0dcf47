// Writes what this platform's build of the plug-in answers for a fixed list of rays over the
// comparison table set, for the Windows test program to compare against:
//   tabscatter_linux_reference <plug-in library> <output file>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "ray_seeds.h"
#include "reference_results.h"

namespace fs = std::filesystem;
using namespace tabscatter;

namespace {

// Every polar band, the refusing band from 20 degrees on, azimuths in all four quadrants
// and on the fold edges, and normals tilted within what the plug-in accepts.
std::vector<standin::Ray> ReferenceRays() {
    constexpr double Degree = 3.14159265358979323846 / 180.0;
    const double thetas[] = {0.0, 2.5, 7.0, 13.0, 18.5, 22.0, 24.5};
    const double phis[] = {0.0, 5.0, 37.0, 90.0, 95.0, 160.0, 200.0, 260.0, 300.0, 355.0};
    std::vector<standin::Ray> rays;
    for (double theta : thetas)
        for (double phi : phis) {
            standin::Ray ray;
            ray.l = std::sin(theta * Degree) * std::cos(phi * Degree);
            ray.m = std::sin(theta * Degree) * std::sin(phi * Degree);
            ray.n = std::cos(theta * Degree);
            if (rays.size() % 2 == 1) {
                ray.nx = 1e-4;
                ray.ny = -2e-4;
                ray.nz = std::sqrt(1.0 - ray.nx * ray.nx - ray.ny * ray.ny);
            }
            ray.seed = standin::RaySeed(2417, rays.size());
            ray.transmission = 0.75;
            rays.push_back(ray);
        }
    return rays;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <plug-in library> <output file>\n", argv[0]);
        return 2;
    }
    const fs::path tables =
        fs::temp_directory_path() / ("tabscatter-linux-reference-" + std::to_string(getpid()));
    std::string error;
    // The comparison covers every value the plug-in meets, sound or not.
    tools::WriteSetOptions options;
    options.unsound = tools::UnsoundTables::Write;
    if (!tools::WriteTableSet(tables.string(), crossplatform::ComparisonTable, options, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    standin::Plugin plugin;
    if (!standin::LoadPlugin(argv[1], plugin, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }

    std::ofstream out(argv[2], std::ios::trunc);
    out << "# UserScatterDefinition on Linux over the comparison table set, one ray a line:\n"
           "# l m n nx ny nz seed transmission (in), status, l m n (out); doubles as their bits\n";
    int served = 0;
    for (const standin::Ray& ray : ReferenceRays()) {
        const standin::ScatterResult result = standin::Scatter(plugin, ray, tables.string());
        served += result.status == 0;
        out << crossplatform::FormatReferenceRay({ray, result.status, result.l, result.m, result.n})
            << '\n';
    }
    standin::UnloadPlugin(plugin);
    std::error_code ec;
    fs::remove_all(tables, ec);

    if (!out.flush()) {
        std::fprintf(stderr, "%s: cannot write\n", argv[2]);
        return 1;
    }
    // A table set the plug-in could not read would refuse every ray: no reference at all.
    if (served == 0) {
        std::fprintf(stderr, "%s: the plug-in served none of the rays\n", argv[1]);
        return 1;
    }
    std::printf("%s: %d rays served\n", argv[2], served);
    return 0;
}
