// The reader's rows: each data row checked and brought to degrees, the scattered side of
// each kept as a sample and the incidences as runs of consecutive rows that share one.
#include <algorithm>
#include <cmath>

#include "measurement_parts.h"
#include "number_text.h"

namespace tabscatter::tools::measurement_parts {

namespace {

// Degrees in [0, 360), with what lies within SameAngleDegrees below 360 taken as 0.
double NormalisedAzimuth(double degrees) {
    double azimuth = degrees >= 0.0 && degrees < 360.0 ? degrees : std::fmod(degrees, 360.0);
    if (azimuth < 0.0) azimuth += 360.0;
    if (azimuth >= 360.0 - SameAngleDegrees) azimuth = 0.0;
    return azimuth + 0.0;  // no negative zero
}

// Checks one angle against its range and brings it to degrees; `error` gets the fault.
bool ToDegrees(double read, std::string_view text, Role role, bool radians, double& degrees,
               std::string& fault) {
    degrees = radians ? read * DegreesPerRadian : read;
    const bool polar = role == Role::ThetaI || role == Role::ThetaS;
    const double low = polar ? 0.0 : -360.0, high = polar ? 90.0 : 360.0;
    if (degrees < low - RoundingSlackDegrees || degrees > high + RoundingSlackDegrees) {
        fault = radians ? Quoted(text) + " rad is " + Number(degrees) + " deg, outside [" +
                              Number(low) + ", " + Number(high) +
                              "] deg (angles in the ASTM layout are radians)"
                        : Quoted(text) + " deg is outside [" + Number(low) + ", " + Number(high) + "]";
        return false;
    }
    degrees = std::clamp(degrees, low, high);
    if (!polar) degrees = NormalisedAzimuth(degrees);
    return true;
}

}  // namespace

bool ReadRows(TextCursor& cursor, const Layout& layout, const std::string& file,
              Readings& readings, Measurement& measurement, std::string& error) {
    const bool radians = layout.format == MeasurementFormat::Astm;
    const std::size_t columnCount = layout.names.size();
    std::string_view line;
    while (NextContentLine(cursor, line)) {
        const bool commas = layout.format == MeasurementFormat::Csv ||
                            line.find(',') != std::string_view::npos;
        double angle[AngleCount] = {};
        double bsdf = 0.0;
        std::string fault;
        int faultColumn = -1;
        const std::size_t fieldCount = ForEachField(line, commas, [&](std::size_t c, std::string_view field) {
            if (c >= columnCount || layout.roles[c] == Role::Ignored) return true;
            double value = 0.0;
            const NumberFault numberFault = ParseNumber(field, value);
            if (numberFault != NumberFault::None) {
                fault = field.empty() ? "no value"
                        : Quoted(field) + (numberFault == NumberFault::NoNumber ? " is no number"
                                                                                : " is not a finite number");
                faultColumn = static_cast<int>(c);
                return false;
            }
            if (layout.roles[c] == Role::Value) {
                bsdf = value;
                return true;
            }
            const int a = static_cast<int>(layout.roles[c]) - 1;
            if (!ToDegrees(value, field, layout.roles[c], radians, angle[a], fault)) {
                faultColumn = static_cast<int>(c);
                return false;
            }
            return true;
        });
        if (faultColumn >= 0) {
            error = Where(file, cursor.lineNumber, layout.names[faultColumn]) + fault;
            return false;
        }
        if (fieldCount != columnCount) {
            error = Where(file, cursor.lineNumber) + std::to_string(fieldCount) + " field" +
                    (fieldCount == 1 ? "" : "s") + ", but " +
                    (layout.format == MeasurementFormat::Astm ? "the VARS line" : "the header row") +
                    " (line " + std::to_string(layout.headerLine) + ") names " +
                    std::to_string(columnCount) + " columns";
            return false;
        }
        if (bsdf < 0.0) ++measurement.clampedNegative;
        if (readings.runs.empty() || readings.runs.back().thetaI != angle[0] ||
            readings.runs.back().phiI != angle[1])
            readings.runs.push_back({angle[0], angle[1], cursor.lineNumber,
                                     static_cast<std::uint32_t>(readings.samples.size())});
        readings.samples.push_back({angle[2], angle[3], std::max(bsdf, 0.0) + 0.0});
    }
    if (!cursor.rest.empty()) {
        error = Where(file, cursor.lineNumber) + "more lines than can be counted";
        return false;
    }
    return true;
}

}  // namespace tabscatter::tools::measurement_parts
