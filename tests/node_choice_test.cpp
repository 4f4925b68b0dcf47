// The grid node told from the direction cosines must be the node the angles choose, for
// every ray and pair of draws it decides, above all next to the edges where a rounding of
// the angles could tip the choice; and it must decide nearly every ordinary ray.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

#include "model/angles.h"
#include "model/node_choice_by_cosines.h"
#include "model/table_choice.h"

namespace tabscatter {
namespace {

constexpr double Degree = RadiansPerDegree;

double Draw(int k) { return k / 32767.0; }

// Checks one ray and pair of draws; returns whether the cosines decided.
bool ExpectSameChoiceWhereDecided(double l, double m, double n, double r1, double r2) {
    const NodeChoice byCosines = ChooseNodeByCosines(l, m, n, r1, r2);
    if (!byCosines.decided) return false;
    const NodeChoice byAngles = ChooseNodeFromAngles(l, m, n, r1, r2);
    EXPECT_TRUE(byCosines.tableId == byAngles.tableId &&
                byCosines.signs.sL == byAngles.signs.sL && byCosines.signs.sM == byAngles.signs.sM &&
                (byCosines.tableId == 0 ||
                 byCosines.tableIndex == TableIndexForId(byCosines.tableId)))
        << std::hexfloat << "l " << l << " m " << m << " n " << n << " r1 " << r1 << " r2 " << r2
        << std::defaultfloat << ": cosines chose " << byCosines.tableId << ", angles "
        << byAngles.tableId;
    return true;
}

// Walks n across `edge` in single steps of the last place and then in steps of about the
// margin, so that both sides and the rounding right at the edge are met.
template <typename Check>
void AcrossCosine(double edge, Check check) {
    double below = edge, above = edge;
    for (int step = 0; step < 300; ++step) {
        check(below), check(above);
        below = std::nextafter(below, 0.0), above = std::nextafter(above, 2.0);
    }
    for (double offset = 1e-16; offset < 1e-6; offset *= 1.5)
        check(edge - offset), check(edge + offset);
}

TEST(NodeChoiceByCosines, AgreesWithTheAnglesOverRandomRaysAndDecidesAllInsideTheGrid) {
    std::mt19937_64 generator(20261214);
    std::uniform_real_distribution<double> polar(0.0, 30.0), azimuth(-180.0, 180.0);
    std::uniform_int_distribution<int> result(1, 32767);
    constexpr int Rays = 400000;
    int inside = 0, decided = 0;
    for (int i = 0; i < Rays; ++i) {
        const double theta = polar(generator) * Degree, phi = azimuth(generator) * Degree;
        const double l = std::sin(theta) * std::cos(phi), m = std::sin(theta) * std::sin(phi);
        const bool ordinary = theta > 0.01 * Degree && theta < 24.99 * Degree;
        const bool chosen = ExpectSameChoiceWhereDecided(l, m, std::cos(theta),
                                                         Draw(result(generator)),
                                                         Draw(result(generator)));
        inside += ordinary, decided += ordinary && chosen;
    }
    // Off the axis and inside the grid a ray near an edge falls back on that edge's angle
    // alone: every such ray is decided here, none is left to the whole angle path.
    EXPECT_EQ(decided, inside);
}

TEST(NodeChoiceByCosines, AgreesNextToThePolarBandEdgesAndTheNormalThreshold) {
    const double edges[] = {0.0009, 0.001, 5.0, 10.0, 15.0, 20.0, 25.0};
    for (double edgeDegrees : edges)
        for (int k : {1, 2, 16384, 32766, 32767})
            AcrossCosine(std::cos(edgeDegrees * Degree), [&](double n) {
                // (l, m) along (0.6, 0.8) or its opposite, scaled to the polar angle's sine.
                const double s = std::sqrt(1.0 - n * n);
                ExpectSameChoiceWhereDecided(0.6 * s, 0.8 * s, n, Draw(k), Draw(12345));
                ExpectSameChoiceWhereDecided(-0.6 * s, -0.8 * s, n, Draw(k), Draw(12345));
            });
    EXPECT_TRUE(ExpectSameChoiceWhereDecided(-0.0, 0.0, 1.0, Draw(1), Draw(1)));
}

TEST(NodeChoiceByCosines, AgreesNextToTheAngleADrawStandsFor) {
    std::mt19937_64 generator(7);
    std::uniform_int_distribution<int> result(1, 32767), band(0, 4), azimuthBand(0, 5);
    for (int trial = 0; trial < 200; ++trial) {
        // Polar: the cosine of 5(p - 1) + 5 r1 degrees.
        const int k1 = result(generator);
        const double theta = (5.0 * band(generator) + 5.0 * Draw(k1)) * Degree;
        AcrossCosine(std::cos(theta), [&](double n) {
            const double s = std::sqrt(1.0 - n * n);
            ExpectSameChoiceWhereDecided(0.28 * s, -0.96 * s, n, Draw(k1), Draw(20000));
        });

        // Azimuth: the direction at 15(a - 1) + 15 r2 degrees, turned by a few units in the
        // last place and then by about the margin.
        const int k2 = result(generator);
        const double phi = (15.0 * azimuthBand(generator) + 15.0 * Draw(k2)) * Degree;
        const double sine = std::sin(12.0 * Degree), n = std::cos(12.0 * Degree);
        const double x = sine * std::cos(phi), y = sine * std::sin(phi);
        double below = y, above = y;
        for (int step = 0; step < 300; ++step) {
            ExpectSameChoiceWhereDecided(-x, below, n, Draw(9000), Draw(k2));
            ExpectSameChoiceWhereDecided(-x, above, n, Draw(9000), Draw(k2));
            below = std::nextafter(below, 0.0), above = std::nextafter(above, 1.0);
        }
        for (double turn = 1e-16; turn < 1e-6; turn *= 1.5)
            for (double sign : {-1.0, 1.0})
                ExpectSameChoiceWhereDecided(sine * std::cos(phi + sign * turn),
                                             sine * std::sin(phi + sign * turn), n, Draw(9000),
                                             Draw(k2));
    }
}

TEST(NodeChoiceByCosines, AgreesNextToTheAzimuthBandEdges) {
    const double sine = std::sin(7.0 * Degree), n = std::cos(7.0 * Degree);
    for (int edge = 0; edge <= 6; ++edge)
        for (int k : {1, 16384, 32767})
            for (double turn = -1e-6; turn <= 1e-6; turn += 1e-6 / 4096) {
                const double phi = 15.0 * edge * Degree + turn;
                ExpectSameChoiceWhereDecided(sine * std::cos(phi), sine * std::sin(phi), n,
                                             Draw(3000), Draw(k));
            }
}

// The two series against acos and atan2 over the whole range each serves, densest where
// the terms left out weigh most (the 25-degree edge, the sectors' edges): within the 1e-9
// bands that the decision margin allows for, a thousandth of it.
TEST(NodeChoiceByCosines, SeriesAgreeWithAcosAndAtan2AcrossTheirRange) {
    constexpr double Bound = BandDecisionMargin / 1000;
    double worstPolar = 0.0, worstPolarDegrees = 0.0;
    auto checkPolar = [&](double n) {
        const double exact = std::acos(n) * DegreesPerRadian / PolarBandWidthDegrees;
        const double error = std::fabs(PolarBands(n) - exact);
        if (error > worstPolar) worstPolar = error, worstPolarDegrees = std::acos(n) / Degree;
    };
    constexpr int Steps = 200000;
    for (int i = 0; i <= Steps; ++i)
        checkPolar(NormalIncidenceCosine + (FarPolarEdgeCosine - NormalIncidenceCosine) * i / Steps);
    for (double n = FarPolarEdgeCosine, k = 0; k < 1000; ++k) checkPolar(n = std::nextafter(n, 1.0));
    for (double degrees = 24.9; degrees < 25.0; degrees += 1e-5) checkPolar(std::cos(degrees * Degree));
    EXPECT_LT(worstPolar, Bound) << "at " << worstPolarDegrees << " degrees";

    double worstAzimuth = 0.0, worstAzimuthDegrees = 0.0;
    auto checkAzimuth = [&](double phi) {
        const double x = std::cos(phi), y = std::sin(phi);
        if (!(x > 0.0 && y > 0.0)) return;
        const double exact = std::atan2(y, x) * DegreesPerRadian / AzimuthBandWidthDegrees;
        const double error = std::fabs(AzimuthBands(x, y) - exact);
        if (error > worstAzimuth) worstAzimuth = error, worstAzimuthDegrees = phi / Degree;
    };
    for (int i = 0; i <= Steps; ++i) checkAzimuth(90.0 * i / Steps * Degree);
    for (int edge = 1; edge <= 3; ++edge)
        for (double turn = -1e-6; turn <= 1e-6; turn += 1e-9)
            checkAzimuth(SectorWidthDegrees * edge * Degree + turn);
    EXPECT_LT(worstAzimuth, Bound) << "at " << worstAzimuthDegrees << " degrees";
}

// What the cosines must leave to the angles: the rays on which the angles take their
// special turns (the fold edges, signed zeros, NaNs, directions beyond the tables).
TEST(NodeChoiceByCosines, LeavesSpecialRaysToTheAngles) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double Inf = std::numeric_limits<double>::infinity();
    const double s = std::sin(10.0 * Degree), n = std::cos(10.0 * Degree);
    const struct {
        const char* name;
        double l, m, n;
    } rays[] = {
        {"l = 0", 0.0, s, n},
        {"l = -0", -0.0, s, n},
        {"m = 0", s, 0.0, n},
        {"m = -0", -s, -0.0, n},
        {"NaN l", NaN, s, n},
        {"infinite m", s, Inf, n},
        {"NaN n", 0.1, 0.1, NaN},
        {"n above 1", 1e-9, 1e-9, 1.0000000000000002},
        {"25 degrees and more", 0.5, 0.5, std::cos(40.0 * Degree)},
        {"no unit vector", 0.1, 0.1, -3.0},
    };
    for (const auto& ray : rays)
        EXPECT_FALSE(ChooseNodeByCosines(ray.l, ray.m, ray.n, Draw(100), Draw(200)).decided)
            << ray.name;
}

}  // namespace
}  // namespace tabscatter
