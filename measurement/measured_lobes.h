// The measured lobes: each incidence's lobe resampled once onto a raster in the frame of its
// plane of incidence, and the lobe at any incidence blended from them at equal offsets from
// the straight-through direction in direction-cosine space.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "lobe_raster.h"
#include "measurement.h"
#include "plane_of_incidence.h"
#include "table_grid.h"

namespace tabscatter::tools {

struct LobeOptions {
    // Samples only in the plane of incidence: take the lobe as symmetric about the
    // straight-through direction in direction-cosine space.
    bool symmetric = false;
    int threads = 1;  // the incidences are resampled side by side
    // The rasters of the lobes the tables draw on share this many nodes (4 bytes each).
    long nodeBudget = 1L << 26;
};

struct MeasuredLobe {
    double polarDegrees;   // of incidence, toward the source
    double foldedDegrees;  // the direction of travel's azimuth, folded into 0..90
    LobeRaster raster;
    std::vector<std::string> warnings;  // what the user should know about how it was made
    // How its samples were read: a profile in the plane of incidence (--symmetric), a grid
    // (with `filled` points that had no reading and `snapped` readings moved onto it) or
    // scattered samples, triangulated.
    enum class ReadAs { Profile, Grid, Triangles } readAs = ReadAs::Grid;
    int filled = 0, snapped = 0;
};

struct AzimuthSet {
    double foldedDegrees;
    std::vector<int> lobes;
};

struct PolarGroup {
    double polarDegrees;
    std::vector<AzimuthSet> azimuths;  // ascending
};

struct MeasuredLobes {
    std::vector<MeasuredLobe> lobes;  // in the measurement's order of incidences
    std::vector<PolarGroup> groups;   // ascending polar angle of incidence
    // What the report says of the lobes as a whole, a line each (how the surface was taken).
    std::vector<std::string> notes;
};

// Null on failure, with `error` naming the file, the line of the incidence's first sample
// and what is wrong (too few samples, samples only in the plane of incidence, ...).
//
// Each lobe the plug-in's incidences draw on (up to the 25-degree edge of the tables) gets
// the raster its samples need; only where those rasters together would not fit in memory
// are the largest coarsened, each with a warning that says by how much. The lobes beyond
// share what memory is left: no table and no ray the plug-in serves uses them.
std::shared_ptr<const MeasuredLobes> BuildMeasuredLobes(const Measurement& measurement,
                                                        const LobeOptions& options,
                                                        std::string& error);

// The lobes that make up the lobe at one incidence, with their weights, and the plane of
// that incidence, folded.
struct LobeBlend {
    PlaneOfIncidence plane;
    std::vector<std::pair<const LobeRaster*, double>> parts;
    enum class Kind { Measured, Interpolated, Extended } kind = Kind::Measured;
    double fromDegrees = 0.0, toDegrees = 0.0;  // the measured polar angles used
};

// The incidence is the direction of travel in the plug-in's frame, as IncidenceOfTable
// gives it (the measurement's phi_i is its azimuth + 180).
LobeBlend BlendFor(const MeasuredLobes& lobes, const Incidence& incidence);

// The blended BSDF at the offset (dl, dm) from the straight-through direction.
double BlendValue(const LobeBlend& blend, double dl, double dm);

// "measured at 10 deg", "interpolated between 10 and 20 deg", "extended from 30 deg".
std::string OriginText(const LobeBlend& blend);

// The BSDF (per steradian) for light travelling along `incident` and leaving along
// `scattered`, both in the plug-in's frame (z along the normal on the scattered side,
// so the straight-through direction is `incident` itself), interpolated as the import does.
double MeasuredBsdf(const MeasuredLobes& lobes, const Direction& incident,
                    const Direction& scattered);

// Where the lobe of an incidence comes from, as OriginText says it.
std::string LobeOrigin(const MeasuredLobes& lobes, const Incidence& incidence);

}  // namespace tabscatter::tools
