// The plug-in's boundary, driven through the stand-in host: parameter names, the set-up
// of every scatter call, the one-time load and what a seed fixes.
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "plugin_fixture.h"

namespace tabscatter::testing {
namespace {

namespace fs = std::filesystem;
using standin::Ray;
using standin::RayData;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

class EntryPointsTest : public FreshPluginTest {
protected:
    void SetUp() override {
        FreshPluginTest::SetUp();
        WriteTableSetOrFail(tables.path(), TaggedTable);
    }
    TempDir tables;
};

TEST_F(EntryPointsTest, ParamNamesAnswersTransmissionForParameterOneOnly) {
    const struct {
        int number;
        std::string name;
    } cases[] = {{1, "Transmission"}, {'1', ""}, {0, ""}, {2, ""}, {-127, ""}, {0x81, ""}};
    for (const auto& c : cases) EXPECT_EQ(standin::ParamName(plugin, c.number), c.name) << c.number;
}

TEST_F(EntryPointsTest, ParamNamesTouchesNoByteBeyondItsAnswer) {
    char buffer[20];
    std::memset(buffer, 'x', sizeof buffer);
    buffer[0] = 1;
    EXPECT_EQ(plugin.userParamNames(buffer), 0);
    EXPECT_STREQ(buffer, "Transmission");
    for (int i = 13; i < 20; ++i) EXPECT_EQ(buffer[i], 'x');

    std::memset(buffer, 'x', sizeof buffer);
    buffer[0] = 2;
    EXPECT_EQ(plugin.userParamNames(buffer), 0);
    EXPECT_EQ(buffer[0], 0);
    for (int i = 1; i < 20; ++i) EXPECT_EQ(buffer[i], 'x');
}

TEST_F(EntryPointsTest, TransmissionIsClampedAndFlagSetInEveryCall) {
    const struct {
        double parameter, written;
    } cases[] = {{-0.5, 1.0}, {1.5, 1.0}, {0.0, 0.0}, {1.0, 1.0}, {0.25, 0.25}, {-1e-300, 1.0}};
    for (const auto& c : cases) {
        for (double nz : {1.0, 0.5}) {  // accepted, and refused by the normal check
            Ray ray;
            ray.transmission = c.parameter;
            ray.nz = nz;
            const auto out = standin::Scatter(plugin, ray, tables.path());
            EXPECT_EQ(out.status, nz == 1.0 ? 0 : -1);
            EXPECT_EQ(out.transmission, c.written) << c.parameter;
            EXPECT_EQ(out.scatterFlag, 1.0);
        }
    }
    Ray ray;
    ray.transmission = NaN;
    EXPECT_TRUE(std::isnan(standin::Scatter(plugin, ray, tables.path()).transmission));
}

TEST_F(EntryPointsTest, NormalMustLieAlongTheZAxisEitherWayUp) {
    const struct {
        double nx, ny, nz;
        int status;
    } cases[] = {
        {0, 0, 1, 0},        {0, 0, 0.9999999, 0}, {0.0004, 0.0001, 0.9999999, 0},
        {0, 0, 1.5, 0},      {0, 0, NaN, 0},       {0, 0, 0.999, -1},
        {0, 0, 0.99999989, -1}, {1, 0, 0, -1},     {0, 0, -0.999, -1},
    };
    for (const auto& c : cases) {
        Ray ray = standin::IncidentRay(3.0, 40.0, 99.0);
        ray.nx = c.nx, ray.ny = c.ny, ray.nz = c.nz;
        const auto out = standin::Scatter(plugin, ray, tables.path());
        EXPECT_EQ(out.status, c.status) << c.nx << " " << c.ny << " " << c.nz;
        if (out.status == -1) EXPECT_EQ(std::make_tuple(out.l, out.m, out.n), std::make_tuple(ray.l, ray.m, ray.n));
    }
}

TEST_F(EntryPointsTest, UpsideDownNormalRefusesInsteadOfSpinning) {
    // Every direction the tables give points against this normal: no answer exists.
    Ray ray;
    ray.nz = -1.0;
    const auto out = standin::Scatter(plugin, ray, tables.path());
    EXPECT_EQ(out.status, -1);
    EXPECT_EQ(std::make_tuple(out.l, out.m, out.n), std::make_tuple(0.0, 0.0, 1.0));
}

TEST_F(EntryPointsTest, TablesLoadInTheFirstCallThatPassesTheNormalCheck) {
    // A refused call does not read the data directory: an empty one does no harm.
    Ray tilted;
    tilted.nz = 0.5;
    EXPECT_EQ(standin::Scatter(plugin, tilted, "").status, -1);

    const Ray ray = standin::IncidentRay(7.0, 20.0, 5.0);
    const auto first = standin::Scatter(plugin, ray, tables.path());
    ASSERT_EQ(first.status, 0);

    // Loaded once and for all: the folder may go, the directory bytes may change.
    fs::remove_all(tables.path());
    for (const std::string& directory : {std::string(), std::string("/nonexistent"), std::string(399, 'x')}) {
        const auto again = standin::Scatter(plugin, ray, directory);
        ASSERT_EQ(again.status, 0);
        EXPECT_EQ(std::make_tuple(again.l, again.m, again.n), std::make_tuple(first.l, first.m, first.n));
    }
}

TEST_F(EntryPointsTest, FailedLoadRefusesAndIsTriedAgain) {
    TempDir incomplete;
    WriteTableSetOrFail(incomplete.path(), TaggedTable);
    fs::remove(tools::TableFilePath(incomplete.path(), 305));
    const Ray ray = standin::IncidentRay(2.0, 10.0, 8.0);
    EXPECT_EQ(standin::Scatter(plugin, ray, incomplete.path()).status, -1);
    EXPECT_EQ(standin::Scatter(plugin, ray, incomplete.path()).status, -1);

    // A user who puts the file back needs no restart.
    std::string error;
    ASSERT_TRUE(tools::WriteTableFile(tools::TableFilePath(incomplete.path(), 305), TaggedTable(305), error));
    EXPECT_EQ(standin::Scatter(plugin, ray, incomplete.path()).status, 0);
}

TEST_F(EntryPointsTest, ShortTableFileFailsTheWholeLoad) {
    TempDir shortSet;
    WriteTableSetOrFail(shortSet.path(), TaggedTable);
    fs::resize_file(tools::TableFilePath(shortSet.path(), 507), TableFileSize - 1);
    const Ray ray = standin::IncidentRay(0.0, 0.0, 8.0);  // served by table 101 alone
    EXPECT_EQ(standin::Scatter(plugin, ray, shortSet.path()).status, -1);
    // The good set still loads afterwards: nothing of the short one lingers.
    const auto out = standin::Scatter(plugin, ray, tables.path());
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(IdForTagDegrees(LocalAnglesOf(ray, out).azimuthDegrees), 101);
}

TEST_F(EntryPointsTest, DataDirectoryThatDoesNotFitIsRefused) {
    const Ray ray;
    // 377 characters: one too many for a 400-byte file name.
    EXPECT_EQ(standin::Scatter(plugin, ray, tables.path() + std::string(377 - tables.path().size(), '/')).status, -1);
    // No NUL anywhere in the 400 bytes.
    RayData data;
    standin::PackRay(ray, tables.path(), data);
    char area[DataDirectoryAreaSize];
    std::memset(area, 'a', sizeof area);
    standin::WriteDataDirectoryBytes(data, area);
    EXPECT_EQ(standin::Scatter(plugin, data).status, -1);

    // Trailing separators are kept as they are, and the file names still resolve.
    EXPECT_EQ(standin::Scatter(plugin, ray, tables.path() + std::string(376 - tables.path().size(), '/')).status, 0);
}

TEST_F(EntryPointsTest, SeedValuesThatFormTheSameSeedGiveTheSameDirection) {
    const std::pair<double, double> sameSeed[] = {
        {7.9, 7.2}, {-7.9, 4294967289.0}, {4294967296.0 + 5.0, 5.0}, {NaN, 0.0}, {-0.5, 0.7}};
    for (const auto& [a, b] : sameSeed) {
        const auto first = standin::Scatter(plugin, standin::IncidentRay(12.0, 33.0, a), tables.path());
        const auto second = standin::Scatter(plugin, standin::IncidentRay(12.0, 33.0, b), tables.path());
        ASSERT_EQ(first.status, 0);
        EXPECT_EQ(std::make_tuple(first.l, first.m, first.n), std::make_tuple(second.l, second.m, second.n)) << a;
    }
    const auto seven = standin::Scatter(plugin, standin::IncidentRay(12.0, 33.0, 7.0), tables.path());
    const auto eight = standin::Scatter(plugin, standin::IncidentRay(12.0, 33.0, 8.0), tables.path());
    EXPECT_NE(std::make_tuple(seven.l, seven.m, seven.n), std::make_tuple(eight.l, eight.m, eight.n));
}

TEST_F(EntryPointsTest, CallDependsOnItsInputsAndSeedAlone) {
    const Ray ray = standin::IncidentRay(14.0, 70.0, standin::RaySeed(1, 1));
    const auto before = standin::Scatter(plugin, ray, tables.path());
    for (int i = 0; i < 100; ++i) standin::Scatter(plugin, standin::IncidentRay(21.0, 5.0 * i, standin::RaySeed(2, i)), tables.path());
    const auto after = standin::Scatter(plugin, ray, tables.path());
    ASSERT_EQ(before.status, 0);
    EXPECT_EQ(std::make_tuple(before.l, before.m, before.n), std::make_tuple(after.l, after.m, after.n));
}

}  // namespace
}  // namespace tabscatter::testing
