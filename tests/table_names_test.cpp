// Table sets under other names: two plug-ins built with different table names serve, in
// one process and from one data directory, each from its own set; and the tools' rule for
// a table name.
#include <algorithm>
#include <filesystem>
#include <string>

#include "plugin_fixture.h"
#include "table_check.h"

namespace tabscatter::testing {
namespace {

namespace fs = std::filesystem;

constexpr char FrostedTableName[] = "ZUL/FROSTED";

class TwoTableNames : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(standin::LoadFreshPlugin(PluginPath(), standard, error)) << error;
        ASSERT_TRUE(standin::LoadFreshPlugin(TABSCATTER_FROSTED_PLUGIN_PATH, frosted, error))
            << error;
        // Normal incidence always draws table 101; the tag of the azimuth tells which set
        // served: the build's set is tagged by id, the frosted set as table 507 throughout.
        WriteTableSetOrFail(tables.path(), TaggedTable);
        tools::WriteSetOptions frostedSet;
        frostedSet.tableName = FrostedTableName;
        ASSERT_TRUE(tools::WriteTableSet(
            tables.path(), [](int) { return TaggedTable(507); }, frostedSet, error))
            << error;
    }
    void TearDown() override {
        standin::UnloadPlugin(standard);
        standin::UnloadPlugin(frosted);
    }

    int ServingTag(const standin::Plugin& plugin) {
        const standin::Ray ray = standin::IncidentRay(0.0, 0.0, 7.0);
        const standin::ScatterResult out = standin::Scatter(plugin, ray, tables.path());
        EXPECT_EQ(out.status, 0);
        return IdForTagDegrees(LocalAnglesOf(ray, out).azimuthDegrees);
    }

    TempDir tables;
    standin::Plugin standard, frosted;
};

TEST_F(TwoTableNames, EachPluginServesFromItsOwnSet) {
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(ServingTag(standard), 101);
        EXPECT_EQ(ServingTag(frosted), 507);
    }
}

TEST_F(TwoTableNames, EachPluginLoadsOnlyItsOwnFiles) {
    // Without the build's set, the standard plug-in refuses; the frosted one still serves.
    for (int index = 0; index < TableCount; ++index)
        fs::remove(tools::TableFilePath(tables.path(), TableIdForIndex(index)));
    EXPECT_EQ(standin::Scatter(standard, standin::IncidentRay(0.0, 0.0, 7.0), tables.path()).status,
              -1);
    EXPECT_EQ(ServingTag(frosted), 507);
}

TEST(TableNames, FilePathsFollowTheTableName) {
    EXPECT_EQ(tools::TableFilePath("/data", 305), "/data/" + std::string(DefaultTableName) + "305.bin");
    EXPECT_EQ(tools::TableFilePath("/data", 101, FrostedTableName), "/data/ZUL/FROSTED101.bin");
    EXPECT_EQ(tools::TableFilePath("/data", 507, "FLAT"), "/data/FLAT507.bin");
}

TEST(TableNames, OnlySafeNamesAreAccepted) {
    const struct {
        std::string name;
        bool accepted;
    } cases[] = {
        {"ZUL/KORIVAT2417", true},  {"ZUL/FROSTED", true},   {"a-b_c/d/E9", true},
        {"", false},                {"/ZUL/X", false},       {"ZUL/", false},
        {"ZUL//X", false},          {"../X", false},         {"ZUL\\X", false},
        {"ZUL X", false},           {"ZUL/X%d", false},      {std::string(64, 'A'), true},
        {std::string(65, 'A'), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tools::TableNameProblem(c.name).empty(), c.accepted);
    }
}

// A longer name leaves less of the 400-byte file name to the directory.
TEST(TableNames, DirectoryLimitShrinksWithTheName) {
    EXPECT_EQ(MaxDataDirectoryLengthFor(std::string_view("ZUL/KORIVAT2417").size()), 376u);
    EXPECT_EQ(MaxDataDirectoryLengthFor(std::string_view("ZUL/FROSTED").size()), 380u);
    TempDir tables;
    std::string deep = tables.path();
    while (deep.size() < 380) deep += "/" + std::string(std::min<std::size_t>(60, 380 - deep.size() - 1), 'd');
    fs::create_directories(deep);
    const std::vector<std::string> frosted = tools::ProblemLines(tools::CheckTableSet(deep, "ZUL/FROSTED"));
    ASSERT_EQ(frosted.size(), 1u);
    EXPECT_NE(frosted[0].find("FROSTED101.bin to FROSTED507.bin"), std::string::npos) << frosted[0];
    if (MaxDataDirectoryLength >= deep.size()) GTEST_SKIP() << "the build's table name is short";
    const std::vector<std::string> problems = tools::ProblemLines(tools::CheckTableSet(deep));
    ASSERT_FALSE(problems.empty());
    EXPECT_NE(problems[0].find("at most " + std::to_string(MaxDataDirectoryLength) + " characters"),
              std::string::npos)
        << problems[0];
}

}  // namespace
}  // namespace tabscatter::testing
