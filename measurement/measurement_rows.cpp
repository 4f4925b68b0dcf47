// The reader's rows: each data row checked and brought to degrees, the scattered side of
// each kept as a sample and the incidences as runs of consecutive rows that share one.
#include <algorithm>
#include <cmath>
#include <iterator>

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

// Checks one angle against its range and brings it to degrees, noting it in `span`;
// `fault` gets what is wrong. `radiansBecause` is null for a column in degrees.
bool ToDegrees(double read, std::string_view text, Role role, const char* radiansBecause,
               double& degrees, DegreeSpan& span, std::string& fault) {
    degrees = radiansBecause ? read * DegreesPerRadian : read;
    const bool polar = role == Role::ThetaI || role == Role::ThetaS;
    const double low = polar ? 0.0 : -360.0, high = polar ? 90.0 : 360.0;
    if (degrees < low - RoundingSlackDegrees || degrees > high + RoundingSlackDegrees) {
        fault = radiansBecause ? Quoted(text) + " rad is " + Number(degrees) + " deg, outside [" +
                                     Number(low) + ", " + Number(high) + "] deg (" +
                                     radiansBecause + ")"
                               : Quoted(text) + " deg is outside [" + Number(low) + ", " +
                                     Number(high) + "]";
        return false;
    }
    if (polar) {
        span.polarMax = std::max(span.polarMax, degrees);
    } else {
        span.azimuthMin = std::min(span.azimuthMin, degrees);
        span.azimuthMax = std::max(span.azimuthMax, degrees);
    }
    degrees = std::clamp(degrees, low, high);
    if (!polar) degrees = NormalisedAzimuth(degrees);
    return true;
}

}  // namespace

bool ReadRows(TextCursor& cursor, const Layout& layout, const std::string& file,
              Readings& readings, Measurement& measurement, std::string& error) {
    const bool csv = layout.format == MeasurementFormat::Csv;
    const std::size_t columnCount = layout.names.size();
    std::string_view line;
    while (NextContentLine(cursor, line)) {
        const char separator = csv || line.find(',') != std::string_view::npos ? layout.separator
                                                                                 : Blanks;
        double angle[AngleCount] = {};
        double bsdf = 0.0;
        std::string fault;
        int faultColumn = -1;
        const std::size_t fieldCount = ForEachField(line, separator, [&](std::size_t c, std::string_view field) {
            if (c >= columnCount || layout.roles[c] == Role::Ignored) return true;
            double value = 0.0;
            const NumberFault numberFault = ParseNumber(field, layout.decimalComma, value);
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
            if (!ToDegrees(value, field, layout.roles[c], layout.radiansBecause[a], angle[a],
                           readings.degrees, fault)) {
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
                    (csv ? "the header row" : "the VARS line") +
                    " (line " + std::to_string(layout.headerLine) + ") names " +
                    std::to_string(columnCount) + " columns";
            return false;
        }
        if (bsdf < 0.0) ++measurement.negativeReadings;
        if (readings.runs.empty() || readings.runs.back().thetaI != angle[0] ||
            readings.runs.back().phiI != angle[1])
            readings.runs.push_back({angle[0], angle[1], cursor.lineNumber,
                                     static_cast<std::uint32_t>(readings.samples.size())});
        readings.samples.push_back({angle[2], angle[3], bsdf + 0.0});
    }
    if (!cursor.rest.empty()) {
        error = Where(file, cursor.lineNumber) + "more lines than can be counted";
        return false;
    }
    return true;
}

// A CSV's angles are degrees unless it says otherwise, and a file in radians read so
// fails only where an angle exceeds pi/2 or 2 pi as degrees. Radians that stay within
// those bounds are told apart by the azimuths: every polar angle within 0 to pi/2 and
// every azimuth within -2 pi to 2 pi, as degrees, is a scan within 1.6 deg of the normal
// and a wedge of 12.6 deg of azimuth; one whose azimuths also spread over more than pi/2
// is no real goniometer scan (a lobe scanned all round the normal spans 360 deg of
// azimuth, one scanned in the plane of incidence 180), while radians of any lobe over
// more than one azimuth, or of light scattered forward (phi_s = phi_i + pi), do just
// that. Radians of a scan along a single azimuth cannot be told from a narrow scan in
// degrees: they read as degrees. A unit in the header settles it either way.
bool CheckNotRadians(const Layout& layout, const DegreeSpan& span, const std::string& file,
                     std::string& error) {
    constexpr double Pi = 3.14159265358979323846;
    const bool degreesByDefault =
        layout.format == MeasurementFormat::Csv && !layout.angleUnitStated &&
        std::none_of(std::begin(layout.radiansBecause), std::end(layout.radiansBecause),
                     [](const char* because) { return because != nullptr; });
    const bool looksLikeRadians = span.polarMax <= Pi / 2 + RoundingSlackDegrees &&
                                  span.azimuthMin >= -2 * Pi - RoundingSlackDegrees &&
                                  span.azimuthMax <= 2 * Pi + RoundingSlackDegrees &&
                                  span.azimuthMax - span.azimuthMin > Pi / 2;
    if (!degreesByDefault || !looksLikeRadians) return true;
    error = Where(file, layout.headerLine) + "these look like radians: every polar angle lies within 0 to " +
            Number(span.polarMax) + " and the azimuths spread from " + Number(span.azimuthMin) +
            " to " + Number(span.azimuthMax) +
            ", but CSV angles are degrees; give --radians to read them as radians, or name the "
            "unit in the header, as in theta_i [rad] or theta_i [deg]";
    return false;
}

}  // namespace tabscatter::tools::measurement_parts
