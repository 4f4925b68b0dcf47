#include "measurement.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <tuple>
#include <utility>

namespace tabscatter::tools {

namespace {

constexpr double DegreesPerRadian = 180.0 / 3.14159265358979323846;
// Angles that agree to this are one: one incidence, one scattered direction.
constexpr double SameAngleDegrees = 1e-6;
// Radians written to six or seven digits land this far beyond 90 or 360 degrees; such an
// angle is taken as the bound rather than refused.
constexpr double RoundingSlackDegrees = 1e-4;

enum class Role : unsigned char { Ignored, ThetaI, PhiI, ThetaS, PhiS, Value };
constexpr int AngleCount = 4;
constexpr const char* AngleNames[AngleCount] = {"theta_i", "phi_i", "theta_s", "phi_s"};

// ---- Text: lines, fields, numbers, all views into the file's one buffer.

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Names compare without regard to ASCII case, whatever the locale.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

struct TextCursor {
    std::string_view rest;
    int lineNumber = 0;  // of the line last taken
};

// The next line that is neither blank nor a `#` comment, trimmed. False at the end, or
// when the line count no longer fits the record's line numbers.
bool NextContentLine(TextCursor& cursor, std::string_view& line) {
    while (!cursor.rest.empty() && cursor.lineNumber < INT_MAX) {
        const std::size_t end = cursor.rest.find('\n');
        line = Trim(cursor.rest.substr(0, end));
        cursor.rest.remove_prefix(end == std::string_view::npos ? cursor.rest.size() : end + 1);
        ++cursor.lineNumber;
        if (!line.empty() && line.front() != '#') return true;
    }
    return false;
}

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
std::string_view ColumnName(std::string_view field) {
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        field = Trim(field.substr(1, field.size() - 2));
    return field;
}

// A piece of the file for a message: short, and no control characters.
std::string Printable(std::string_view text) {
    constexpr std::size_t Longest = 40;
    std::string printable;
    for (std::size_t i = 0; i < text.size() && i < Longest; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        printable += c < 0x20 || c == 0x7f ? '?' : text[i];
    }
    if (text.size() > Longest) printable += "...";
    return printable;
}

std::string Quoted(std::string_view text) { return "'" + Printable(text) + "'"; }

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

enum class NumberFault { None, NoNumber, NotFinite };

// Locale-independent, the whole field or nothing. A leading plus sign is allowed; a value
// too small for a double reads as 0, one too large is not finite.
NumberFault ParseNumber(std::string_view field, double& value) {
    const char* begin = field.data();
    const char* const end = begin + field.size();
    if (begin != end && *begin == '+') ++begin;
    if (begin == end || *begin == '+' || (*begin == '-' && field.front() == '+'))
        return NumberFault::NoNumber;
    const auto [stop, status] = std::from_chars(begin, end, value);
    if (stop != end || status == std::errc::invalid_argument) return NumberFault::NoNumber;
    if (status == std::errc::result_out_of_range) {
        const std::size_t exponent = field.find_first_of("eE");
        const bool tiny = exponent != std::string_view::npos && exponent + 1 < field.size() &&
                          field[exponent + 1] == '-';
        if (!tiny) return NumberFault::NotFinite;
        value = 0.0;
    }
    return std::isfinite(value) ? NumberFault::None : NumberFault::NotFinite;
}

// ---- The layout: which column holds what.

struct Layout {
    MeasurementFormat format;
    int headerLine;                 // the VARS line or the header row
    std::vector<std::string> names; // every column, in file order
    std::vector<Role> roles;        // by column
    int angleColumn[AngleCount];
    int valueColumn;
};

Role AngleRole(std::string_view name) {
    for (int a = 0; a < AngleCount; ++a)
        if (EqualsIgnoringCase(name, AngleNames[a])) return static_cast<Role>(a + 1);
    return Role::Ignored;
}

// The first word of a line: up to a blank or one of `,:=`.
std::string_view FirstWord(std::string_view line) {
    std::size_t end = 0;
    while (end < line.size() && !IsSpace(line[end]) && line[end] != ',' && line[end] != ':' &&
           line[end] != '=')
        ++end;
    return line.substr(0, end);
}

bool IsVarsLine(std::string_view line) { return EqualsIgnoringCase(FirstWord(line), "VARS"); }

// What follows a keyword: the separators `:`, `=`, `,` and blanks skipped.
std::string_view KeywordValue(std::string_view line) {
    line.remove_prefix(FirstWord(line).size());
    while (!line.empty() && (IsSpace(line.front()) || line.front() == ':' || line.front() == '=' ||
                             line.front() == ','))
        line.remove_prefix(1);
    return line;
}

// `NAME value`, or a NAME alone: a word of letters, digits and underscores, starting with
// a letter.
bool IsKeywordLine(std::string_view line) {
    const std::string_view word = FirstWord(line);
    const auto letter = [](char c) { return AsciiLower(c) >= 'a' && AsciiLower(c) <= 'z'; };
    if (word.empty() || !letter(word.front())) return false;
    for (char c : word)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '_') return false;
    return word.size() == line.size() || line[word.size()] != ',';
}

bool LooksLikeDataRow(std::string_view line) {
    const char c = line.front();
    return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
}

// A VARS line or keyword header means the ASTM layout; a first line naming an angle column
// is a CSV header row.
MeasurementFormat DetectFormat(std::string_view firstLine) {
    if (IsVarsLine(firstLine)) return MeasurementFormat::Astm;
    bool namesAngle = false;
    ForEachField(firstLine, true, [&](std::size_t, std::string_view field) {
        namesAngle = AngleRole(ColumnName(field)) != Role::Ignored;
        return !namesAngle;
    });
    if (namesAngle) return MeasurementFormat::Csv;
    return IsKeywordLine(firstLine) ? MeasurementFormat::Astm : MeasurementFormat::Csv;
}

std::string Where(const std::string& file, int line, std::string_view column = {}) {
    std::string where = file;
    if (line > 0) where += ":" + std::to_string(line);
    where += ": ";
    if (!column.empty()) where += "column " + Printable(column) + ": ";
    return where;
}

std::string ListOf(const std::vector<std::string>& names) {
    constexpr std::size_t Longest = 12;
    std::string list;
    for (std::size_t i = 0; i < names.size() && i < Longest; ++i)
        list += (i == 0 ? "" : ", ") + Printable(names[i]);
    if (names.size() > Longest) list += ", ... (" + std::to_string(names.size()) + " in all)";
    return list;
}

// The column named a second time (ignoring case) that comes first in the file, if any.
int FirstRepeatedName(const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, int>> sorted;
    for (std::size_t c = 0; c < names.size(); ++c) {
        std::string lower = names[c];
        for (char& ch : lower) ch = AsciiLower(ch);
        sorted.emplace_back(std::move(lower), static_cast<int>(c));
    }
    std::sort(sorted.begin(), sorted.end());
    int repeated = -1;
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i].first == sorted[i - 1].first && (repeated < 0 || sorted[i].second < repeated))
            repeated = sorted[i].second;
    return repeated;
}

// Reads the column names of a VARS line (after the keyword) or of a header row and finds
// the four angles and the value column asked for.
bool ReadLayout(std::string_view header, bool commas, const MeasurementReadOptions& options,
                const std::string& file, Layout& layout, Measurement& measurement,
                std::string& error) {
    const std::string where = Where(file, layout.headerLine);
    const char* headerKind = layout.format == MeasurementFormat::Astm ? "the VARS line" : "the header row";
    bool unnamed = false;
    ForEachField(header, commas, [&](std::size_t, std::string_view field) {
        const std::string_view name = ColumnName(field);
        unnamed = name.empty();
        layout.names.emplace_back(name);
        return !unnamed;
    });
    if (unnamed) {
        error = where + "column " + std::to_string(layout.names.size()) + " of " + headerKind +
                " has no name";
        return false;
    }
    std::fill(std::begin(layout.angleColumn), std::end(layout.angleColumn), -1);
    layout.roles.assign(layout.names.size(), Role::Value);
    for (std::size_t c = 0; c < layout.names.size(); ++c) {
        const Role role = AngleRole(layout.names[c]);
        if (role == Role::Ignored) continue;
        layout.roles[c] = role;
        layout.angleColumn[static_cast<int>(role) - 1] = static_cast<int>(c);
    }
    const bool namesNoAngle = std::all_of(std::begin(layout.angleColumn), std::end(layout.angleColumn),
                                          [](int c) { return c < 0; });
    if (layout.format == MeasurementFormat::Csv && namesNoAngle) {
        error = where + "no header row naming theta_i, phi_i, theta_s and phi_s (this line reads " +
                Quoted(header) + ")";
        return false;
    }
    if (const int repeated = FirstRepeatedName(layout.names); repeated >= 0) {
        error = where + "column " + Printable(layout.names[repeated]) + ": named twice in " + headerKind;
        return false;
    }
    for (std::size_t c = 0; c < layout.names.size(); ++c)
        if (layout.roles[c] == Role::Value) measurement.valueColumns.push_back(layout.names[c]);
    for (int a = 0; a < AngleCount; ++a)
        if (layout.angleColumn[a] < 0) {
            error = where + "column " + AngleNames[a] + ": missing from " + headerKind +
                    " (it names " + ListOf(layout.names) + ")";
            return false;
        }
    if (measurement.valueColumns.empty()) {
        error = where + "no value column beside theta_i, phi_i, theta_s and phi_s in " + headerKind;
        return false;
    }

    // The value column asked for, or the first; the others are not read.
    std::string wanted = options.column.empty() ? measurement.valueColumns.front() : options.column;
    layout.valueColumn = -1;
    for (std::size_t c = 0; c < layout.names.size(); ++c)
        if (layout.roles[c] == Role::Value && EqualsIgnoringCase(layout.names[c], wanted))
            layout.valueColumn = static_cast<int>(c);
    if (layout.valueColumn < 0) {
        error = where + "column " + Printable(wanted) + ": no such value column (the file has " +
                ListOf(measurement.valueColumns) + ")";
        return false;
    }
    for (std::size_t c = 0; c < layout.names.size(); ++c)
        if (static_cast<int>(c) != layout.valueColumn && layout.roles[c] == Role::Value)
            layout.roles[c] = Role::Ignored;
    measurement.column = layout.names[layout.valueColumn];
    return true;
}

// The count a NUM_POINTS line gives, if any.
struct NumPoints {
    long long count = -1;
    int line = 0;
};

// The ASTM header from `line` on: keyword lines up to the VARS line, NUM_POINTS read, the
// others ignored. Leaves `line` at the column names of the VARS line.
bool ReadAstmHeader(TextCursor& cursor, const std::string& file, std::string_view& line,
                    NumPoints& declared, std::string& error) {
    while (!IsVarsLine(line)) {
        if (LooksLikeDataRow(line)) {
            error = Where(file, cursor.lineNumber) + "a data row before the VARS line that names the columns";
            return false;
        }
        if (EqualsIgnoringCase(FirstWord(line), "NUM_POINTS")) {
            const std::string_view value = Trim(KeywordValue(line));
            const char* const end = value.data() + value.size();
            const auto [stop, status] = std::from_chars(value.data(), end, declared.count);
            if (value.empty() || stop != end || status != std::errc() || declared.count < 0) {
                error = Where(file, cursor.lineNumber) + "NUM_POINTS " + Quoted(value) +
                        " is no count of samples";
                return false;
            }
            declared.line = cursor.lineNumber;
        }
        if (!NextContentLine(cursor, line)) {
            error = Where(file, cursor.lineNumber) +
                    "the file ends without a VARS line that names the columns";
            return false;
        }
    }
    line = KeywordValue(line);
    return true;
}

// ---- The samples as read: the scattered side of each, and the incidences as runs of
// consecutive rows that share one, so that a million rows at a few incidences take no
// more memory than the record they end in.

struct IncidenceRun {
    double thetaI, phiI;  // degrees, azimuth in [0, 360)
    int line;             // of its first row
    std::uint32_t first;  // its first reading
};

struct Readings {
    std::vector<ScatterSample> samples;  // degrees, azimuths in [0, 360), negatives as 0
    std::vector<IncidenceRun> runs;
};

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

// Reads every data row after the header.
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

// ---- Grouping: incidences, and repeated directions within one.

// A pair of angles to group readings by, and the reading it belongs to.
struct Keyed {
    double outer, inner;
    std::uint32_t reading;
};

template <typename Less>
void SortUnlessSorted(Keyed* first, Keyed* last, Less less) {
    if (!std::is_sorted(first, last, less)) std::sort(first, last, less);
}

// Keys sorted by `key`: each run that starts at some value and stays within
// SameAngleDegrees of it takes that value.
void SnapRuns(Keyed* first, Keyed* last, double Keyed::*key) {
    double start = first != last ? first->*key : 0.0;
    for (Keyed* k = first; k != last; ++k) {
        if (k->*key - start > SameAngleDegrees) start = k->*key;
        k->*key = start;
    }
}

// Sorts by (outer, inner, file order) after making the outer angles, and the inner angles
// under one outer angle, that agree to SameAngleDegrees equal. Afterwards each run of
// equal (outer, inner) is one group, in file order. Files mostly come sorted already.
void SortIntoGroups(std::vector<Keyed>& keys) {
    Keyed* const first = keys.data();
    Keyed* const last = first + keys.size();
    SortUnlessSorted(first, last, [](const Keyed& a, const Keyed& b) { return a.outer < b.outer; });
    SnapRuns(first, last, &Keyed::outer);
    SortUnlessSorted(first, last, [](const Keyed& a, const Keyed& b) {
        return std::tie(a.outer, a.inner) < std::tie(b.outer, b.inner);
    });
    const auto sameOuter = [](const Keyed& a, const Keyed& b) { return a.outer == b.outer; };
    const auto sameGroup = [](const Keyed& a, const Keyed& b) {
        return a.outer == b.outer && a.inner == b.inner;
    };
    for (Keyed* run = first; run != last;) {
        Keyed* runEnd = std::find_if_not(run, last, [&](const Keyed& k) { return sameOuter(k, *run); });
        SnapRuns(run, runEnd, &Keyed::inner);
        run = runEnd;
    }
    for (Keyed* run = first; run != last;) {
        Keyed* runEnd = std::find_if_not(run, last, [&](const Keyed& k) { return sameGroup(k, *run); });
        SortUnlessSorted(run, runEnd, [](const Keyed& a, const Keyed& b) { return a.reading < b.reading; });
        run = runEnd;
    }
}

// The end of the group that starts at `run`.
const Keyed* GroupEnd(const Keyed* run, const Keyed* last) {
    return std::find_if(run, last, [&](const Keyed& k) {
        return k.outer != run->outer || k.inner != run->inner;
    });
}

// The samples of the incidence made of the runs [first, last), with repeated directions
// averaged into the first of them. At the normal (theta_s = 0) every azimuth is the same direction.
void MergeRepeatedDirections(const Readings& readings, const Keyed* first, const Keyed* last,
                             std::vector<Keyed>& directions, std::vector<Keyed>& kept,
                             MeasuredIncidence& out, std::size_t& duplicates) {
    directions.clear();
    for (const Keyed* run = first; run != last; ++run) {
        const std::size_t next = run->reading + 1;
        const std::size_t end = next < readings.runs.size() ? readings.runs[next].first
                                                            : readings.samples.size();
        for (std::size_t i = readings.runs[run->reading].first; i < end; ++i) {
            const ScatterSample& s = readings.samples[i];
            directions.push_back({s.polarDegrees,
                                  s.polarDegrees <= SameAngleDegrees ? 0.0 : s.azimuthDegrees,
                                  static_cast<std::uint32_t>(i)});
        }
    }
    SortIntoGroups(directions);
    // The first reading of each direction, holding the mean of the direction's readings.
    kept.clear();
    const Keyed* const end = directions.data() + directions.size();
    for (const Keyed* run = directions.data(); run != end;) {
        const Keyed* runEnd = GroupEnd(run, end);
        double sum = 0.0;
        for (const Keyed* k = run; k != runEnd; ++k) sum += readings.samples[k->reading].bsdf;
        const auto count = static_cast<std::size_t>(runEnd - run);
        kept.push_back({sum / static_cast<double>(count), 0.0, run->reading});
        duplicates += count - 1;
        run = runEnd;
    }
    SortUnlessSorted(kept.data(), kept.data() + kept.size(),
                     [](const Keyed& a, const Keyed& b) { return a.reading < b.reading; });
    out.samples.reserve(kept.size());
    for (const Keyed& k : kept) {
        const ScatterSample& s = readings.samples[k.reading];
        out.samples.push_back({s.polarDegrees, s.azimuthDegrees, k.outer});
    }
}

}  // namespace

bool ParseMeasurement(std::string_view text, const std::string& name,
                      const MeasurementReadOptions& options, Measurement& measurement,
                      std::string& error) {
    measurement = Measurement{};
    measurement.file = name;
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // a UTF-8 byte order mark

    TextCursor cursor{text};
    std::string_view line;
    if (!NextContentLine(cursor, line)) {
        error = Where(name, 0) + "the file is empty: no line but blank lines and # comments";
        return false;
    }
    Layout layout{};
    layout.format = options.format == MeasurementFormat::Detect ? DetectFormat(line) : options.format;

    NumPoints declared;
    if (layout.format == MeasurementFormat::Astm && !ReadAstmHeader(cursor, name, line, declared, error))
        return false;
    layout.headerLine = cursor.lineNumber;
    const bool headerCommas = layout.format == MeasurementFormat::Csv ||
                              line.find(',') != std::string_view::npos;
    if (!ReadLayout(line, headerCommas, options, name, layout, measurement, error)) return false;

    Readings readings;
    // Room for as many rows as the rest can hold with a number and a separator per column:
    // as a rule one allocation, of which only what the rows fill is ever touched.
    readings.samples.reserve((cursor.rest.size() + 1) / (2 * layout.names.size()) + 1);
    if (!ReadRows(cursor, layout, name, readings, measurement, error)) return false;
    const std::size_t count = readings.samples.size();
    measurement.sampleCount = count;
    if (count == 0) {
        error = Where(name, layout.headerLine) + "no samples after " +
                (layout.format == MeasurementFormat::Astm ? "the VARS line" : "the header row");
        return false;
    }
    if (declared.count >= 0 && static_cast<unsigned long long>(declared.count) != count) {
        error = Where(name, declared.line) + "NUM_POINTS says " + std::to_string(declared.count) +
                " samples, the file holds " + std::to_string(count);
        return false;
    }

    // Incidences in ascending polar, then azimuth order, each made of runs in file order.
    std::vector<Keyed> incidences(readings.runs.size());
    for (std::size_t r = 0; r < readings.runs.size(); ++r)
        incidences[r] = {readings.runs[r].thetaI, readings.runs[r].phiI, static_cast<std::uint32_t>(r)};
    SortIntoGroups(incidences);
    std::vector<Keyed> directions, kept;
    const Keyed* const end = incidences.data() + incidences.size();
    for (const Keyed* run = incidences.data(); run != end;) {
        const Keyed* runEnd = GroupEnd(run, end);
        MeasuredIncidence& out = measurement.incidences.emplace_back();
        out.polarDegrees = run->outer;
        out.azimuthDegrees = run->inner;
        out.firstLine = readings.runs[run->reading].line;
        MergeRepeatedDirections(readings, run, runEnd, directions, kept, out, measurement.duplicates);
        run = runEnd;
    }
    return true;
}

bool ReadMeasurement(const std::string& path, const MeasurementReadOptions& options,
                     Measurement& measurement, std::string& error) {
    measurement = Measurement{};
    measurement.file = path;
    // Only a regular file: opening a named pipe would wait for a writer that may never come.
    namespace fs = std::filesystem;
    std::error_code fileError;
    const fs::file_type type = fs::status(path, fileError).type();
    if (type == fs::file_type::directory) {
        error = path + ": cannot read: it is a folder, not a file";
        return false;
    }
    if (type != fs::file_type::regular && type != fs::file_type::not_found &&
        type != fs::file_type::none) {
        error = path + ": cannot read: not a regular file";
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        error = path + ": cannot open: " + std::strerror(errno);
        return false;
    }
    // The whole file at once, into memory nothing has touched yet (no zero fill): the parser
    // works on views into this one buffer. A file that grows meanwhile is read to its end.
    const std::uintmax_t size = fs::file_size(path, fileError);
    std::size_t capacity = !fileError && size < std::numeric_limits<std::size_t>::max() / 4
                               ? static_cast<std::size_t>(size) + 1
                               : std::size_t(1) << 16;
    std::unique_ptr<char[]> buffer(new char[capacity]);
    std::size_t used = 0;
    for (std::size_t got; (got = std::fread(buffer.get() + used, 1, capacity - used, file)) > 0;) {
        used += got;
        if (used < capacity) continue;
        std::unique_ptr<char[]> larger(new char[2 * capacity]);
        std::memcpy(larger.get(), buffer.get(), used);
        buffer = std::move(larger);
        capacity *= 2;
    }
    const bool failed = std::ferror(file) != 0;
    const int cause = errno;
    std::fclose(file);
    if (failed) {
        error = path + ": cannot read: " + std::strerror(cause);
        return false;
    }
    return ParseMeasurement(std::string_view(buffer.get(), used), path, options, measurement, error);
}

}  // namespace tabscatter::tools
