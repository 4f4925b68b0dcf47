// The set checker: each kind of fault in an otherwise sound set is reported once, on one
// line naming the file, the field and the position.
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "plugin_fixture.h"
#include "table_check.h"
#include "table_from_model.h"

namespace tabscatter::testing {
namespace {

namespace fs = std::filesystem;

const std::vector<tools::ScatterTable>& SoundTables() {
    static const std::vector<tools::ScatterTable> tables =
        tools::ModelTableSet(tools::DefaultModel(tools::ScatterModelKind::Gaussian), 4);
    return tables;
}

void WriteSoundSet(const std::string& dir) {
    WriteTableSetOrFail(dir, [](int id) { return SoundTables()[TableIndexForId(id)]; });
}

struct Fault {
    const char* name;
    int id;
    std::function<void(tools::ScatterTable&)> corruptTable;  // or
    std::function<void(const std::string& file)> corruptFile;
    const char* reported;  // after "<file>: "; empty when the set stays sound
};

const Fault Faults[] = {
    {"truncated file", 203, nullptr,
     [](const std::string& file) { fs::resize_file(file, 1000); },
     "1000 bytes, shorter than a table file (81680 bytes)"},
    {"missing file", 507, nullptr, [](const std::string& file) { fs::remove(file); }, "missing"},
#if !defined(_WIN32)
    {"FIFO in place of a file, which would block a reader", 404, nullptr,
     [](const std::string& file) {
         fs::remove(file);
         ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
     },
     "not a regular file"},
#endif
    {"longer file, read as its first 81680 bytes", 101, nullptr,
     [](const std::string& file) {
         std::ofstream(file, std::ios::binary | std::ios::app) << "trailing bytes";
     },
     ""},
    {"NaN polar quantile", 305, [](tools::ScatterTable& t) { t.polarQuantiles[50] = NAN; },
     nullptr, "polarQuantiles entry 50: nan is not a finite number"},
    {"decreasing polar quantiles", 402,
     [](tools::ScatterTable& t) { t.polarQuantiles[30] = t.polarQuantiles[29] - 0.5; },
     nullptr, "polarQuantiles entry 30: "},
    {"negative polar quantile", 106, [](tools::ScatterTable& t) { t.polarQuantiles[1] = -0.25; },
     nullptr, "polarQuantiles entry 1: -0.25 is negative"},
    {"polar quantile with no azimuth row", 501,
     [](tools::ScatterTable& t) { t.polarQuantiles[100] = 57.0; },
     nullptr, "polarQuantiles entry 100: 57 reaches 56 degrees"},
    {"coefficient inconsistent with the first percentile", 204,
     [](tools::ScatterTable& t) { t.smallAngleCoefficient *= 1.1; },
     nullptr, "smallAngleCoefficient: "},
    {"infinite azimuth", 307, [](tools::ScatterTable& t) { t.azimuth(3, 100) = INFINITY; },
     nullptr, "azimuthQuantiles row 3 column 100: inf is not a finite number"},
    {"decreasing azimuth row", 303,
     [](tools::ScatterTable& t) { t.azimuth(12, 40) = t.azimuth(12, 39) - 0.75f; },
     nullptr, "azimuthQuantiles row 12 column 40: "},
};

TEST(TableCheck, EachFaultIsReportedOnceNamingFileFieldAndPosition) {
    for (const Fault& fault : Faults) {
        SCOPED_TRACE(fault.name);
        TempDir dir;
        WriteSoundSet(dir.path());
        const std::string file = tools::TableFilePath(dir.path(), fault.id);
        if (fault.corruptTable) {
            tools::ScatterTable table = SoundTables()[TableIndexForId(fault.id)];
            fault.corruptTable(table);
            std::string error;
            ASSERT_TRUE(tools::WriteTableFile(file, table, error)) << error;
        } else {
            fault.corruptFile(file);
        }

        const tools::TableSetCheck check = tools::CheckTableSet(dir.path());
        const std::vector<std::string> lines = tools::ProblemLines(check);
        if (*fault.reported == '\0') {
            EXPECT_TRUE(tools::Sound(check));
            EXPECT_TRUE(lines.empty()) << lines.front();
            continue;
        }
        ASSERT_EQ(lines.size(), 1u) << lines.front();
        EXPECT_EQ(lines[0].rfind(file + ": " + fault.reported, 0), 0u) << lines[0];
        // The fault is the faulty table's own, under the file it was read from.
        const tools::TableFileCheck& faulty = check.files[TableIndexForId(fault.id)];
        EXPECT_EQ(faulty.path, file);
        ASSERT_EQ(faulty.problems.size(), 1u);
        EXPECT_EQ(faulty.problems[0].rfind(fault.reported, 0), 0u) << faulty.problems[0];
    }
}

TEST(TableCheck, DecreasingValuesNameTheNeighbourTheyFallBelow) {
    tools::ScatterTable table = SoundTables()[0];
    table.azimuth(12, 39) = 18.25f;
    for (int column = 0; column < 39; ++column) table.azimuth(12, column) = 0.0f;
    table.azimuth(12, 40) = 17.5f;
    table.polarQuantiles[31] = 2.0;
    table.polarQuantiles[30] = 2.5;
    for (int entry = 1; entry < 30; ++entry) table.polarQuantiles[entry] = 1.0;
    table.smallAngleCoefficient = 200.0 * std::pow(std::sin(0.5 * Degree), 2);
    EXPECT_EQ(tools::TableProblems(table),
              (std::vector<std::string>{
                  "polarQuantiles entry 31: 2 is below entry 30 (2.5)",
                  "azimuthQuantiles row 12 column 40: 17.5 is below column 39 (18.25)"}));
}

TEST(TableCheck, AFileFullOfFaultsIsReportedByItsFirstAndACount) {
    TempDir dir;
    WriteSoundSet(dir.path());
    tools::ScatterTable table = SoundTables()[0];
    std::fill(table.azimuthQuantiles.begin(), table.azimuthQuantiles.end(), NAN);
    const std::string file = tools::TableFilePath(dir.path(), 101);
    std::string error;
    ASSERT_TRUE(tools::WriteTableFile(file, table, error)) << error;

    const tools::TableSetCheck check = tools::CheckTableSet(dir.path());
    const std::vector<std::string> lines = tools::ProblemLines(check);
    ASSERT_EQ(lines.size(), tools::MaxProblemsPerFile + 1);
    EXPECT_EQ(lines.back(),
              file + ": ... and " + std::to_string(AzimuthValueCount - tools::MaxProblemsPerFile) +
                  " more problems");
    EXPECT_TRUE(check.loadable);  // complete files: the plug-in would load them
}

TEST(TableCheck, AFolderNameThePluginCannotTakeMakesTheSetUnloadable) {
#if defined(_WIN32)
    GTEST_SKIP() << "the folder would pass the system's own path limit";
#endif
    TempDir dir;
    // Two long folder names take the path past the 376 characters the plug-in accepts.
    const std::string deep =
        (fs::path(dir.path()) / std::string(200, 'a') / std::string(200, 'b')).string();
    WriteSoundSet(deep);
    const tools::TableSetCheck check = tools::CheckTableSet(deep);
    EXPECT_FALSE(check.loadable);
    ASSERT_EQ(check.setProblems.size(), 1u);
    EXPECT_EQ(tools::ProblemLines(check), check.setProblems);
    EXPECT_NE(check.setProblems[0].find("at most 376 characters"), std::string::npos)
        << check.setProblems[0];
}

}  // namespace
}  // namespace tabscatter::testing
