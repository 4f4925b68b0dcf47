// The reader's layout: which of a file's columns holds what, from its VARS line or its
// header row, and the keyword lines of the ASTM layout before the VARS line.
#include <algorithm>
#include <charconv>
#include <iterator>
#include <system_error>
#include <utility>

#include "measurement_parts.h"

namespace tabscatter::tools::measurement_parts {

namespace {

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

}  // namespace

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

std::string Where(const std::string& file, int line, std::string_view column) {
    std::string where = file;
    if (line > 0) where += ":" + std::to_string(line);
    where += ": ";
    if (!column.empty()) where += "column " + Printable(column) + ": ";
    return where;
}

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

}  // namespace tabscatter::tools::measurement_parts
