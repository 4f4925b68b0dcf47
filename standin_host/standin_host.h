// A stand-in for the ray tracer that hosts the plug-in: it loads the library through the
// platform's loader, packs ray data arrays as a host does and calls the entry points.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "host/calling_convention.h"
#include "host/ray_data.h"

namespace tabscatter::standin {

using ScatterEntry = std::int32_t(TABSCATTER_CALL*)(double*);
using ParamNamesEntry = std::int32_t(TABSCATTER_CALL*)(char*);

struct Plugin {
    void* handle = nullptr;
    ScatterEntry userScatterDefinition = nullptr;
    ParamNamesEntry userParamNames = nullptr;
    std::string privateCopy;  // the file to remove on unload, for a fresh copy
};

// Loads the plug-in at `path` and resolves both entry points. Loading the same path twice
// gives the same module, with its tables and state shared.
bool LoadPlugin(const std::string& path, Plugin& plugin, std::string& error);

// Loads a private copy of the plug-in: a module of its own, with no tables loaded yet,
// as in a freshly started host.
bool LoadFreshPlugin(const std::string& path, Plugin& plugin, std::string& error);

void UnloadPlugin(Plugin& plugin);

// The path of the plug-in library built beside a program, found from the program's own path.
std::string PluginBesideExecutable(const char* argv0);

// One ray as a host describes it to the scatter model.
struct Ray {
    double l = 0.0, m = 0.0, n = 1.0;     // incident direction cosines
    double nx = 0.0, ny = 0.0, nz = 1.0;  // surface normal
    double seed = 0.0;
    double transmission = 1.0;  // user parameter 1
};

// A ray polarDegrees off the z axis at azimuthDegrees, normal along z.
Ray IncidentRay(double polarDegrees, double azimuthDegrees, double seed = 0.0);

// An array of the size a loading call needs.
struct RayData {
    std::array<double, MinRayDataElements> elements{};
};

// Packs a ray into a ray data array: direction, normal, seed, Transmission, and the data
// directory as raw bytes from byte 2000. A directory that does not fit its 400 bytes is
// written cut off at 400 bytes, without its NUL, as a careless host would.
void PackRay(const Ray& ray, const std::string& dataDirectory, RayData& data);

// Writes the 400 raw bytes of the data directory area.
void WriteDataDirectoryBytes(RayData& data, const char (&bytes)[DataDirectoryAreaSize]);

struct ScatterResult {
    std::int32_t status;   // what the plug-in returned
    double l, m, n;        // elements 4..6 afterwards
    double scatterFlag;    // element 10
    double transmission;   // element 12
};

ScatterResult Scatter(const Plugin& plugin, RayData& data);

// Packs and scatters one ray.
ScatterResult Scatter(const Plugin& plugin, const Ray& ray, const std::string& dataDirectory);

// The name the plug-in gives user parameter `number` (the byte value, not a digit).
std::string ParamName(const Plugin& plugin, int number);

}  // namespace tabscatter::standin
