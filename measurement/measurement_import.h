// Tables from a measured BSDF: the measured lobes carried to each grid incidence at equal
// offsets from the straight-through direction in direction-cosine space, then tabulated as
// the models are.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "measurement.h"
#include "scatter_table.h"
#include "table_grid.h"

namespace tabscatter::tools {

// The measured lobes, resampled once, ready to be evaluated at any incidence.
struct MeasuredLobes;

struct LobeOptions {
    // Samples only in the plane of incidence: take the lobe as symmetric about the
    // straight-through direction in direction-cosine space.
    bool symmetric = false;
    int threads = 1;  // the incidences are resampled side by side
};

// Null on failure, with `error` naming the file, the line of the incidence's first sample
// and what is wrong (too few samples, samples only in the plane of incidence, ...).
std::shared_ptr<const MeasuredLobes> BuildMeasuredLobes(const Measurement& measurement,
                                                        const LobeOptions& options,
                                                        std::string& error);

// The BSDF (per steradian) for light travelling along `incident` and leaving along
// `scattered`, both in the plug-in's frame (z along the normal on the scattered side,
// so the straight-through direction is `incident` itself), interpolated as the import does.
double MeasuredBsdf(const MeasuredLobes& lobes, const Direction& incident,
                    const Direction& scattered);

// Where the lobe of an incidence comes from: "measured at 10 deg", "interpolated between
// 10 and 20 deg", "extended from 30 deg". The incidence is the direction of travel in the
// plug-in's frame, as IncidenceOfTable gives it (the measurement's phi_i is its azimuth + 180).
std::string LobeOrigin(const MeasuredLobes& lobes, const Incidence& incidence);

struct ImportOptions {
    LobeOptions lobes;
    double coneDegrees = 0.0;  // 0: per table, the smallest cone that holds 99.9 % of the power
    int threads = 1;
    std::function<void(int tablesDone)> progress;  // may be empty
};

// What became of one table.
struct ImportedTable {
    int id;
    std::string origin;       // LobeOrigin of its incidence
    double coneDegrees;
    double droppedShare;      // share of the measured power beyond what the table holds
};

struct ImportResult {
    std::vector<ScatterTable> tables;   // by storage index
    std::vector<ImportedTable> report;  // by storage index
    std::vector<std::string> warnings;
};

bool ImportTables(const Measurement& measurement, const ImportOptions& options,
                  ImportResult& result, std::string& error);

}  // namespace tabscatter::tools
