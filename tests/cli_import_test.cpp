// tabscatter import from the command line: a measurement file becomes a sound set with a
// report; bad input and an existing set are refused with one clear message, and a refused
// import leaves the folder exactly as it was.
#include <filesystem>
#include <iomanip>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"
#include "plugin_fixture.h"
#include "sampled_measurement.h"
#include "table_check.h"

namespace tabscatter::testing {
namespace {

namespace fs = std::filesystem;

// A gaussian lobe of 4 degrees, on a coarse grid so that the tests stay quick.
std::string MeasurementCsv(const std::vector<double>& incidences, bool inPlaneOnly = false) {
    tools::GoniometerGrid grid;
    grid.incidentPolarDegrees = incidences;
    grid.scatterPolarStepDegrees = 1.0;
    grid.scatterPolarMaxDegrees = 50.0;
    grid.scatterAzimuthStepDegrees = inPlaneOnly ? 180.0 : 3.0;
    const tools::Measurement measurement =
        tools::SampledMeasurement(grid, [](double ti, double pi, double ts, double ps) {
            const tools::PlaneOffset o = tools::OffsetInPlaneOfIncidence(ti, pi, ts, ps);
            const double w = std::sin(4 * Degree);
            return std::exp(-0.5 * (o.along * o.along + o.across * o.across) / (w * w));
        });
    std::ostringstream csv;
    csv << "theta_i,phi_i,theta_s,phi_s,bsdf,bsdf_red\n";
    for (const tools::MeasuredIncidence& incidence : measurement.incidences)
        for (const tools::ScatterSample& s : incidence.samples)
            csv << incidence.polarDegrees << "," << incidence.azimuthDegrees << ","
                << s.polarDegrees << "," << s.azimuthDegrees << "," << s.bsdf << ","
                << 0.5 * s.bsdf << "\n";
    return csv.str();
}

class ImportCommand : public ::testing::Test {
protected:
    TempDir scratch;
    std::string tables = scratch.path() + "/tables";
    std::string file = scratch.path() + "/meas.csv";
};

TEST_F(ImportCommand, WritesASoundSetAndReportsIt) {
    WriteText(file, MeasurementCsv({0.0, 20.0}));
    const CommandRun run = Tabscatter({"import", tables, file, "--threads", "4"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(tools::Sound(tools::CheckTableSet(tables)));
    EXPECT_NE(run.out.find("value column: bsdf (also in the file: bsdf_red"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  101    measured at 0 deg"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  305    interpolated between 0 and 20 deg"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Wrote 35 tables below " + tables), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "");
}

// A second plug-in built with another table name reads its own files: the import writes
// them, and nothing under the default name.
TEST_F(ImportCommand, WritesTheSetOfAnotherTableName) {
    WriteText(file, MeasurementCsv({0.0, 20.0}));
    const CommandRun run = Tabscatter({"import", tables, file, "--table-name", "ZUL/FROSTED"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(tools::Sound(tools::CheckTableSet(tables, "ZUL/FROSTED")));
    EXPECT_TRUE(tools::ExistingTableFiles(tables).empty());
}

// The sample measurement in the repository: a noisy lab file in the ASTM layout.
TEST_F(ImportCommand, ImportsTheSampleMeasurement) {
    const CommandRun run = Tabscatter({"import", tables, TABSCATTER_SAMPLE_MEASUREMENT});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(tools::Sound(tools::CheckTableSet(tables)));
    EXPECT_EQ(run.err, "");
}

TEST_F(ImportCommand, InPlaneScanNeedsSymmetric) {
    WriteText(file, MeasurementCsv({0.0, 20.0}, true));
    const CommandRun refused = Tabscatter({"import", tables, file});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(file + ":2: "), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("--symmetric"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(tables));
    const CommandRun run = Tabscatter({"import", tables, file, "--symmetric"});
    EXPECT_EQ(run.status, 0) << run.err;
}

TEST_F(ImportCommand, ReplacesASetOnlyWithForce) {
    ASSERT_EQ(Tabscatter({"make-tables", tables}).status, 0);
    const auto before = FolderContents(tables);
    WriteText(file, MeasurementCsv({0.0, 20.0}));
    const CommandRun refused = Tabscatter({"import", tables, file});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("--force"), std::string::npos) << refused.err;
    EXPECT_EQ(FolderContents(tables), before);
    const CommandRun run = Tabscatter({"import", tables, file, "--force"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(FolderContents(tables), before);
}

struct RefusedCase {
    const char* name;
    std::string csv;
    std::vector<std::string> options;
    int status;
    const char* says;
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class ImportCommandRefuses : public ImportCommand,
                             public ::testing::WithParamInterface<RefusedCase> {};

// With --force, so that only the input is to blame: the set already there stays, byte for byte.
TEST_P(ImportCommandRefuses, LeavesTheSetAsItWas) {
    const RefusedCase& c = GetParam();
    ASSERT_EQ(Tabscatter({"make-tables", tables, "--model", "abg"}).status, 0);
    const auto before = FolderContents(tables);
    WriteText(file, c.csv);
    std::vector<std::string> arguments{"import", tables, file, "--force"};
    arguments.insert(arguments.end(), c.options.begin(), c.options.end());
    const CommandRun run = Tabscatter(arguments);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), c.status == 1 ? 1 : 2) << run.err;
    EXPECT_EQ(FolderContents(tables), before);
}

const std::string Header = "theta_i,phi_i,theta_s,phi_s,bsdf\n";

INSTANTIATE_TEST_SUITE_P(
    Inputs, ImportCommandRefuses,
    ::testing::Values(
        RefusedCase{"TooFewSamples",
                    MeasurementCsv({0.0}) + "20,0,20,180,1,1\n20,0,21,180,0.5,0.5\n", {}, 1,
                    "too few to make a lobe"},
        RefusedCase{"InPlaneOnly", MeasurementCsv({0.0}, true), {}, 1, "meas.csv:2: "},
        RefusedCase{"NoNumber", Header + "0,0,1,0,1\n0,0,2,0,abc\n", {}, 1, "meas.csv:3"},
        RefusedCase{"EmptyFile", "", {}, 1, "meas.csv"},
        RefusedCase{"NoSuchColumn", MeasurementCsv({0.0}), {"--column", "green"}, 1, "green"},
        RefusedCase{"ConeTooWide", MeasurementCsv({0.0}), {"--cone", "60"}, 2, "--cone 60"},
        RefusedCase{"ConeZero", MeasurementCsv({0.0}), {"--cone", "0"}, 2, "--cone 0"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tabscatter::testing

namespace tabscatter::testing {
namespace {

// How the command reads a file that is not as the importer expects by default: each case
// is refused with one set of options, naming what to change, and imports with the other.
struct ReadOptionCase {
    const char* name;
    std::string csv;
    std::vector<std::string> refusedWith;
    const char* refusal;  // in the message
    std::vector<std::string> importsWith;
    const char* report;   // in the report
};

void PrintTo(const ReadOptionCase& c, std::ostream* out) { *out << c.name; }

// The 4-degree lobe at 0 and 20 deg with its angle columns rewritten: in radians, or with
// each incidence's angles jittered by 0.02 deg, or under a BRDF column.
std::string Rewritten(const std::string& csv, double angleScale, double jitter,
                      const std::string& header) {
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    std::ostringstream out;
    out << header << "\n";
    for (int row = 0; std::getline(in, line); ++row) {
        std::istringstream fields(line);
        std::string field;
        for (int k = 0; std::getline(fields, field, ','); ++k) {
            double value = std::stod(field);
            if (k < 4) value = value * angleScale + (k < 2 && row % 2 ? jitter : 0.0);
            out << (k ? "," : "") << std::setprecision(12) << value;
        }
        out << "\n";
    }
    return out.str();
}

class ImportReadOption : public ImportCommand,
                         public ::testing::WithParamInterface<ReadOptionCase> {};

TEST_P(ImportReadOption, IsRefusedWithoutAndImportsWith) {
    const ReadOptionCase& c = GetParam();
    WriteText(file, c.csv);
    std::vector<std::string> arguments{"import", tables, file};
    arguments.insert(arguments.end(), c.refusedWith.begin(), c.refusedWith.end());
    const CommandRun refused = Tabscatter(arguments);
    EXPECT_EQ(refused.status, 1) << refused.out;
    EXPECT_NE(refused.err.find(c.refusal), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(tables));
    arguments = {"import", tables, file};
    arguments.insert(arguments.end(), c.importsWith.begin(), c.importsWith.end());
    const CommandRun run = Tabscatter(arguments);
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(tools::Sound(tools::CheckTableSet(tables)));
    EXPECT_NE(run.out.find(c.report), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("at 2 incidences"), std::string::npos) << run.out;
}

const std::string Lobe = MeasurementCsv({0.0, 20.0});
const std::string Columns = "theta_i,phi_i,theta_s,phi_s,bsdf,bsdf_red";

INSTANTIATE_TEST_SUITE_P(
    Files, ImportReadOption,
    ::testing::Values(
        ReadOptionCase{"Radians", Rewritten(Lobe, Degree, 0.0, Columns), {},
                       "look like radians", {"--radians"},
                       "scatter taken as: transmission (the file does not say"},
        ReadOptionCase{"Reflection",
                       Rewritten(Lobe, 1.0, 0.0, "theta_i,phi_i,theta_s,phi_s,brdf,brdf_red"),
                       {}, "the file holds reflection", {"--reflection-as-forward"},
                       "reflection taken as forward scatter"}),
    [](const auto& info) { return std::string(info.param.name); });

// An encoder's jitter of 0.02 deg lies within the default tolerance, and the report says
// how many readings were taken as one incidence; a tolerance below it splits each in two.
TEST_F(ImportCommand, IncidencesWithinTheToleranceAreOne) {
    WriteText(file, Rewritten(Lobe, 1.0, 0.02, Columns));
    const CommandRun run = Tabscatter({"import", tables, file});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("at 2 incidences"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("taken as one incidence (within 0.05 deg"), std::string::npos)
        << run.out;
    const CommandRun split =
        Tabscatter({"import", tables, file, "--force", "--incidence-tolerance", "0.001"});
    ASSERT_EQ(split.status, 0) << split.err;
    EXPECT_NE(split.out.find("at 4 incidences"), std::string::npos) << split.out;
}

}  // namespace
}  // namespace tabscatter::testing
