// The measurement reader's entry points: a file read whole into memory, then its header,
// its rows and its grouping in that order.
#include "measurement.h"

#include <cerrno>
#include <cstdint>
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

