#include "table_check.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "model/angles.h"

namespace tabscatter::tools {

namespace {

constexpr double Degree = RadiansPerDegree;

// Polar angles from 56 degrees on have no azimuth row.
constexpr double PolarAngleLimit = AzimuthRowCount;

// How far the angle the small-angle formula reaches at P = 1 may lie from entry 1.
constexpr double CoefficientRelativeTolerance = 1e-4;
constexpr double CoefficientAbsoluteToleranceDegrees = 1e-9;

std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", value);
    return text;
}

void CheckPolarQuantiles(const ScatterTable& table, std::vector<std::string>& problems) {
    // Entry 0 is stored but never read by the sampling.
    int lastFinite = 0;
    for (int entry = 1; entry < PolarQuantileCount; ++entry) {
        const double value = table.polarQuantiles[entry];
        const std::string where = "polarQuantiles entry " + std::to_string(entry) + ": ";
        if (!std::isfinite(value)) {
            problems.push_back(where + Number(value) + " is not a finite number");
            continue;
        }
        if (value < 0.0) problems.push_back(where + Number(value) + " is negative");
        if (value >= PolarAngleLimit)
            problems.push_back(where + Number(value) +
                               " reaches 56 degrees, where no azimuth row serves it (rows end at 55)");
        if (lastFinite > 0 && value < table.polarQuantiles[lastFinite])
            problems.push_back(where + Number(value) + " is below entry " +
                               std::to_string(lastFinite) + " (" +
                               Number(table.polarQuantiles[lastFinite]) + ")");
        lastFinite = entry;
    }
}

void CheckSmallAngleCoefficient(const ScatterTable& table, std::vector<std::string>& problems) {
    const double coefficient = table.smallAngleCoefficient;
    const std::string where = "smallAngleCoefficient: ";
    if (!std::isfinite(coefficient)) {
        problems.push_back(where + Number(coefficient) + " is not a finite number");
        return;
    }
    if (coefficient < 0.0) {
        problems.push_back(where + Number(coefficient) + " is negative");
        return;
    }
    const double first = table.polarQuantiles[1];
    if (!std::isfinite(first) || first < 0.0) return;  // reported with the polar quantiles

    // Below the first percentile the sampling draws 1 - cos(theta) = P * coefficient / 100;
    // at P = 1 that must meet entry 1.
    const double reached = 2.0 * std::asin(std::sqrt(coefficient / 200.0)) / Degree;
    const double half = std::sin(0.5 * first * Degree);
    const double expected = 200.0 * half * half;
    if (!(std::fabs(reached - first) <=
          CoefficientRelativeTolerance * first + CoefficientAbsoluteToleranceDegrees))
        problems.push_back(where + Number(coefficient) +
                           " does not match polarQuantiles entry 1 (" + Number(first) +
                           " degrees): 1 - cos(entry 1) = coefficient / 100 needs " +
                           Number(expected));
}

void CheckAzimuthQuantiles(const ScatterTable& table, std::vector<std::string>& problems) {
    for (int row = 0; row < AzimuthRowCount; ++row) {
        int lastFinite = -1;
        for (int column = 0; column < AzimuthColumnCount; ++column) {
            const float value = table.azimuth(row, column);
            const std::string where = "azimuthQuantiles row " + std::to_string(row) +
                                      " column " + std::to_string(column) + ": ";
            if (!std::isfinite(value)) {
                problems.push_back(where + Number(value) + " is not a finite number");
                continue;
            }
            if (lastFinite >= 0 && value < table.azimuth(row, lastFinite))
                problems.push_back(where + Number(value) + " is below column " +
                                   std::to_string(lastFinite) + " (" +
                                   Number(table.azimuth(row, lastFinite)) + ")");
            lastFinite = column;
        }
    }
}

// Why the plug-in could not load a file, or an empty string when it could be read in full.
// Only regular files are opened: a FIFO or a device could block the reader for good.
std::string FileProblem(const std::string& path, ScatterTable& table) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (!fs::is_regular_file(path, ec))
        return fs::exists(path, ec) ? "not a regular file" : "missing";
    long long fileSize = 0;
    switch (ReadTableFile(path, table, fileSize)) {
        case ReadStatus::Ok: return {};
        case ReadStatus::Missing: return "cannot be opened for reading";
        case ReadStatus::Short: break;
    }
    return std::to_string(fileSize) + " bytes, shorter than a table file (" +
           std::to_string(TableFileSize) + " bytes)";
}

}  // namespace

std::vector<std::string> TableProblems(const ScatterTable& table) {
    std::vector<std::string> problems;
    CheckPolarQuantiles(table, problems);
    CheckSmallAngleCoefficient(table, problems);
    CheckAzimuthQuantiles(table, problems);
    return problems;
}

TableSetCheck CheckTableSet(const std::string& dataDirectory, const std::string& tableName) {
    namespace fs = std::filesystem;
    TableSetCheck check;
    check.tables.resize(TableCount);
    check.read.assign(TableCount, false);
    std::error_code ec;
    const fs::path folder = dataDirectory.empty() ? "/" : dataDirectory;
    if (!fs::is_directory(folder, ec)) {
        check.problems.push_back(dataDirectory +
                                 (fs::exists(folder, ec) ? ": not a folder" : ": no such folder"));
        return check;
    }
    const std::size_t maxLength = MaxDataDirectoryLengthFor(tableName.size());
    check.loadable = dataDirectory.size() <= maxLength;
    if (!check.loadable)
        check.problems.push_back(dataDirectory + ": the plug-in takes a data directory of at most " +
                                 std::to_string(maxLength) + " characters; this one has " +
                                 std::to_string(dataDirectory.size()));

    // A set's ZUL folder named in place of its data directory holds the files one level up.
    int missing = 0;
    bool filesInFolderItself = false;
    for (int index = 0; index < TableCount; ++index) {
        const std::string path = TableFilePath(dataDirectory, TableIdForIndex(index), tableName);
        const std::string fileProblem = FileProblem(path, check.tables[index]);
        if (!fileProblem.empty()) {
            check.problems.push_back(path + ": " + fileProblem);
            check.loadable = false;
            if (fileProblem == "missing") {
                ++missing;
                filesInFolderItself = filesInFolderItself ||
                                      fs::exists(folder / fs::path(path).filename(), ec);
            }
            continue;
        }
        check.read[index] = true;
        const std::vector<std::string> problems = TableProblems(check.tables[index]);
        for (std::size_t i = 0; i < problems.size() && i < MaxProblemsPerFile; ++i)
            check.problems.push_back(path + ": " + problems[i]);
        if (problems.size() > MaxProblemsPerFile)
            check.problems.push_back(path + ": ... and " +
                                     std::to_string(problems.size() - MaxProblemsPerFile) +
                                     " more problems");
    }
    if (missing == TableCount) {
        const std::string first = TableFilePath(dataDirectory, TableIdForIndex(0), tableName);
        const std::string tooLong = check.problems.size() > TableCount ? check.problems[0] : "";
        check.problems.assign(1, fs::path(first).parent_path().string() +
                                     ": none of the 35 table files is there (" +
                                     fs::path(first).filename().string() + " to " +
                                     fs::path(TableFilePath(dataDirectory, TableIdForIndex(TableCount - 1), tableName))
                                         .filename()
                                         .string() +
                                     ")");
        if (!tooLong.empty()) check.problems.insert(check.problems.begin(), tooLong);
    }
    if (filesInFolderItself) {
        const std::string parent = folder.parent_path().string();
        check.problems.insert(check.problems.begin(),
                              dataDirectory + " looks like the ZUL folder of a set: did you mean "
                                              "its parent" +
                                  (parent.empty() ? std::string("?") : ", " + parent + "?"));
    }
    return check;
}

}  // namespace tabscatter::tools
