#include "plugin_fixture.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#if defined(_WIN32)
#include <process.h>
#else
#include <unistd.h>
#endif

#include <boost/math/distributions/chi_squared.hpp>
#include <system_error>

namespace tabscatter::testing {

namespace fs = std::filesystem;

namespace {
// Test programs run side by side under ctest: folders carry the process id.
long ProcessId() {
#if defined(_WIN32)
    return static_cast<long>(_getpid());
#else
    return static_cast<long>(getpid());
#endif
}
}  // namespace

TempDir::TempDir() {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "-" + info->name() : "dir";
    fs::path dir = fs::temp_directory_path() /
                   ("tabscatter-test-" + std::to_string(ProcessId()) + "-" + std::to_string(counter++));
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    dir += "-" + name.substr(0, 40);
    fs::remove_all(dir);
    fs::create_directories(dir);
    path_ = dir.string();
}

TempDir::~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void FreshPluginTest::SetUp() {
    std::string error;
    ASSERT_TRUE(standin::LoadFreshPlugin(PluginPath(), plugin, error)) << error;
}

void FreshPluginTest::TearDown() { standin::UnloadPlugin(plugin); }

std::array<double, PolarQuantileCount> LinearPolarQuantiles(double maxDegrees) {
    std::array<double, PolarQuantileCount> polar{};
    for (int i = 0; i < PolarQuantileCount; ++i) polar[i] = maxDegrees * i / 100.0;
    return polar;
}

tools::ScatterTable TableWithPolarQuantiles(const std::array<double, PolarQuantileCount>& polar) {
    tools::ScatterTable table;
    table.polarQuantiles = polar;
    // 1 - cos(first percentile) = coefficient / 100
    table.smallAngleCoefficient = 100.0 * (1.0 - std::cos(polar[1] * Degree));
    for (int row = 0; row < AzimuthRowCount; ++row)
        for (int column = 0; column < AzimuthColumnCount; ++column)
            table.azimuth(row, column) = static_cast<float>(column);
    return table;
}

double TagDegreesForId(int id) { return 5.0 + 10.0 * TableIndexForId(id); }

int IdForTagDegrees(double degrees) {
    const int index = static_cast<int>(std::lround((degrees - 5.0) / 10.0));
    if (index < 0 || index >= TableCount) return 0;
    if (std::fabs(degrees - TagDegreesForId(TableIdForIndex(index))) > 1.0) return 0;
    return TableIdForIndex(index);
}

tools::ScatterTable TaggedTable(int id) {
    tools::ScatterTable table = TableWithPolarQuantiles(LinearPolarQuantiles(30.0));
    std::fill(table.azimuthQuantiles.begin(), table.azimuthQuantiles.end(),
              static_cast<float>(TagDegreesForId(id)));
    return table;
}

void WriteTableSetOrFail(const std::string& dataDirectory,
                         const std::function<tools::ScatterTable(int id)>& tableForId,
                         tools::UnsoundTables unsound) {
    std::string error;
    tools::WriteSetOptions options;
    options.unsound = unsound;
    ASSERT_TRUE(tools::WriteTableSet(dataDirectory, tableForId, options, error)) << error;
}

OffsetSpread TraceOffsetSpread(standin::Plugin& plugin, const std::string& dataDirectory,
                               double polar, double azimuth, double axisDegrees, int rays,
                               std::uint64_t seed) {
    const standin::Ray incident = standin::IncidentRay(polar, azimuth);
    const double c = std::cos(axisDegrees * Degree), s = std::sin(axisDegrees * Degree);
    double su = 0.0, sv = 0.0, suu = 0.0, svv = 0.0;
    int served = 0;
    for (int i = 0; i < rays; ++i) {
        standin::Ray ray = incident;
        ray.seed = standin::RaySeed(seed, static_cast<std::uint64_t>(i));
        const standin::ScatterResult out = standin::Scatter(plugin, ray, dataDirectory);
        if (out.status != 0) continue;
        ++served;
        const double dl = out.l - incident.l, dm = out.m - incident.m;
        const double u = dl * c + dm * s, v = -dl * s + dm * c;
        su += u, sv += v, suu += u * u, svv += v * v;
    }
    const double n = served > 0 ? served : 1;
    const double mu = su / n, mv = sv / n;
    return {mu, mv, std::sqrt(std::max(0.0, suu / n - mu * mu)),
            std::sqrt(std::max(0.0, svv / n - mv * mv)), rays - served};
}

std::map<std::string, std::string> FolderContents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
        std::string bytes;
        if (entry.is_regular_file()) {
            std::ifstream in(entry.path(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        contents[fs::relative(entry.path(), folder).string()] = bytes;
    }
    return contents;
}

void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

LocalAngles LocalAnglesOf(const standin::Ray& in, const standin::ScatterResult& out) {
    // The sampling frame: e1 = (n, 0, -l)/g, e2 = (-m l, g^2, -m n)/g, d = (l, m, n);
    // a local direction (x, y) has x = -cos(phi) sin(theta) sL, y = sin(phi) sin(theta) sM.
    const double g = std::sqrt(in.n * in.n + in.l * in.l);
    const double x = (out.l * in.n - out.n * in.l) / g;
    const double y = (-out.l * in.m * in.l + out.m * g * g - out.n * in.m * in.n) / g;
    const double z = out.l * in.l + out.m * in.m + out.n * in.n;
    const bool normalIncidence = std::acos(in.n) / Degree < 0.001;
    const double sL = !normalIncidence && in.l < 0 ? -1.0 : 1.0;
    const double sM = !normalIncidence && in.m < 0 ? -1.0 : 1.0;
    double azimuth = std::atan2(y * sM, -x * sL) / Degree;
    if (azimuth < 0) azimuth += 360.0;
    return {std::atan2(std::hypot(x, y), z) / Degree, azimuth};
}

double ChiSquareUpperTail(double statistic, int dof) {
    return boost::math::cdf(boost::math::complement(boost::math::chi_squared(dof), statistic));
}

}  // namespace tabscatter::testing
