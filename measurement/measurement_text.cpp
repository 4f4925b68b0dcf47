// The reader's text: lines, fields, numbers, all views into the file's one buffer.
#include <charconv>
#include <climits>
#include <cmath>
#include <system_error>

#include "measurement_parts.h"

namespace tabscatter::tools::measurement_parts {

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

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

std::string_view ColumnName(std::string_view field) {
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"')
        field = Trim(field.substr(1, field.size() - 2));
    return field;
}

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

NameAndUnit SplitUnit(std::string_view columnName) {
    const char close = columnName.empty() ? '\0' : columnName.back();
    const char open = close == ']' ? '[' : close == ')' ? '(' : '\0';
    const std::size_t at = open ? columnName.rfind(open) : std::string_view::npos;
    if (at == std::string_view::npos || at == 0) return {columnName, {}};
    const std::string_view name = Trim(columnName.substr(0, at));
    if (name.empty()) return {columnName, {}};
    return {name, Trim(columnName.substr(at + 1, columnName.size() - at - 2))};
}

namespace {

NumberFault ParsePointNumber(std::string_view field, double& value) {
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

}  // namespace

NumberFault ParseNumber(std::string_view field, bool decimalComma, double& value) {
    const std::size_t comma = field.find(',');
    if (!decimalComma || comma == std::string_view::npos) return ParsePointNumber(field, value);
    // Only one comma and no point is a decimal comma beyond doubt.
    if (field.find(',', comma + 1) != std::string_view::npos ||
        field.find('.') != std::string_view::npos)
        return NumberFault::NoNumber;
    std::string pointed(field);
    pointed[comma] = '.';
    return ParsePointNumber(pointed, value);
}

}  // namespace tabscatter::tools::measurement_parts
