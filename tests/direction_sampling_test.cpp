// The scattered direction: polar angles that follow the polar quantiles (and the analytic
// cap below the first percentile), azimuths that follow the row of their whole degree,
// and what happens with angles the tables cannot serve.
#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "model/angles.h"
#include "model/node_choice_by_cosines.h"
#include "model/random_draws.h"
#include "model/scatter_sampling.h"
#include "plugin_fixture.h"

namespace tabscatter::testing {
namespace {

using standin::Ray;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Probability of each bin when a draw k/32767 (k = 1..32767) is scaled by `scale` and
// binned by `binOf`.
std::vector<double> DrawBinProbabilities(double scale, int bins, int (*binOf)(double)) {
    std::vector<double> probability(bins, 0.0);
    for (int k = 1; k <= 32767; ++k) probability[binOf(k / 32767.0 * scale)] += 1.0 / 32767.0;
    return probability;
}

double ChiSquarePValue(const std::vector<int>& observed, const std::vector<double>& probability) {
    long total = 0;
    for (int count : observed) total += count;
    double chiSquare = 0.0;
    for (std::size_t i = 0; i < observed.size(); ++i) {
        const double mean = probability[i] * total;
        chiSquare += (observed[i] - mean) * (observed[i] - mean) / mean;
    }
    return ChiSquareUpperTail(chiSquare, static_cast<int>(observed.size()) - 1);
}

// Kolmogorov-Smirnov distance of samples from the uniform distribution on [0, 1].
double UniformKsDistance(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    double distance = 0.0;
    const double n = static_cast<double>(samples.size());
    for (std::size_t i = 0; i < samples.size(); ++i)
        distance = std::max({distance, (i + 1) / n - samples[i], samples[i] - i / n});
    return distance;
}

// Every trigonometric constant of the plug-in, recomputed from the angle it stands for.
TEST(Angles, ConstantsAreTheValuesACallWouldCompute) {
    const double pi = 4.0 * std::atan(1.0);
    const double degree = pi / 180.0;
    EXPECT_EQ(tabscatter::Pi, pi);
    EXPECT_EQ(CapLimit, std::sin(55 * degree));
    EXPECT_EQ(SurelyNormalCosine, std::cos(0.0009 * degree));
    EXPECT_EQ(NormalIncidenceCosine, std::cos(NormalIncidenceThresholdDegrees * degree));
    EXPECT_EQ(FarPolarEdgeCosine, std::cos(PolarBandCount * PolarBandWidthDegrees * degree));
    for (int sector = 0; sector < 4; ++sector) {
        const double centre = (sector + 0.5) * SectorWidthDegrees;
        EXPECT_DOUBLE_EQ(SectorCentreCosine[sector], std::cos(centre * degree)) << sector;
        EXPECT_DOUBLE_EQ(SectorCentreSine[sector], std::sin(centre * degree)) << sector;
        EXPECT_EQ(SectorCentreBands[sector], centre / AzimuthBandWidthDegrees) << sector;
    }
    for (int edge = 1; edge < 4; ++edge)
        EXPECT_DOUBLE_EQ(SectorEdgeTangent[edge - 1], std::tan(edge * SectorWidthDegrees * degree))
            << edge;
    EXPECT_EQ(4 * SectorWidthDegrees, 90.0);
}

// The rotation forms directions up to asin(sqrt(CapLimit)) from the incident one; a normal
// is refused unseen only beyond 90 degrees more than that, at a cosine below
// -sqrt(CapLimit). A cap raised without the facing-away cosine would refuse rays in silence
// that some attempt could serve; one far below it would cost hosts attempts for nothing.
TEST(Angles, FacingAwayCosineLiesJustBeyondTheWidestDirection) {
    const double widestCosine = std::cos(90.0 * Degree + std::asin(std::sqrt(CapLimit)));
    EXPECT_NEAR(widestCosine, -std::sqrt(CapLimit), 1e-15);
    EXPECT_LT(MinNormalCosineToServe, widestCosine - 1e-4);  // far beyond rounding
    EXPECT_GT(MinNormalCosineToServe, widestCosine - 0.01);
}

TEST(SampleScatterDirection, NormalFacingAwayFromEveryDirectionIsRefusedAfterOneAttempt) {
    const tools::ScatterTable table = TableWithPolarQuantiles(LinearPolarQuantiles(40.0));
    const TableSelection selection{
        101, table.smallAngleCoefficient, table.polarQuantiles.data(),
        reinterpret_cast<const float(*)[AzimuthColumnCount]>(table.azimuthQuantiles.data())};
    const struct {
        double thetaDegrees, nz;
        bool served;
        double length;
    } cases[] = {{0.0, 1.0, true, 1.0},   {24.9, 1.0, true, 1.0},        {0.0, -1.0, false, 1.0},
                 {24.9, -1.0, false, 1.0}, {6.4, -1.0, false, 0.9999996}};  // five-digit cosines
    for (const auto& c : cases) {
        standin::Ray ray = standin::IncidentRay(c.thetaDegrees, 30.0);
        ray.l *= c.length, ray.m *= c.length, ray.n *= c.length;
        const IncidentFrame frame = MakeIncidentFrame(ray.l, ray.m, ray.n, 0.0, 0.0, c.nz);
        DrawGenerator generator;
        SeedDraws(generator, 77.0);
        const ScatteredDirection out =
            SampleScatterDirection(frame, {1.0, 1.0}, selection, generator);
        EXPECT_EQ(out.accepted, c.served) << c.thetaDegrees << " " << c.nz;
        // A refusal this clear stops at the first rejected attempt: its two draws, no more.
        if (!c.served) EXPECT_EQ(generator.uniformDraws, 2);
    }
}

// An incident direction of other than unit length can put every candidate off the unit
// sphere: the sampling retries 1000 times in a row, then takes the next candidate as it is,
// so that such a call still ends with a direction.
TEST(SampleScatterDirection, OffSphereCandidatesAreRetriedAThousandTimesThenTaken) {
    const tools::ScatterTable table = TableWithPolarQuantiles(LinearPolarQuantiles(40.0));
    const TableSelection selection{
        101, table.smallAngleCoefficient, table.polarQuantiles.data(),
        reinterpret_cast<const float(*)[AzimuthColumnCount]>(table.azimuthQuantiles.data())};
    // Every candidate about (3, 0, 0.99) has l' near 3, and n' above 0.
    const IncidentFrame frame = MakeIncidentFrame(3.0, 0.0, 0.99, 0.0, 0.0, 1.0);
    constexpr int ExpectedAttempts = 1000 + 1;
    // A seed without a zero result in those attempts: a restart would reset the count.
    double seed = 1.0;
    for (bool zero = true; zero; seed += zero) {
        DrawGenerator probe;
        SeedDraws(probe, seed);
        zero = false;
        for (int i = 0; i < 2 * ExpectedAttempts; ++i) zero |= UniformDraw(probe) == 0.0;
    }
    DrawGenerator generator;
    SeedDraws(generator, seed);
    const ScatteredDirection out = SampleScatterDirection(frame, {1.0, 1.0}, selection, generator);
    ASSERT_TRUE(out.accepted);
    EXPECT_GT(out.l * out.l + out.m * out.m, 1.0);
    EXPECT_EQ(generator.uniformDraws, 2 * ExpectedAttempts);
}

class DirectionSamplingTest : public FreshPluginTest {
protected:
    void UseTable(const tools::ScatterTable& table) {
        // Some of these tables are faulty on purpose: the sampling must cope with them.
        WriteTableSetOrFail(tables.path(), [&](int) { return table; }, tools::UnsoundTables::Write);
    }
    standin::ScatterResult Scatter(Ray ray, double seed) {
        ray.seed = seed;
        return standin::Scatter(plugin, ray, tables.path());
    }
    TempDir tables;
};

TEST_F(DirectionSamplingTest, KnownAnswerForNormalIncidence) {
    // Polar angle 0.3 degrees per percent and azimuth equal to its column: the direction
    // follows from the seed's third and fourth generator results (the first two choose
    // the table).
    std::array<double, PolarQuantileCount> polar = LinearPolarQuantiles(30.0);
    tools::ScatterTable table = TableWithPolarQuantiles(polar);
    UseTable(table);
    // One seed whose percent draw falls below the first percentile, into the analytic cap.
    double smallAngleSeed = 1.0;
    DrawGenerator generator;
    for (;; ++smallAngleSeed) {
        SeedDraws(generator, smallAngleSeed);
        NonZeroDraw(generator), NonZeroDraw(generator);
        if (UniformDraw(generator) > 0 && UniformDraw(generator) * 100 < 1) break;
    }
    for (double seed : {1.0, 2.0, 12345.0, 4000000000.0, standin::RaySeed(3, 3), smallAngleSeed}) {
        SeedDraws(generator, seed);
        NonZeroDraw(generator), NonZeroDraw(generator);
        const double azimuth = UniformDraw(generator) * 360.0,
                     percent = UniformDraw(generator) * 100.0;
        ASSERT_GT(azimuth, 0.0);
        ASSERT_GT(percent, 0.0);
        const double polarDegrees =
            percent < 1 ? 2 * std::asin(std::sqrt(percent / 200 * table.smallAngleCoefficient)) / Degree
                        : 0.3 * percent;
        const double s = std::sin(polarDegrees * Degree);
        const auto out = Scatter(Ray{}, seed);
        ASSERT_EQ(out.status, 0);
        EXPECT_NEAR(out.l, -s * std::cos(azimuth * Degree), 1e-12) << seed;
        EXPECT_NEAR(out.m, s * std::sin(azimuth * Degree), 1e-12) << seed;
        EXPECT_NEAR(out.n, std::sqrt(1 - s * s), 1e-12) << seed;
    }
}

TEST_F(DirectionSamplingTest, PolarAnglesFollowThePolarQuantiles) {
    std::array<double, PolarQuantileCount> polar{};
    for (int i = 0; i < PolarQuantileCount; ++i) polar[i] = 40.0 * std::pow(i / 100.0, 0.6);
    const tools::ScatterTable table = TableWithPolarQuantiles(polar);
    UseTable(table);

    // Bin i + 1 holds percents from i to i + 1; the 100th percentile closes the last bin.
    const std::vector<double> probability =
        DrawBinProbabilities(100.0, 100, [](double p) { return std::min(static_cast<int>(p), 99); });
    for (const Ray& incident : {Ray{}, standin::IncidentRay(12.0, 40.0), standin::IncidentRay(7.0, 250.0)}) {
        std::vector<int> observed(100, 0);
        std::vector<double> smallAngleFractions;
        for (int i = 0; i < 200000; ++i) {
            const auto out = Scatter(incident, standin::RaySeed(11, i));
            ASSERT_EQ(out.status, 0);
            const double theta = LocalAnglesOf(incident, out).polarDegrees;
            const int bin = static_cast<int>(std::upper_bound(polar.begin() + 1, polar.end() - 1, theta) -
                                             (polar.begin() + 1));
            observed[bin]++;
            // Below the first percentile 1 - cos(theta) is uniform up to coefficient / 100.
            if (bin == 0)
                smallAngleFractions.push_back((1 - std::cos(theta * Degree)) / (table.smallAngleCoefficient / 100));
        }
        EXPECT_GT(ChiSquarePValue(observed, probability), 1e-3);
        const double n = static_cast<double>(smallAngleFractions.size());
        EXPECT_LT(UniformKsDistance(smallAngleFractions), 1.95 / std::sqrt(n));  // 0.1 percent level
    }
}

TEST_F(DirectionSamplingTest, AzimuthsFollowTheRowOfTheirWholeDegree) {
    // Every whole degree of polar angle gets a row of its own shape, and neighbouring
    // rows differ strongly, so that a row taken one off shows.
    tools::ScatterTable table = TableWithPolarQuantiles(LinearPolarQuantiles(55.0));
    for (int row = 0; row < AzimuthRowCount; ++row) {
        const double exponent = (row % 2 == 0 ? 0.5 : 2.0) + row / 110.0;
        for (int column = 0; column < AzimuthColumnCount; ++column)
            table.azimuth(row, column) = static_cast<float>(360.0 * std::pow(column / 360.0, exponent));
    }
    UseTable(table);

    constexpr int Bins = 36;
    const std::vector<double> probability =
        DrawBinProbabilities(360.0, Bins, [](double d) { return std::min(static_cast<int>(d / 10), Bins - 1); });
    for (int row : {0, 3, 30, 54}) {
        std::vector<int> observed(Bins, 0);
        for (int i = 0; i < 400000; ++i) {
            const auto out = Scatter(Ray{}, standin::RaySeed(17, i));
            const LocalAngles angles = LocalAnglesOf(Ray{}, out);
            if (std::floor(angles.polarDegrees) != row || std::fabs(angles.polarDegrees - std::round(angles.polarDegrees)) < 1e-9)
                continue;
            // Column 10b of the row bounds bin b.
            int bin = 0;
            while (bin < Bins - 1 && angles.azimuthDegrees >= table.azimuth(row, 10 * (bin + 1))) ++bin;
            observed[bin]++;
        }
        EXPECT_GT(ChiSquarePValue(observed, probability), 1e-3) << "row " << row;
    }
}

TEST_F(DirectionSamplingTest, WideAnglesTakeTheLastRowAndNeverAStaleCandidate) {
    // Polar quantiles up to 90 degrees: beyond 64.83 the rotation cannot form a direction
    // and the attempt starts over; from 56 on the azimuth comes from the row of 55.
    tools::ScatterTable table = TableWithPolarQuantiles(LinearPolarQuantiles(90.0));
    std::fill(table.azimuthQuantiles.begin(), table.azimuthQuantiles.end(), 45.0f);
    for (int column = 0; column < AzimuthColumnCount; ++column) table.azimuth(55, column) = 135.0f;
    UseTable(table);

    const double widest = std::asin(std::sqrt(0.8191520442889918)) / Degree;
    int beyondLastRow = 0;
    for (int i = 0; i < 20000; ++i) {
        const auto out = Scatter(Ray{}, standin::RaySeed(23, i));
        ASSERT_EQ(out.status, 0);
        const LocalAngles angles = LocalAnglesOf(Ray{}, out);
        ASSERT_LE(angles.polarDegrees, widest + 1e-9);
        EXPECT_NEAR(angles.azimuthDegrees, angles.polarDegrees >= 55.0 ? 135.0 : 45.0, 1e-6);
        beyondLastRow += angles.polarDegrees >= 56.0;
    }
    // About (64.83 - 56) / 64.83 of the accepted rays.
    EXPECT_NEAR(beyondLastRow / 20000.0, (widest - 56.0) / widest, 0.02);
}

TEST_F(DirectionSamplingTest, TablesThatCannotServeRefuseEveryRay) {
    struct Case {
        const char* name;
        double polarDegrees;
    } cases[] = {{"every angle beyond the cap", 70.0}, {"NaN angles", NaN}, {"negative angles", -3.0}};
    for (const auto& c : cases) {
        standin::UnloadPlugin(plugin);
        std::string error;
        ASSERT_TRUE(standin::LoadFreshPlugin(PluginPath(), plugin, error)) << error;
        std::array<double, PolarQuantileCount> polar;
        polar.fill(c.polarDegrees);
        tools::ScatterTable table = TableWithPolarQuantiles(polar);
        table.smallAngleCoefficient = -1.0;  // no small angles either
        UseTable(table);
        for (int i = 0; i < 20; ++i) {
            const Ray ray = standin::IncidentRay(5.0, 5.0);
            const auto out = Scatter(ray, standin::RaySeed(29, i));
            EXPECT_EQ(out.status, -1) << c.name;
            EXPECT_EQ(std::make_tuple(out.l, out.m, out.n), std::make_tuple(ray.l, ray.m, ray.n)) << c.name;
        }
    }
}

TEST_F(DirectionSamplingTest, UndefinedSmallAnglesAreDrawnAgain) {
    // A negative coefficient leaves the first percentile without angles: its draws start
    // over, and every ray gets an angle from the quantiles instead.
    tools::ScatterTable table = TableWithPolarQuantiles(LinearPolarQuantiles(30.0));
    table.smallAngleCoefficient = -0.5;
    UseTable(table);
    for (int i = 0; i < 20000; ++i) {
        const auto out = Scatter(Ray{}, standin::RaySeed(31, i));
        ASSERT_EQ(out.status, 0);
        ASSERT_GE(LocalAnglesOf(Ray{}, out).polarDegrees, 0.3 - 1e-9);
    }
}

}  // namespace
}  // namespace tabscatter::testing
