// The measurement reader: both layouts into one record in degrees, incidences grouped and
// sorted, repeated directions averaged, negative readings counted as 0, and every kind of
// bad input refused with one line naming the file, the line and the column.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "measurement.h"

namespace tabscatter::testing {
namespace {

namespace fs = std::filesystem;
using tools::Measurement;
using tools::MeasurementFormat;
using tools::MeasurementReadOptions;

constexpr double Pi = 3.14159265358979323846;

Measurement ParseOrFail(const std::string& text, const MeasurementReadOptions& options = {}) {
    Measurement measurement;
    std::string error;
    EXPECT_TRUE(tools::ParseMeasurement(text, "meas", options, measurement, error)) << error;
    return measurement;
}

// Radians as a lab's file gives them.
std::string Rad(double degrees) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", degrees * Pi / 180.0);
    return text;
}

TEST(MeasurementReader, AstmHeaderKeywordsAndRadians) {
    const std::string text =
        "\xEF\xBB\xBF# written by the bench\r\n"
        "SOURCE  bench 2\r\n"
        "SAMPLE_NAME diffuser, batch 3\r\n"
        "\r\n"
        "NUM_POINTS 3\r\n"
        "VARS theta_i,phi_i,theta_s,phi_s,BSDF_550,BSDF_633\r\n"
        "0," + Rad(30) + "," + Rad(10) + "," + Rad(200) + ",0.5,0.25\r\n"
        "# a comment among the rows\r\n"
        "0 0 " + Rad(90) + " " + Rad(-90) + " 1.5e-3 2\r\n"  // blanks also separate
        "0,0,1.5707964,6.2831854,+7,8\r\n";                  // rounded radians: 90 and 360 deg
    const Measurement m = ParseOrFail(text);
    EXPECT_EQ(m.column, "BSDF_550");
    EXPECT_EQ(m.valueColumns, (std::vector<std::string>{"BSDF_550", "BSDF_633"}));
    EXPECT_EQ(m.sampleCount, 3u);
    ASSERT_EQ(m.incidences.size(), 2u);

    const tools::MeasuredIncidence& normal = m.incidences[0];
    EXPECT_EQ(normal.polarDegrees, 0.0);
    EXPECT_EQ(normal.firstLine, 9);
    ASSERT_EQ(normal.samples.size(), 2u);
    EXPECT_NEAR(normal.samples[0].polarDegrees, 90.0, 1e-9);
    EXPECT_NEAR(normal.samples[0].azimuthDegrees, 270.0, 1e-9);
    EXPECT_DOUBLE_EQ(normal.samples[0].bsdf, 1.5e-3);
    EXPECT_EQ(normal.samples[1].polarDegrees, 90.0);
    EXPECT_EQ(normal.samples[1].azimuthDegrees, 0.0);
    EXPECT_EQ(normal.samples[1].bsdf, 7.0);

    const tools::MeasuredIncidence& oblique = m.incidences[1];
    EXPECT_NEAR(oblique.azimuthDegrees, 30.0, 1e-9);
    EXPECT_EQ(oblique.firstLine, 7);
    ASSERT_EQ(oblique.samples.size(), 1u);
    EXPECT_NEAR(oblique.samples[0].polarDegrees, 10.0, 1e-9);
    EXPECT_NEAR(oblique.samples[0].azimuthDegrees, 200.0, 1e-9);

    MeasurementReadOptions second;
    second.column = "bsdf_633";  // names match without regard to case
    const Measurement other = ParseOrFail(text, second);
    EXPECT_EQ(other.column, "BSDF_633");
    EXPECT_EQ(other.incidences[0].samples[0].bsdf, 2.0);
}

TEST(MeasurementReader, CsvColumnsInAnyOrderInDegrees) {
    const Measurement m = ParseOrFail(
        "# angles in degrees\n"
        "Phi_S , value,THETA_I,\"theta_s\",phi_i , other\n"
        "-30, 0.1, 20, 5, 0, 9\n"
        "360, 0.2, 20, 6, 0, 9\n");
    EXPECT_EQ(m.column, "value");
    EXPECT_EQ(m.valueColumns, (std::vector<std::string>{"value", "other"}));
    ASSERT_EQ(m.incidences.size(), 1u);
    EXPECT_EQ(m.incidences[0].polarDegrees, 20.0);
    EXPECT_EQ(m.incidences[0].firstLine, 3);
    ASSERT_EQ(m.incidences[0].samples.size(), 2u);
    EXPECT_EQ(m.incidences[0].samples[0].polarDegrees, 5.0);
    EXPECT_EQ(m.incidences[0].samples[0].azimuthDegrees, 330.0);
    EXPECT_EQ(m.incidences[0].samples[0].bsdf, 0.1);
    EXPECT_EQ(m.incidences[0].samples[1].azimuthDegrees, 0.0);
}

TEST(MeasurementReader, FormatForcedRefusesTheOtherLayout) {
    // A VARS line read as a header row names "VARS theta_i" in its first column.
    const std::string astm = "VARS theta_i,phi_i,theta_s,phi_s,bsdf\n0,0,0.1,0,1\n";
    MeasurementReadOptions csv;
    csv.format = MeasurementFormat::Csv;
    Measurement m;
    std::string error;
    EXPECT_FALSE(tools::ParseMeasurement(astm, "meas", csv, m, error));
    EXPECT_EQ(error, "meas:1: column theta_i: missing from the header row (it names VARS theta_i, "
                     "phi_i, theta_s, phi_s, bsdf)");

    // A CSV header row read as ASTM is a keyword line, and a data row follows it.
    MeasurementReadOptions astmFormat;
    astmFormat.format = MeasurementFormat::Astm;
    EXPECT_FALSE(tools::ParseMeasurement("theta_i,phi_i,theta_s,phi_s,bsdf\n0,0,1,0,1\n", "meas",
                                         astmFormat, m, error));
    EXPECT_EQ(error, "meas:2: a data row before the VARS line that names the columns");
}

TEST(MeasurementReader, IncidencesGroupedAndSortedSamplesInFileOrder) {
    const Measurement m = ParseOrFail(
        "theta_i,phi_i,theta_s,phi_s,bsdf\n"
        "20,0,1,0,1\n"
        "10,-90,2,0,2\n"
        "10,0,3,0,3\n"
        "20.0000001,359.99999999,4,0,4\n"  // the same incidence as line 2
        "0,0,5,0,5\n"
        "10,0,6,0,6\n"
        "20,0,0,0,7\n");
    struct Expected {
        double polar, azimuth;
        int firstLine;
        std::vector<double> bsdfs;
    };
    const Expected expected[] = {{0, 0, 6, {5}},
                                 {10, 0, 4, {3, 6}},
                                 {10, 270, 3, {2}},
                                 {20, 0, 2, {1, 4, 7}}};
    ASSERT_EQ(m.incidences.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const tools::MeasuredIncidence& incidence = m.incidences[i];
        EXPECT_EQ(incidence.polarDegrees, expected[i].polar);
        EXPECT_EQ(incidence.azimuthDegrees, expected[i].azimuth);
        EXPECT_EQ(incidence.firstLine, expected[i].firstLine);
        std::vector<double> bsdfs;
        for (const tools::ScatterSample& sample : incidence.samples) bsdfs.push_back(sample.bsdf);
        EXPECT_EQ(bsdfs, expected[i].bsdfs);
    }
    EXPECT_EQ(m.duplicates, 0u);
}

TEST(MeasurementReader, RepeatedDirectionsAveragedAfterNegativesCountAsZero) {
    const Measurement m = ParseOrFail(
        "theta_i,phi_i,theta_s,phi_s,bsdf\n"
        "0,0,10,40,1.0\n"
        "0,0,20,40,-0.5\n"
        "0,0,10.0000005,40.0000005,3.0\n"  // repeats line 2
        "0,0,0,0,2.0\n"
        "0,0,0,90,-4.0\n"                  // at the normal every azimuth is one direction
        "0,0,10,-320,5.0\n"                // repeats line 2 again
        "0,0,30,0,1e-999\n");              // too small for a double: 0
    EXPECT_EQ(m.sampleCount, 7u);
    EXPECT_EQ(m.duplicates, 3u);
    EXPECT_EQ(m.clampedNegative, 2u);
    ASSERT_EQ(m.incidences.size(), 1u);
    const std::vector<tools::ScatterSample>& samples = m.incidences[0].samples;
    ASSERT_EQ(samples.size(), 4u);
    // Each merged sample sits where its first reading was, at that reading's angles.
    EXPECT_EQ(samples[0].polarDegrees, 10.0);
    EXPECT_EQ(samples[0].azimuthDegrees, 40.0);
    EXPECT_DOUBLE_EQ(samples[0].bsdf, 3.0);
    EXPECT_EQ(samples[1].polarDegrees, 20.0);
    EXPECT_EQ(samples[1].bsdf, 0.0);
    EXPECT_FALSE(std::signbit(samples[1].bsdf));
    EXPECT_EQ(samples[2].polarDegrees, 0.0);
    EXPECT_DOUBLE_EQ(samples[2].bsdf, 1.0);
    EXPECT_EQ(samples[3].bsdf, 0.0);
}

struct BadInput {
    const char* name;
    std::string text;
    std::string column;      // --column
    std::string reported;    // the message starts with this
};

const std::string Header = "theta_i,phi_i,theta_s,phi_s,bsdf\n";
const std::string Vars = "VARS theta_i,phi_i,theta_s,phi_s,bsdf\n";

const BadInput BadInputs[] = {
    {"empty file", "", "", "meas: the file is empty"},
    {"only comments and blanks", "# nothing yet\n\n \t\r\n", "", "meas: the file is empty"},
    {"keywords and no VARS line", "SAMPLE_NAME x\nNUM_POINTS 1\n", "",
     "meas:2: the file ends without a VARS line that names the columns"},
    {"data before the VARS line", "SAMPLE_NAME x\n0,0,0,0,1\n" + Vars, "",
     "meas:2: a data row before the VARS line that names the columns"},
    {"no header row", "# degrees\n0,0,0,0,1\n", "",
     "meas:2: no header row naming theta_i, phi_i, theta_s and phi_s"},
    {"angle column missing from the header row", "theta_i,phi_i,theta_s,bsdf\n0,0,0,1\n", "",
     "meas:1: column phi_s: missing from the header row (it names theta_i, phi_i, theta_s, bsdf)"},
    {"angle column missing from the VARS line", "VARS theta_i,phi_i,phi_s,bsdf\n", "",
     "meas:1: column theta_s: missing from the VARS line"},
    {"no value column", "theta_i,phi_i,theta_s,phi_s\n0,0,0,0\n", "",
     "meas:1: no value column beside theta_i, phi_i, theta_s and phi_s in the header row"},
    {"unnamed column", "theta_i,,phi_i,theta_s,phi_s,bsdf\n", "",
     "meas:1: column 2 of the header row has no name"},
    {"column named twice", "theta_i,phi_i,theta_s,phi_s,bsdf,BSDF\n", "",
     "meas:1: column BSDF: named twice in the header row"},
    {"too few fields", Header + "0,0,0,0,1\n0,0,0,1\n", "",
     "meas:3: 4 fields, but the header row (line 1) names 5 columns"},
    {"too many fields", Vars + "0,0,0,0,1,2\n", "",
     "meas:2: 6 fields, but the VARS line (line 1) names 5 columns"},
    {"no number", Header + "0,0,abc,0,1\n", "", "meas:2: column theta_s: 'abc' is no number"},
    {"trailing junk", Header + "0,0,1.5x,0,1\n", "", "meas:2: column theta_s: '1.5x' is no number"},
    {"decimal comma", Header + "0,0,1;5,0,1\n", "", "meas:2: column theta_s: '1;5' is no number"},
    {"two signs", Header + "0,0,1,0,+-1\n", "", "meas:2: column bsdf: '+-1' is no number"},
    {"empty field", Header + "0,0,,0,1\n", "", "meas:2: column theta_s: no value"},
    {"NaN", Header + "0,0,0,0,nan\n", "", "meas:2: column bsdf: 'nan' is not a finite number"},
    {"infinity", Header + "0,0,0,0,-inf\n", "", "meas:2: column bsdf: '-inf' is not a finite number"},
    {"too large for a double", Header + "0,0,0,0,1e999\n", "",
     "meas:2: column bsdf: '1e999' is not a finite number"},
    {"polar beyond 90 deg", Header + "0,0,90.5,0,1\n", "",
     "meas:2: column theta_s: '90.5' deg is outside [0, 90]"},
    {"negative polar", Header + "-1,0,0,0,1\n", "", "meas:2: column theta_i: '-1' deg is outside [0, 90]"},
    {"azimuth beyond 360 deg", Header + "0,-361,0,0,1\n", "",
     "meas:2: column phi_i: '-361' deg is outside [-360, 360]"},
    {"degrees in the ASTM layout", Vars + "0,0,10,0,1\n", "",
     "meas:2: column theta_s: '10' rad is 572.958 deg, outside [0, 90] deg"},
    {"unknown value column", "theta_i,phi_i,theta_s,phi_s,r550,r633\n0,0,0,0,1,1\n", "r700",
     "meas:1: column r700: no such value column (the file has r550, r633)"},
    {"an angle asked for as the value column", Header + "0,0,0,0,1\n", "theta_s",
     "meas:1: column theta_s: no such value column (the file has bsdf)"},
    {"no samples after the header row", "# x\n" + Header + "# none\n", "",
     "meas:2: no samples after the header row"},
    {"no samples after the VARS line", Vars, "", "meas:1: no samples after the VARS line"},
    {"NUM_POINTS disagrees", "NUM_POINTS 3\n" + Vars + "0,0,0,0,1\n", "",
     "meas:1: NUM_POINTS says 3 samples, the file holds 1"},
    {"NUM_POINTS no count", "NUM_POINTS many\n" + Vars, "",
     "meas:1: NUM_POINTS 'many' is no count of samples"},
    {"control characters, shown as ?", Header + std::string("0,0,\x01\x1b[1m\0,0,1\n", 15), "",
     "meas:2: column theta_s: '?\?[1m?' is no number"},
};

TEST(MeasurementReader, BadInputRefusedWithFileLineAndColumn) {
    for (const BadInput& bad : BadInputs) {
        SCOPED_TRACE(bad.name);
        MeasurementReadOptions options;
        options.column = bad.column;
        Measurement m;
        std::string error;
        EXPECT_FALSE(tools::ParseMeasurement(bad.text, "meas", options, m, error));
        EXPECT_EQ(error.substr(0, bad.reported.size()), bad.reported) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

class MeasurementFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("tabscatter-measurement-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(MeasurementFile, ReadsAsParsed) {
    const std::string text = "VARS theta_i,phi_i,theta_s,phi_s,bsdf\n0,0,0.1,0.2,3\n";
    const std::string path = (folder / "meas.astm").string();
    std::ofstream(path, std::ios::binary) << text;
    Measurement fromFile;
    std::string error;
    ASSERT_TRUE(tools::ReadMeasurement(path, {}, fromFile, error)) << error;
    EXPECT_EQ(fromFile.file, path);
    const Measurement parsed = ParseOrFail(text);
    ASSERT_EQ(fromFile.incidences.size(), 1u);
    ASSERT_EQ(fromFile.incidences[0].samples.size(), 1u);
    EXPECT_EQ(fromFile.incidences[0].samples[0].polarDegrees,
              parsed.incidences[0].samples[0].polarDegrees);

    std::ofstream(path, std::ios::binary) << "VARS theta_i,phi_i,theta_s,phi_s,bsdf\n0,0,x,0,1\n";
    EXPECT_FALSE(tools::ReadMeasurement(path, {}, fromFile, error));
    EXPECT_EQ(error, path + ":2: column theta_s: 'x' is no number");
}

TEST_F(MeasurementFile, MissingOrNoFileRefused) {
    Measurement m;
    std::string error;
    const std::string missing = (folder / "missing.csv").string();
    EXPECT_FALSE(tools::ReadMeasurement(missing, {}, m, error));
    EXPECT_EQ(error.rfind(missing + ": cannot open: ", 0), 0u) << error;

    EXPECT_FALSE(tools::ReadMeasurement(folder.string(), {}, m, error));
    EXPECT_EQ(error, folder.string() + ": cannot read: it is a folder, not a file");

#if !defined(_WIN32)
    // A named pipe without a writer would block the reader for good.
    const std::string pipe = (folder / "pipe.csv").string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(tools::ReadMeasurement(pipe, {}, m, error));
    EXPECT_EQ(error, pipe + ": cannot read: not a regular file");
#endif
}

// The sample measurement in the repository: four incidences on the grid its script states,
// each lobe's brightest reading on the straight-through direction (theta_s = theta_i,
// phi_s = phi_i + 180), and its noise floor below zero here and there.
TEST(SampleMeasurement, ReadsWithItsLobesStraightThrough) {
    Measurement m;
    std::string error;
    ASSERT_TRUE(tools::ReadMeasurement(TABSCATTER_SAMPLE_MEASUREMENT, {}, m, error)) << error;
    EXPECT_EQ(m.column, "BSDF_550");
    EXPECT_EQ(m.valueColumns, (std::vector<std::string>{"BSDF_550", "BSDF_633"}));
    constexpr std::size_t Polars = 71, Azimuths = 180;
    EXPECT_EQ(m.sampleCount, 4 * Polars * Azimuths);
    EXPECT_EQ(m.duplicates, 4 * (Azimuths - 1));  // the normal, once per scattered azimuth
    EXPECT_GT(m.clampedNegative, 0u);
    ASSERT_EQ(m.incidences.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const tools::MeasuredIncidence& incidence = m.incidences[i];
        SCOPED_TRACE(incidence.polarDegrees);
        EXPECT_NEAR(incidence.polarDegrees, 10.0 * i, 1e-6);
        EXPECT_EQ(incidence.azimuthDegrees, 0.0);
        ASSERT_EQ(incidence.samples.size(), (Polars - 1) * Azimuths + 1);
        const tools::ScatterSample* brightest = &incidence.samples.front();
        for (const tools::ScatterSample& sample : incidence.samples)
            if (sample.bsdf > brightest->bsdf) brightest = &sample;
        // Within a step of the grid: the noise may lift a neighbour above the centre.
        EXPECT_NEAR(brightest->polarDegrees, incidence.polarDegrees, 1.0 + 1e-6);
        if (i > 0) EXPECT_NEAR(brightest->azimuthDegrees, 180.0, 2.0 + 1e-6);
    }
}

}  // namespace
}  // namespace tabscatter::testing
