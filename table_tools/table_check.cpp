/*
 * Checks a table set the way the plug-in will load it and collects one line of text per fault.
 * CheckTableSet builds the path of each of the TableCount files, checks the folder and the length
 * of its name, and reads each file through FileProblem. For each file read in full it runs
 * TableProblems, which checks the polar quantiles, the small-angle coefficient and the azimuth
 * rows in turn. Sound and ProblemLines then judge the result and turn it into a report. The
 * loadable flag is cleared by a folder name that is too long or by any file that cannot be read in
 * full, but never by faults in the values.
 */
#include "table_check.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "model/angles.h"
#include "number_text.h"

namespace tabscatter::tools {

namespace {

constexpr double Degree = RadiansPerDegree;

// Polar angles from 56 degrees on have no azimuth row.
constexpr double PolarAngleLimit = AzimuthRowCount;

// How far the angle the small-angle formula reaches at P = 1 may lie from entry 1.
constexpr double CoefficientRelativeTolerance = 1e-4;
constexpr double CoefficientAbsoluteToleranceDegrees = 1e-9;

void CheckPolarQuantiles(const ScatterTable& table, std::vector<std::string>& problems) {
    // Entry 0 is stored but never read by the sampling.
    int lastFinite = 0;
    // Entry 1 is never compared with entry 0. A non-finite entry is reported and skipped, and the
    // next finite entry is compared with the last finite one, so one bad value does not also make
    // its neighbour look out of order.
    for (int entry = 1; entry < PolarQuantileCount; ++entry) {
        const double value = table.polarQuantiles[entry];
        const std::string where = "polarQuantiles entry " + std::to_string(entry) + ": ";
        if (!std::isfinite(value)) {
            problems.push_back(where + Number(value, 10) + " is not a finite number");
            continue;
        }
        if (value < 0.0) problems.push_back(where + Number(value, 10) + " is negative");
        if (value >= PolarAngleLimit)
            problems.push_back(where + Number(value, 10) +
                               " reaches 56 degrees, where no azimuth row serves it (rows end at 55)");
        if (lastFinite > 0 && value < table.polarQuantiles[lastFinite])
            problems.push_back(where + Number(value, 10) + " is below entry " +
                               std::to_string(lastFinite) + " (" +
                               Number(table.polarQuantiles[lastFinite], 10) + ")");
        lastFinite = entry;
    }
}

void CheckSmallAngleCoefficient(const ScatterTable& table, std::vector<std::string>& problems) {
    const double coefficient = table.smallAngleCoefficient;
    const std::string where = "smallAngleCoefficient: ";
    if (!std::isfinite(coefficient)) {
        problems.push_back(where + Number(coefficient, 10) + " is not a finite number");
        return;
    }
    if (coefficient < 0.0) {
        problems.push_back(where + Number(coefficient, 10) + " is negative");
        return;
    }
    const double first = table.polarQuantiles[1];
    if (!std::isfinite(first) || first < 0.0) return;  // reported with the polar quantiles

    // Below the first percentile the sampling draws 1 - cos(theta) = P * coefficient / 100;
    // at P = 1 that must meet entry 1.
    const double reached = 2.0 * std::asin(std::sqrt(coefficient / 200.0)) / Degree;
    const double half = std::sin(0.5 * first * Degree);
    const double expected = 200.0 * half * half;
    // The test is written negated so that a NaN, which asin gives once the coefficient passes 200,
    // counts as a mismatch.
    if (!(std::fabs(reached - first) <=
          CoefficientRelativeTolerance * first + CoefficientAbsoluteToleranceDegrees))
        problems.push_back(where + Number(coefficient, 10) +
                           " does not match polarQuantiles entry 1 (" + Number(first, 10) +
                           " degrees): 1 - cos(entry 1) = coefficient / 100 needs " +
                           Number(expected, 10));
}

void CheckAzimuthQuantiles(const ScatterTable& table, std::vector<std::string>& problems) {
    for (int row = 0; row < AzimuthRowCount; ++row) {
        // Each row is checked for order on its own, and the first finite column of a row has
        // nothing to compare with.
        int lastFinite = -1;
        for (int column = 0; column < AzimuthColumnCount; ++column) {
            const float value = table.azimuth(row, column);
            const std::string where = "azimuthQuantiles row " + std::to_string(row) +
                                      " column " + std::to_string(column) + ": ";
            if (!std::isfinite(value)) {
                problems.push_back(where + Number(value, 10) + " is not a finite number");
                continue;
            }
            if (lastFinite >= 0 && value < table.azimuth(row, lastFinite))
                problems.push_back(where + Number(value, 10) + " is below column " +
                                   std::to_string(lastFinite) + " (" +
                                   Number(table.azimuth(row, lastFinite), 10) + ")");
            lastFinite = column;
        }
    }
}

// Why the plug-in could not load a file, or an empty string when it could be read in full.
// Only regular files are opened: a FIFO or a device could block the reader for good.
std::string FileProblem(const std::string& path, ScatterTable& table) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // is_regular_file follows symbolic links, so a link to a table file passes. A folder or a
    // special file at the path is reported as not a regular file, and an empty path as missing.
    if (!fs::is_regular_file(path, ec))
        return fs::exists(path, ec) ? "not a regular file" : "missing";
    long long fileSize = 0;
    switch (ReadTableFile(path, table, fileSize)) {
        case ReadStatus::Ok: return {};
        // The path is a regular file, yet opening it failed.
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

bool Sound(const TableSetCheck& check) {
    return check.setProblems.empty() &&
           std::all_of(check.files.begin(), check.files.end(),
                       [](const TableFileCheck& file) { return file.problems.empty(); });
}

std::string MoreProblems(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " more problem" : " more problems");
}

std::vector<std::string> ProblemLines(const TableSetCheck& check) {
    std::vector<std::string> lines = check.setProblems;
    // When no file is there at all, the set's own line stands in for 35 lines that each say
    // "missing".
    if (check.noTableFile) return lines;
    for (const TableFileCheck& file : check.files) {
        for (const std::string& problem : file.problems)
            lines.push_back(file.path + ": " + problem);
        if (file.problemCount > file.problems.size())
            lines.push_back(file.path + ": ... and " +
                            MoreProblems(file.problemCount - file.problems.size()));
    }
    return lines;
}

TableSetCheck CheckTableSet(const std::string& dataDirectory, const std::string& tableName) {
    namespace fs = std::filesystem;
    TableSetCheck check;
    // Both vectors are filled for every index, even when the folder check returns early, so
    // callers can always index them by storage index.
    check.tables.resize(TableCount);
    check.files.resize(TableCount);
    for (int index = 0; index < TableCount; ++index)
        check.files[index].path = TableFilePath(dataDirectory, TableIdForIndex(index), tableName);
    std::error_code ec;
    // An empty data directory makes TableFilePath start with the separator, so the files lie right
    // under the root, and the root is the folder checked.
    const fs::path folder = dataDirectory.empty() ? "/" : dataDirectory;
    if (!fs::is_directory(folder, ec)) {
        check.setProblems.push_back(dataDirectory + (fs::exists(folder, ec) ? ": not a folder"
                                                                             : ": no such folder"));
        return check;
    }
    // The longest data directory the plug-in takes depends on the length of the table name.
    const std::size_t maxLength = MaxDataDirectoryLengthFor(tableName.size());
    // The flag starts from the length test alone, and any file that cannot be read clears it
    // below.
    check.loadable = dataDirectory.size() <= maxLength;
    if (!check.loadable)
        check.setProblems.push_back(dataDirectory +
                                    ": the plug-in takes a data directory of at most " +
                                    std::to_string(maxLength) + " characters; this one has " +
                                    std::to_string(dataDirectory.size()));

    // A set's ZUL folder named in place of its data directory holds the files one level up.
    int missing = 0;
    bool filesInFolderItself = false;
    for (int index = 0; index < TableCount; ++index) {
        TableFileCheck& file = check.files[index];
        const std::string fileProblem = FileProblem(file.path, check.tables[index]);
        if (!fileProblem.empty()) {
            file.problems.push_back(fileProblem);
            file.problemCount = 1;
            check.loadable = false;
            if (fileProblem == "missing") {
                ++missing;
                // With the name "ZUL/FROSTED" and the data directory given as D/ZUL, the expected
                // file D/ZUL/ZUL/FROSTED<id>.bin is missing while D/ZUL/FROSTED<id>.bin exists,
                // and this test finds that case.
                filesInFolderItself = filesInFolderItself ||
                                      fs::exists(folder / fs::path(file.path).filename(), ec);
            }
            continue;
        }
        file.read = true;
        std::vector<std::string> problems = TableProblems(check.tables[index]);
        file.problemCount = problems.size();
        // problemCount keeps the full count so that ProblemLines can say how many faults were left
        // out.
        if (problems.size() > MaxProblemsPerFile) problems.resize(MaxProblemsPerFile);
        file.problems = std::move(problems);
    }
    if (filesInFolderItself) {
        const std::string parent = folder.parent_path().string();
        // The hint is placed ahead of any other set problem, such as the limit on the name's
        // length.
        check.setProblems.insert(check.setProblems.begin(),
                                 dataDirectory + " looks like the ZUL folder of a set: did you "
                                                 "mean its parent" +
                                     (parent.empty() ? std::string("?") : ", " + parent + "?"));
    }
    if (missing == TableCount) {
        // The first and last paths by storage index name the range of files in the one line that
        // replaces the reports for each file.
        const fs::path first = check.files.front().path, last = check.files.back().path;
        check.noTableFile = true;
        check.setProblems.push_back(first.parent_path().string() +
                                    ": none of the 35 table files is there (" +
                                    first.filename().string() + " to " +
                                    last.filename().string() + ")");
    }
    return check;
}

}  // namespace tabscatter::tools
