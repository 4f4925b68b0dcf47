// The scatter models' tables: their polar quantiles against closed forms at normal
// incidence, the mirror symmetry of their azimuth rows, the parameters they refuse, and,
// through the plug-in, the Lambertian model coming out uniform over the projected plane.
#include <cmath>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "table_check.h"
#include "table_from_model.h"
#include "table_models.h"

namespace tabscatter::testing {
namespace {

using tools::ScatterModel;
using tools::ScatterModelKind;

ScatterModel Model(ScatterModelKind kind, double cone, double width = 5.0, double b = 1e-3,
                   double g = 2.0) {
    ScatterModel model;
    model.kind = kind;
    model.coneDegrees = cone;
    model.widthDegrees = width;
    model.b = b;
    model.g = g;
    return model;
}

// At normal incidence |beta - beta0| = sin(theta) and the cosine to the normal is cos(theta),
// so the share within theta is an integral over s = sin(theta) of s times the BSDF shape.
double ClosedFormQuantile(const ScatterModel& model, double p) {
    const double sc = std::sin(model.coneDegrees * Degree);
    double s = 0.0;
    switch (model.kind) {
        case ScatterModelKind::Lambertian: s = std::sqrt(p) * sc; break;
        case ScatterModelKind::Gaussian: {
            const double w = std::sin(model.widthDegrees * Degree);
            const double total = -std::expm1(-sc * sc / (2 * w * w));
            s = std::sqrt(-2 * w * w * std::log1p(-p * total));
            break;
        }
        case ScatterModelKind::Abg: {  // g = 2: the share within s is ln(1 + s^2 / B)
            const double total = std::log1p(sc * sc / model.b);
            s = std::sqrt(model.b * std::expm1(p * total));
            break;
        }
    }
    return std::asin(s) / Degree;
}

TEST(TableModels, PolarQuantilesAtNormalIncidenceFollowTheClosedForms) {
    const ScatterModel models[] = {
        Model(ScatterModelKind::Lambertian, 30.0),
        Model(ScatterModelKind::Lambertian, 55.5),
        Model(ScatterModelKind::Gaussian, 20.0, 5.0),
        Model(ScatterModelKind::Gaussian, 3.0, 0.5),
        Model(ScatterModelKind::Abg, 40.0, 0.0, 1e-3),
        Model(ScatterModelKind::Abg, 40.0, 0.0, 1e-8),  // a peak far narrower than a cell
    };
    for (const ScatterModel& model : models) {
        SCOPED_TRACE(tools::DescribeModel(model));
        const tools::ScatterTable table = tools::TableFromModel(model, {0.0, 0.0});
        for (int percent = 1; percent < 100; ++percent)
            EXPECT_NEAR(table.polarQuantiles[percent], ClosedFormQuantile(model, percent / 100.0),
                        1e-5 * table.polarQuantiles[percent] + 1e-9)
                << "percent " << percent;
        EXPECT_EQ(table.polarQuantiles[0], 0.0);
        EXPECT_EQ(table.polarQuantiles[100], model.coneDegrees);
        // Rotationally symmetric scatter spreads every row evenly.
        for (int row : {0, 10, static_cast<int>(model.coneDegrees)})
            for (int column = 0; column <= 360; column += 15)
                EXPECT_NEAR(table.azimuth(row, column), column, 1e-3) << "row " << row;
        EXPECT_TRUE(tools::TableProblems(table).empty());
    }
}

TEST(TableModels, RowsAreMirrorSymmetricForIncidenceInTheXzPlane) {
    // Mirroring m mirrors the local azimuth about 0, so a[360 - j] = 360 - a[j]; a sign
    // slip in the local frame would break it at oblique incidence.
    for (ScatterModelKind kind :
         {ScatterModelKind::Gaussian, ScatterModelKind::Lambertian, ScatterModelKind::Abg}) {
        const ScatterModel model = tools::DefaultModel(kind);
        SCOPED_TRACE(tools::DescribeModel(model));
        const tools::ScatterTable table = tools::TableFromModel(model, {20.0, 0.0});
        for (int row : {0, 3, 12})
            for (int column = 0; column <= 360; column += 10)
                EXPECT_NEAR(table.azimuth(row, 360 - column), 360.0 - table.azimuth(row, column),
                            2e-3)
                    << "row " << row << " column " << column;
    }
}

TEST(TableModels, TheLobeChangesWithIncidence) {
    // Direction-cosine space stretches the gaussian lobe by 1/cos(incidence) in the plane
    // of incidence, and the Lambertian lobe leans toward the normal: the grid matters.
    const ScatterModel gaussian = tools::DefaultModel(ScatterModelKind::Gaussian);
    EXPECT_GT(tools::TableFromModel(gaussian, {20.0, 0.0}).polarQuantiles[50],
              tools::TableFromModel(gaussian, {0.0, 0.0}).polarQuantiles[50] + 0.1);

    // At incidence (20, 0) the normal lies toward local azimuth 0, where the lobe is
    // densest, so a row's first quarter ends before azimuth 90; at (20, 90) it lies toward
    // azimuth 270 and the first quarter reaches past 90.
    const ScatterModel lambertian = tools::DefaultModel(ScatterModelKind::Lambertian);
    EXPECT_LT(tools::TableFromModel(lambertian, {20.0, 0.0}).azimuth(20, 90), 85.0);
    EXPECT_GT(tools::TableFromModel(lambertian, {20.0, 90.0}).azimuth(20, 90), 90.5);
}

TEST(TableModels, ParametersThatCannotBeTabulatedAreRefusedByName) {
    const struct {
        ScatterModel model;
        const char* named;
    } cases[] = {
        {Model(ScatterModelKind::Lambertian, 56.0), "--cone 56"},
        {Model(ScatterModelKind::Gaussian, 0.0), "--cone 0"},
        {Model(ScatterModelKind::Gaussian, NAN), "--cone nan"},
        {Model(ScatterModelKind::Gaussian, 20.0, 0.0), "--width 0"},
        {Model(ScatterModelKind::Gaussian, 20.0, 90.0), "--width 90"},
        {Model(ScatterModelKind::Abg, 40.0, 5.0, 0.0), "--b 0"},
        {Model(ScatterModelKind::Abg, 40.0, 5.0, 1e-3, 10.5), "--g 10.5"},
        {Model(ScatterModelKind::Abg, 40.0, 5.0, 1e-3, -1.0), "--g -1"},
    };
    for (const auto& c : cases) {
        const std::string problem = tools::ModelParameterProblem(c.model);
        EXPECT_EQ(problem.rfind(c.named, 0), 0u) << problem;
    }
    EXPECT_EQ(tools::ModelParameterProblem(Model(ScatterModelKind::Lambertian, 55.99)), "");
}

// Through the plug-in: Lambertian scatter is uniform over the (l, m) plane within the
// cone, whatever the incidence. Counted in cells that lie wholly inside the cone, the
// rays must spread evenly over them.
class LambertianThroughThePlugin : public FreshPluginTest {};

TEST_F(LambertianThroughThePlugin, IsUniformOverTheProjectedPlane) {
    const ScatterModel model = tools::DefaultModel(ScatterModelKind::Lambertian);
    TempDir dir;
    const std::vector<tools::ScatterTable> tables = tools::ModelTableSet(model, 4);
    WriteTableSetOrFail(dir.path(), [&](int id) { return tables[TableIndexForId(id)]; });

    // Grid nodes, so that one table serves; the second one mirrors l (sL = -1).
    const struct {
        double polar, azimuth;
    } incidences[] = {{15.0, 45.0}, {10.0, 120.0}};
    constexpr int Rays = 200000;
    constexpr double Cell = 0.05;
    constexpr int Cells = 40;  // over l and m from -1 to 1
    for (const auto& incidence : incidences) {
        SCOPED_TRACE("incidence " + std::to_string(incidence.polar) + ", " +
                     std::to_string(incidence.azimuth));
        const standin::Ray incident = standin::IncidentRay(incidence.polar, incidence.azimuth);
        const auto inCone = [&](double l, double m) {
            const double n = std::sqrt(std::max(0.0, 1 - l * l - m * m));
            const double cosine = l * incident.l + m * incident.m + n * incident.n;
            return std::acos(std::min(1.0, cosine)) / Degree < model.coneDegrees;
        };
        std::vector<long> counts(Cells * Cells, 0);
        for (int i = 0; i < Rays; ++i) {
            standin::Ray ray = incident;
            ray.seed = standin::RaySeed(7, i);
            const standin::ScatterResult out = standin::Scatter(plugin, ray, dir.path());
            ASSERT_EQ(out.status, 0);
            const int column = static_cast<int>(std::floor((out.l + 1) / Cell));
            const int row = static_cast<int>(std::floor((out.m + 1) / Cell));
            ++counts[row * Cells + column];
        }
        long inside = 0;
        std::vector<long> insideCounts;
        for (int row = 0; row < Cells; ++row)
            for (int column = 0; column < Cells; ++column) {
                const double l = -1 + column * Cell, m = -1 + row * Cell;
                if (inCone(l, m) && inCone(l + Cell, m) && inCone(l, m + Cell) &&
                    inCone(l + Cell, m + Cell)) {
                    insideCounts.push_back(counts[row * Cells + column]);
                    inside += counts[row * Cells + column];
                }
            }
        ASSERT_GT(insideCounts.size(), 100u);
        const double expected = static_cast<double>(inside) / insideCounts.size();
        double chiSquare = 0.0;
        for (long count : insideCounts) chiSquare += (count - expected) * (count - expected) / expected;
        EXPECT_GT(ChiSquareUpperTail(chiSquare, static_cast<int>(insideCounts.size()) - 1), 1e-3)
            << "chi-square " << chiSquare << " over " << insideCounts.size() << " cells";
    }
}

}  // namespace
}  // namespace tabscatter::testing
