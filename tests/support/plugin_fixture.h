// What the plug-in tests share: a fresh plug-in loaded through the stand-in host, a
// temporary data directory, table sets that make a ray's history visible, and the
// local angles of a scattered direction about its incident direction.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>

#include "model/angles.h"
#include "ray_seeds.h"
#include "scatter_table.h"
#include "table_set_write.h"
#include "standin_host.h"

namespace tabscatter::testing {

inline constexpr double Degree = RadiansPerDegree;

// The plug-in as built, from the build system.
inline std::string PluginPath() { return TABSCATTER_PLUGIN_PATH; }

// A folder of its own below the system's temporary folder, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// A test whose plug-in is a fresh module: no tables loaded, no table current.
class FreshPluginTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    standin::Plugin plugin;
};

// A table whose polar quantiles are `polarQuantiles` (entries 0..100), whose small-angle
// coefficient matches its first percentile, and whose azimuths are spread evenly.
tools::ScatterTable TableWithPolarQuantiles(const std::array<double, PolarQuantileCount>& polar);

// Polar quantiles rising evenly from 0 to `maxDegrees`.
std::array<double, PolarQuantileCount> LinearPolarQuantiles(double maxDegrees);

// A table whose every azimuth is the tag of its id, so that the local azimuth of any
// ray it served names the table. Tags lie 10 degrees apart from 5 degrees on.
tools::ScatterTable TaggedTable(int id);
double TagDegreesForId(int id);
int IdForTagDegrees(double degrees);  // 0 when no tag lies within a degree

// Sound tables unless told otherwise: faulty ones are written only on purpose.
void WriteTableSetOrFail(const std::string& dataDirectory,
                         const std::function<tools::ScatterTable(int id)>& tableForId,
                         tools::UnsoundTables unsound = tools::UnsoundTables::Refuse);

// The polar angle and azimuth, in degrees, of a scattered direction about the incident
// direction, in the frame the plug-in samples in, undoing the quadrant mirroring.
struct LocalAngles {
    double polarDegrees;
    double azimuthDegrees;  // 0..360
};
LocalAngles LocalAnglesOf(const standin::Ray& incident, const standin::ScatterResult& out);

// The offsets (dl, dm) of the scattered rays from the incident direction, turned so that
// u runs along the azimuth `axisDegrees` and v square to it: their means and standard
// deviations over `rays` rays at (polar, azimuth), ray i with the seed RaySeed(seed, i).
struct OffsetSpread {
    double meanAlong, meanAcross, along, across;
    int refused;  // rays the plug-in did not serve, left out of the figures
};
OffsetSpread TraceOffsetSpread(standin::Plugin& plugin, const std::string& dataDirectory,
                               double polar, double azimuth, double axisDegrees, int rays,
                               std::uint64_t seed);

// Every file and folder below `folder`, by its path relative to it, with a file's bytes: to
// see that a refused or failed write left a folder exactly as it was.
std::map<std::string, std::string> FolderContents(const std::string& folder);

// Writes `text` to the file at `path` as it is, bytes and line ends unchanged.
void WriteText(const std::string& path, const std::string& text);

// Upper tail probability of the chi-square distribution with `dof` degrees of freedom.
double ChiSquareUpperTail(double statistic, int dof);

}  // namespace tabscatter::testing
