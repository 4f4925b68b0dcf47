// A measured BSDF as the importer sees it: the samples of one value column, grouped by
// incidence, with angles in degrees in the measurement's own convention (ASTM E1392):
// (theta_i, phi_i) point from the surface toward the source, (theta_s, phi_s) toward the
// detector, each polar angle from the surface normal on its own side, azimuths in one
// frame. Light that passes straight through has theta_s = theta_i, phi_s = phi_i + 180.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tabscatter::tools {

struct ScatterSample {
    double polarDegrees, azimuthDegrees;  // toward the detector
    double bsdf;                          // per steradian; negative readings already 0
};

// All samples taken at one incidence, in file order (duplicates merged).
struct MeasuredIncidence {
    double polarDegrees, azimuthDegrees;  // toward the source
    int firstLine;                        // file line of its first sample, for messages
    std::vector<ScatterSample> samples;
};

struct Measurement {
    std::string file;                      // as given, for messages
    std::string column;                    // the value column read
    std::vector<std::string> valueColumns; // every value column the file has
    std::vector<MeasuredIncidence> incidences;  // ascending polar, then azimuth
    std::size_t sampleCount = 0;           // samples read, before duplicates were merged
    std::size_t clampedNegative = 0;       // values below zero, counted as 0
    std::size_t duplicates = 0;            // samples that repeated a direction and were averaged in
};

enum class MeasurementFormat { Detect, Astm, Csv };

struct MeasurementReadOptions {
    MeasurementFormat format = MeasurementFormat::Detect;
    std::string column;  // empty: the first value column
};

// Reads a measurement file. On failure returns false and sets `error` to one line naming
// the file, the line and, where it applies, the column:
//   "meas.csv:14: column bsdf: 'abc' is no number"
bool ReadMeasurement(const std::string& path, const MeasurementReadOptions& options,
                     Measurement& measurement, std::string& error);

// The same for text already in memory; `name` stands for the file in messages.
bool ParseMeasurement(std::string_view text, const std::string& name,
                      const MeasurementReadOptions& options, Measurement& measurement,
                      std::string& error);

}  // namespace tabscatter::tools
