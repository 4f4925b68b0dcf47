// What the measurement reader's files share: its text cursor, the layout of the columns,
// the readings as rows give them and the keys it groups them by. Only the reader includes
// this; everyone else reads measurement.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "measurement.h"

namespace tabscatter::tools::measurement_parts {

constexpr double DegreesPerRadian = 180.0 / 3.14159265358979323846;
// Angles that agree to this are one: one incidence, one scattered direction.
constexpr double SameAngleDegrees = 1e-6;
// Radians written to six or seven digits land this far beyond 90 or 360 degrees; such an
// angle is taken as the bound rather than refused.
constexpr double RoundingSlackDegrees = 1e-4;

enum class Role : unsigned char { Ignored, ThetaI, PhiI, ThetaS, PhiS, Value };
constexpr int AngleCount = 4;
constexpr const char* AngleNames[AngleCount] = {"theta_i", "phi_i", "theta_s", "phi_s"};

// ---- Text (measurement_text.cpp): lines, fields, numbers, all views into the file's one
// buffer.

bool IsSpace(char c);
std::string_view Trim(std::string_view text);
// Names compare without regard to ASCII case, whatever the locale.
char AsciiLower(char c);
bool EqualsIgnoringCase(std::string_view a, std::string_view b);

struct TextCursor {
    std::string_view rest;
    int lineNumber = 0;  // of the line last taken
};

// The next line that is neither blank nor a `#` comment, trimmed. False at the end, or
// when the line count no longer fits the record's line numbers.
bool NextContentLine(TextCursor& cursor, std::string_view& line);

// Calls visit(index, field) for each trimmed field until it returns false; returns the
// number of fields visited. Fields are split at commas, or at runs of blanks.
template <typename Visit>
std::size_t ForEachField(std::string_view line, bool commas, Visit&& visit) {
    std::size_t count = 0;
    if (commas) {
        for (;;) {
            const std::size_t end = line.find(',');
            if (!visit(count++, Trim(line.substr(0, end)))) return count;
            if (end == std::string_view::npos) return count;
            line.remove_prefix(end + 1);
        }
    }
    line = Trim(line);
    while (!line.empty()) {
        std::size_t end = 0;
        while (end < line.size() && !IsSpace(line[end])) ++end;
        if (!visit(count++, line.substr(0, end))) return count;
        line = Trim(line.substr(end));
    }
    return count;
}

// A column name as a header gives it: trimmed, one pair of double quotes taken off.
std::string_view ColumnName(std::string_view field);

// A piece of the file for a message: short, and no control characters.
std::string Printable(std::string_view text);
std::string Quoted(std::string_view text);

enum class NumberFault { None, NoNumber, NotFinite };

// Locale-independent, the whole field or nothing. A leading plus sign is allowed; a value
// too small for a double reads as 0, one too large is not finite.
NumberFault ParseNumber(std::string_view field, double& value);

// ---- The layout (measurement_layout.cpp): which column holds what.

struct Layout {
    MeasurementFormat format;
    int headerLine;                 // the VARS line or the header row
    std::vector<std::string> names; // every column, in file order
    std::vector<Role> roles;        // by column
    int angleColumn[AngleCount];
    int valueColumn;
};

// A VARS line or keyword header means the ASTM layout; a first line naming an angle column
// is a CSV header row.
MeasurementFormat DetectFormat(std::string_view firstLine);

// "file:line: " and, given a column, "column name: ", to start a message with.
std::string Where(const std::string& file, int line, std::string_view column = {});

// Reads the column names of a VARS line (after the keyword) or of a header row and finds
// the four angles and the value column asked for.
bool ReadLayout(std::string_view header, bool commas, const MeasurementReadOptions& options,
                const std::string& file, Layout& layout, Measurement& measurement,
                std::string& error);

// The count a NUM_POINTS line gives, if any.
struct NumPoints {
    long long count = -1;
    int line = 0;
};

// The ASTM header from `line` on: keyword lines up to the VARS line, NUM_POINTS read, the
// others ignored. Leaves `line` at the column names of the VARS line.
bool ReadAstmHeader(TextCursor& cursor, const std::string& file, std::string_view& line,
                    NumPoints& declared, std::string& error);

// ---- The samples as read (measurement_rows.cpp): the scattered side of each, and the
// incidences as runs of consecutive rows that share one, so that a million rows at a few
// incidences take no more memory than the record they end in.

struct IncidenceRun {
    double thetaI, phiI;  // degrees, azimuth in [0, 360)
    int line;             // of its first row
    std::uint32_t first;  // its first reading
};

struct Readings {
    std::vector<ScatterSample> samples;  // degrees, azimuths in [0, 360), negatives as 0
    std::vector<IncidenceRun> runs;
};

// Reads every data row after the header.
bool ReadRows(TextCursor& cursor, const Layout& layout, const std::string& file,
              Readings& readings, Measurement& measurement, std::string& error);

// ---- Grouping (measurement_grouping.cpp): incidences, and repeated directions within one.

// A pair of angles to group readings by, and the reading it belongs to.
struct Keyed {
    double outer, inner;
    std::uint32_t reading;
};

// Sorts by (outer, inner, file order) after making the outer angles, and the inner angles
// under one outer angle, that agree to SameAngleDegrees equal. Afterwards each run of
// equal (outer, inner) is one group, in file order. Files mostly come sorted already.
void SortIntoGroups(std::vector<Keyed>& keys);

// The end of the group that starts at `run`.
const Keyed* GroupEnd(const Keyed* run, const Keyed* last);

// The samples of the incidence made of the runs [first, last), with repeated directions
// averaged into the first of them. At the normal (theta_s = 0) every azimuth is the same direction.
void MergeRepeatedDirections(const Readings& readings, const Keyed* first, const Keyed* last,
                             std::vector<Keyed>& directions, std::vector<Keyed>& kept,
                             MeasuredIncidence& out, std::size_t& duplicates);

}  // namespace tabscatter::tools::measurement_parts
