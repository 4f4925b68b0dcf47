// The measurement reader's entry points: a file read whole into memory, then its header,
// its rows and its grouping in that order.
#include "measurement.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include "measurement_parts.h"

namespace tabscatter::tools {

using namespace measurement_parts;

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
    layout.format = options.format == MeasurementFormat::Detect ? DetectFormat(line, cursor)
                                                                 : options.format;
    const bool csv = layout.format == MeasurementFormat::Csv;

    AstmKeywords keywords;
    if (csv ? !FindCsvHeader(cursor, name, line, layout.separator, error)
            : !ReadAstmHeader(cursor, name, line, keywords, error))
        return false;
    if (!csv) layout.separator = line.find(',') != std::string_view::npos ? ',' : Blanks;
    // With semicolons or tabs between fields, a comma within one is a decimal comma.
    layout.decimalComma = csv && layout.separator != ',';
    layout.headerLine = cursor.lineNumber;
    if (!ReadLayout(line, keywords, options, name, layout, measurement, error)) return false;

    Readings readings;
    // Room for as many rows as the rest can hold with a number and a separator per column:
    // as a rule one allocation, of which only what the rows fill is ever touched.
    readings.samples.reserve((cursor.rest.size() + 1) / (2 * layout.names.size()) + 1);
    if (!ReadRows(cursor, layout, name, readings, measurement, error)) return false;
    const std::size_t count = readings.samples.size();
    measurement.sampleCount = count;
    if (count == 0) {
        error = Where(name, layout.headerLine) + "no samples after " +
                (csv ? "the header row" : "the VARS line");
        return false;
    }
    if (keywords.count >= 0 && static_cast<unsigned long long>(keywords.count) != count) {
        error = Where(name, keywords.countLine) + "NUM_POINTS says " + std::to_string(keywords.count) +
                " samples, the file holds " + std::to_string(count);
        return false;
    }
    if (!CheckNotRadians(layout, readings.degrees, name, error)) return false;
    GroupIncidences(readings, options.incidenceToleranceDegrees, measurement);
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

