// Which table serves a ray: bilinear weights over the four tables around the incident
// direction, refusal beyond the 25-degree edge, and the quadrant fold.
#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "model/angles.h"
#include "model/node_choice_by_cosines.h"
#include "model/table_choice.h"
#include "plugin_fixture.h"

namespace tabscatter::testing {
namespace {

using standin::Ray;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int Refused = 0;

class TableChoiceTest : public FreshPluginTest {
protected:
    void SetUp() override {
        FreshPluginTest::SetUp();
        WriteTableSetOrFail(tables.path(), TaggedTable);
    }
    TempDir tables;
};

// Probability that a draw k/32767, k = 1..32767, lies below a fraction.
double ProbabilityDrawBelow(double fraction) {
    int count = 0;
    for (int k = 1; k <= 32767; ++k) count += k / 32767.0 < fraction;
    return count / 32767.0;
}

// What the tables around a unit incident direction should serve, outcome by outcome.
std::map<int, double> ExpectedOutcomes(const Ray& ray) {
    double theta = std::acos(ray.n) / Degree;
    double phi = std::atan2(std::fabs(ray.m), std::fabs(ray.l)) / Degree;
    if (theta < 0.001) theta = phi = 0.0;
    const int polarBand = static_cast<int>(theta / 5) + 1;
    const int azimuthBand = static_cast<int>(phi / 15) + 1;
    const double up = ProbabilityDrawBelow((theta - 5 * (polarBand - 1)) * 0.2);
    const double right = ProbabilityDrawBelow((phi - 15 * (azimuthBand - 1)) / 15);
    std::map<int, double> expected;
    const int lowerId = 100 * polarBand + azimuthBand;
    const std::pair<int, double> corners[] = {{lowerId, (1 - up) * (1 - right)},
                                              {lowerId + 100, up * (1 - right)},
                                              {lowerId + 1, (1 - up) * right},
                                              {lowerId + 101, up * right}};
    for (const auto& [id, weight] : corners)
        if (weight > 0) expected[id > MaxTableId ? Refused : id] += weight;
    return expected;
}

struct ChoiceCase {
    const char* name;
    Ray ray;
};

Ray Incident(double l, double m, double n) {
    Ray ray;
    ray.l = l, ray.m = m, ray.n = n;
    return ray;
}

TEST_F(TableChoiceTest, TablesServeInTheProportionsOfBilinearWeights) {
    const ChoiceCase cases[] = {
        {"worked example", Incident(0.1, 0.05, 0.99373)},
        {"cell centre", standin::IncidentRay(12.5, 37.5)},
        {"fold edge at 0 degrees", Incident(std::sin(8 * Degree), 0.0, std::cos(8 * Degree))},
        {"fold edge at 90 degrees", Incident(-0.0, std::sin(8 * Degree), std::cos(8 * Degree))},
        {"upper azimuth band", standin::IncidentRay(3.0, 82.0)},
        {"refusal band", standin::IncidentRay(22.5, 50.0)},
        {"third quadrant", standin::IncidentRay(17.0, 200.0)},
        {"near-normal, any quadrant", standin::IncidentRay(0.0005, 225.0)},
        {"on the 25-degree edge", standin::IncidentRay(25.0, 10.0)},
        {"grazing", standin::IncidentRay(80.0, 10.0)},
    };
    constexpr int Rays = 40000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<int, double> expected = ExpectedOutcomes(c.ray);
        std::map<int, int> observed;
        for (int i = 0; i < Rays; ++i) {
            Ray ray = c.ray;
            ray.seed = standin::RaySeed(2024, i);
            const auto out = standin::Scatter(plugin, ray, tables.path());
            observed[out.status == 0 ? IdForTagDegrees(LocalAnglesOf(ray, out).azimuthDegrees) : Refused]++;
        }
        double chiSquare = 0.0;
        for (const auto& [id, count] : observed)
            ASSERT_TRUE(expected.count(id)) << "table " << id << " served " << count << " rays";
        for (const auto& [id, probability] : expected) {
            const double mean = probability * Rays;
            chiSquare += (observed[id] - mean) * (observed[id] - mean) / mean;
        }
        if (expected.size() > 1)
            EXPECT_GT(ChiSquareUpperTail(chiSquare, static_cast<int>(expected.size()) - 1), 1e-3)
                << "chi-square " << chiSquare;
    }
}

TEST_F(TableChoiceTest, WorkedExampleWeights) {
    const std::map<int, double> expected = ExpectedOutcomes(Incident(0.1, 0.05, 0.99373));
    const std::map<int, double> published = {{202, 0.164}, {302, 0.065}, {203, 0.552}, {303, 0.219}};
    ASSERT_EQ(expected.size(), published.size());
    for (const auto& [id, weight] : published) EXPECT_NEAR(expected.at(id), weight, 0.0006) << id;
}

TEST_F(TableChoiceTest, RefusalGrowsAcrossTheBandFrom20To25Degrees) {
    const struct {
        double thetaDegrees, refusedFraction;
    } cases[] = {{19.9, 0.0}, {20.0, 0.0}, {21.0, 0.2}, {22.5, 0.5}, {24.5, 0.9}, {25.0, 1.0}, {40.0, 1.0}};
    constexpr int Rays = 20000;
    for (const auto& c : cases) {
        int refused = 0;
        for (int i = 0; i < Rays; ++i)
            refused += standin::Scatter(plugin, standin::IncidentRay(c.thetaDegrees, 33.0, standin::RaySeed(7, i)), tables.path())
                           .status == -1;
        const double sigma = std::sqrt(c.refusedFraction * (1 - c.refusedFraction) / Rays);
        EXPECT_NEAR(refused / double(Rays), c.refusedFraction, 5 * sigma + 1e-3) << c.thetaDegrees;
    }
}

TEST_F(TableChoiceTest, MirroredIncidenceGivesTheMirroredDirectionBitForBit) {
    for (const Ray& base : {standin::IncidentRay(6.4, 26.6), standin::IncidentRay(18.0, 80.0), standin::IncidentRay(23.0, 3.0)}) {
        for (int i = 0; i < 200; ++i) {
            Ray ray = base;
            ray.seed = standin::RaySeed(99, i);
            const auto out = standin::Scatter(plugin, ray, tables.path());
            for (const auto [sL, sM] : {std::pair{-1.0, 1.0}, {1.0, -1.0}, {-1.0, -1.0}}) {
                Ray mirrored = ray;
                mirrored.l *= sL, mirrored.m *= sM;
                const auto image = standin::Scatter(plugin, mirrored, tables.path());
                ASSERT_EQ(image.status, out.status);
                if (out.status != 0) continue;
                EXPECT_EQ(image.l, sL * out.l);
                EXPECT_EQ(image.m, sM * out.m);
                EXPECT_EQ(image.n, out.n);
            }
        }
    }
}

// Near the axis the classification skips acos; every cosine it skips for must be one whose
// angle lies below the threshold, and the first cosines it computes must stay near it.
TEST(SurelyNormalCosine, EveryCosineFromItToOneIsBelowTheNormalThreshold) {
    int skipped = 0;
    for (double n = SurelyNormalCosine; n <= 1.0; n = std::nextafter(n, 2.0), ++skipped)
        ASSERT_LT(std::acos(n) * DegreesPerRadian, NormalIncidenceThresholdDegrees) << n;
    EXPECT_GT(skipped, 1000000);
    const double below = std::nextafter(SurelyNormalCosine, 0.0);
    EXPECT_GT(std::acos(below) * DegreesPerRadian, 0.0009);
}

TEST_F(TableChoiceTest, DirectionsThatAreNoUnitVectorAreRefused) {
    const double justAboveOne = std::nextafter(1.0, 2.0);
    const double n = std::cos(18 * Degree);
    const ChoiceCase cases[] = {
        {"NaN n", Incident(0.0, 0.0, NaN)},
        {"n just above 1", Incident(0.0, 0.0, justAboveOne)},
        {"n of 2", Incident(0.0, 0.0, 2.0)},
        {"NaN l off the axis", Incident(NaN, 0.1, n)},
        {"NaN m off the axis", Incident(0.1, NaN, n)},
        {"-0 l, +0 m off the axis", Incident(-0.0, 0.0, n)},
        {"-0 l, -0 m off the axis", Incident(-0.0, -0.0, n)},
        {"along the y axis", Incident(0.0, 1.0, 0.0)},
        {"backwards", Incident(0.0, 0.0, -1.0)},
    };
    for (const auto& c : cases) {
        for (int i = 0; i < 50; ++i) {
            Ray ray = c.ray;
            ray.seed = standin::RaySeed(5, i);
            const auto out = standin::Scatter(plugin, ray, tables.path());
            ASSERT_EQ(out.status, -1) << c.name;
            EXPECT_TRUE(std::memcmp(&out.l, &ray.l, sizeof(double)) == 0 &&
                        std::memcmp(&out.m, &ray.m, sizeof(double)) == 0 &&
                        std::memcmp(&out.n, &ray.n, sizeof(double)) == 0)
                << c.name << ": elements 4 to 6 changed";
        }
    }
}

}  // namespace
}  // namespace tabscatter::testing
