// The measurement reader: both layouts into one record in degrees, incidences grouped and
// sorted, repeated directions averaged, negative readings counted and kept signed, and every kind of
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

// Parses text under the file name "meas", so every error message in these tests starts with
// "meas:". On failure the parser's message is printed, but the test runs on and the returned
// record may be partly filled.
Measurement ParseOrFail(const std::string& text, const MeasurementReadOptions& options = {}) {
    Measurement measurement;
    std::string error;
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(tools::ParseMeasurement(text, "meas", options, measurement, error)) << error;
    return measurement;
}

// Radians as a lab's file gives them.
std::string Rad(double degrees) {
    char text[32];
    // Seventeen significant digits are enough to round-trip a double, so the reader gets back the
    // same radians this line computed. For example, Rad(90) gives 1.5707963267948966.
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
    // No options are given, so the first value column after the four angles becomes the value
    // read.
    const Measurement m = ParseOrFail(text);
    EXPECT_EQ(m.column, "BSDF_550");
    EXPECT_EQ(m.valueColumns, (std::vector<std::string>{"BSDF_550", "BSDF_633"}));
    // sampleCount counts data rows, here three, even though they split into two incidences.
    EXPECT_EQ(m.sampleCount, 3u);
    ASSERT_EQ(m.incidences.size(), 2u);

    const tools::MeasuredIncidence& normal = m.incidences[0];
    EXPECT_EQ(normal.polarDegrees, 0.0);
    EXPECT_EQ(normal.firstLine, 9);
    ASSERT_EQ(normal.samples.size(), 2u);
    // Rad(-90) is a negative azimuth, so it is folded into [0, 360) and comes out as 270.
    EXPECT_NEAR(normal.samples[0].polarDegrees, 90.0, 1e-9);
    EXPECT_NEAR(normal.samples[0].azimuthDegrees, 270.0, 1e-9);
    EXPECT_DOUBLE_EQ(normal.samples[0].bsdf, 1.5e-3);
    EXPECT_EQ(normal.samples[1].polarDegrees, 90.0);
    EXPECT_EQ(normal.samples[1].azimuthDegrees, 0.0);
    // The leading '+' on "+7" is accepted as a sign.
    EXPECT_EQ(normal.samples[1].bsdf, 7.0);

    const tools::MeasuredIncidence& oblique = m.incidences[1];
    EXPECT_NEAR(oblique.azimuthDegrees, 30.0, 1e-9);
    EXPECT_EQ(oblique.firstLine, 7);
    ASSERT_EQ(oblique.samples.size(), 1u);
    EXPECT_NEAR(oblique.samples[0].polarDegrees, 10.0, 1e-9);
    EXPECT_NEAR(oblique.samples[0].azimuthDegrees, 200.0, 1e-9);

    // Asks for the second value column, spelled in a different case from the file.
    MeasurementReadOptions second;
    second.column = "bsdf_633";  // names match without regard to case
    const Measurement other = ParseOrFail(text, second);
    // The chosen column is reported with the file's own spelling, not the spelling in the option.
    EXPECT_EQ(other.column, "BSDF_633");
    EXPECT_EQ(other.incidences[0].samples[0].bsdf, 2.0);
}

// The header names are trimmed and unquoted, matched regardless of case, and may appear in any
// order. The value columns keep the order they have in the file.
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
    // A phi_s of -30 is folded to 330, and the 360 on the next row to 0.
    EXPECT_EQ(m.incidences[0].samples[0].azimuthDegrees, 330.0);
    EXPECT_EQ(m.incidences[0].samples[0].bsdf, 0.1);
    EXPECT_EQ(m.incidences[0].samples[1].azimuthDegrees, 0.0);
}

// Sets the format explicitly and checks that each layout is refused when read as the other. The
// error text is compared in full.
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

// Incidences are ordered by polar angle, then by azimuth. Within an incidence, the samples keep
// the order of their rows.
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
    // Each entry is polar, azimuth, first line and the bsdf values in row order. The incidence
    // 10,-90 becomes azimuth 270, so it sorts after 10,0.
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
    // No two rows share both incidence and scattered direction, so nothing is merged as a
    // duplicate.
    EXPECT_EQ(m.duplicates, 0u);
}

// Negative readings keep their sign through the average: noise about a dark floor averages
// out instead of lifting it.
TEST(MeasurementReader, RepeatedDirectionsAveragedWithNegativesKeptSigned) {
    const Measurement m = ParseOrFail(
        "theta_i,phi_i,theta_s,phi_s,bsdf\n"
        "0,0,10,40,1.0\n"
        "0,0,20,40,-0.5\n"
        "0,0,10.0000005,40.0000005,3.0\n"  // repeats line 2
        "0,0,0,0,2.0\n"
        "0,0,0,90,-4.0\n"                  // at the normal every azimuth is one direction
        "0,0,10,-320,5.0\n"                // repeats line 2 again
        "0,0,30,0,1e-999\n");              // too small for a double: 0
    // sampleCount counts all seven rows; merging leaves four samples.
    EXPECT_EQ(m.sampleCount, 7u);
    EXPECT_EQ(m.duplicates, 3u);
    EXPECT_EQ(m.negativeReadings, 2u);
    ASSERT_EQ(m.incidences.size(), 1u);
    const std::vector<tools::ScatterSample>& samples = m.incidences[0].samples;
    ASSERT_EQ(samples.size(), 4u);
    // Each merged sample sits where its first reading was, at that reading's angles.
    EXPECT_EQ(samples[0].polarDegrees, 10.0);
    EXPECT_EQ(samples[0].azimuthDegrees, 40.0);
    // The mean of 1, 3 and 5 is 3.
    EXPECT_DOUBLE_EQ(samples[0].bsdf, 3.0);
    EXPECT_EQ(samples[1].polarDegrees, 20.0);
    EXPECT_EQ(samples[1].bsdf, -0.5);
    EXPECT_EQ(samples[2].polarDegrees, 0.0);
    // The mean of 2 and -4 is -1, which is negative rather than clamped.
    EXPECT_DOUBLE_EQ(samples[2].bsdf, -1.0);
    // The underflowed 1e-999 must come back as +0, not -0.
    EXPECT_EQ(samples[3].bsdf, 0.0);
    EXPECT_FALSE(std::signbit(samples[3].bsdf));
}

// Shared prefixes for the bad-input table: a CSV header row and an ASTM VARS line, each naming the
// four angles and a column called bsdf.
const std::string Header = "theta_i,phi_i,theta_s,phi_s,bsdf\n";
const std::string Vars = "VARS theta_i,phi_i,theta_s,phi_s,bsdf\n";

// One measurement written the ways other software writes CSV: every one reads as the
// plain CSV does.
TEST(MeasurementReader, CsvAsOtherSoftwareWritesIt) {
    // Every case holds the same two samples at incidence 20, 0, so one set of expectations checks
    // them all.
    struct Case {
        const char* name;
        std::string text;
        bool radians;  // --radians
    };
    // The decimal comma is accepted only where commas do not separate the fields, that is with tab
    // or semicolon separators. The 0,0 in the semicolon case reads as zero.
    const Case cases[] = {
        {"plain", "theta_i,phi_i,theta_s,phi_s,bsdf\n20,0,25,180,1.5\n20,0,30,180,0.25\n", false},
        {"a preamble of free text",
         "Goniometer run 12, 2024-03-01\nOperator: lab 2\nSample diffuser D-7\n\n"
         "theta_i,phi_i,theta_s,phi_s,bsdf\n20,0,25,180,1.5\n20,0,30,180,0.25\n", false},
        {"units after the names",
         "\"Theta_i [deg]\",phi_i (degrees),theta_s[Deg],phi_s (\xC2\xB0),BSDF [1/sr]\n"
         "20,0,25,180,1.5\n20,0,30,180,0.25\n", false},
        {"tabs and a decimal comma",
         "theta_i\tphi_i\ttheta_s\tphi_s\tbsdf\n20\t0\t25\t180\t1,5\n20\t0\t30\t180\t0.25\n", false},
        {"semicolons and a decimal comma",
         "Export;v2\ntheta_i;phi_i;theta_s;phi_s;bsdf\n20;0;25;180;1,5\n20;0,0;30;180;0,25\n", false},
        {"radians by the header",
         "theta_i [rad],phi_i [rad],theta_s [radians],phi_s [rad],bsdf\n" + Rad(20) + ",0," + Rad(25) +
             "," + Rad(180) + ",1.5\n" + Rad(20) + ",0," + Rad(30) + "," + Rad(180) + ",0.25\n", false},
        {"radians by the option",
         "theta_i,phi_i,theta_s,phi_s,bsdf\n" + Rad(20) + ",0," + Rad(25) + "," + Rad(180) + ",1.5\n" +
             Rad(20) + ",0," + Rad(30) + "," + Rad(180) + ",0.25\n", true},
    };
    // SCOPED_TRACE labels any failure with the case name.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasurementReadOptions options;
        // Only the last case sets the option; the header-marked case turns to radians by its units
        // alone.
        options.anglesInRadians = c.radians;
        const Measurement m = ParseOrFail(c.text, options);
        ASSERT_EQ(m.incidences.size(), 1u);
        EXPECT_NEAR(m.incidences[0].polarDegrees, 20.0, 1e-9);
        EXPECT_EQ(m.incidences[0].azimuthDegrees, 0.0);
        const std::vector<tools::ScatterSample>& samples = m.incidences[0].samples;
        ASSERT_EQ(samples.size(), 2u);
        EXPECT_NEAR(samples[0].polarDegrees, 25.0, 1e-9);
        EXPECT_NEAR(samples[0].azimuthDegrees, 180.0, 1e-9);
        EXPECT_EQ(samples[0].bsdf, 1.5);
        EXPECT_NEAR(samples[1].polarDegrees, 30.0, 1e-9);
        EXPECT_EQ(samples[1].bsdf, 0.25);
    }
}

// Degrees are refused as radians only where no real scan in degrees could give them: all
// polar angles within pi/2, all azimuths within 2 pi, and the azimuths spread over more
// than pi/2.
TEST(MeasurementReader, RadiansToldFromNarrowScansInDegrees) {
    // In the radian cases, the polar angles stay under pi/2 and the azimuths spread over more than
    // pi/2. For example, the third case spreads from -3.1415927 to 0.5.
    struct Case {
        const char* name;
        std::string rows;
        bool refused;
    };
    // Each degree case breaks one test. Azimuth 270 is beyond 2 pi; a single azimuth has no
    // spread; polar 1.6 exceeds pi/2 (1.5708); and a single sample at the normal has no spread.
    const Case cases[] = {
        {"a lobe over many azimuths in radians", "0,0,0.1,0,1\n0,0,0.1,1.5707963,1\n0,0,0.1,3.1415927,1\n",
         true},
        {"light forward of an oblique source in radians", "0.3490659,0,0.3490659,3.1415927,1\n", true},
        {"azimuths below zero in radians", "0,-3.1415927,0.2,0,1\n0,-3.1415927,0.2,0.5,1\n", true},
        {"a narrow lobe all round the normal in degrees", "0,0,1,0,1\n0,0,1,90,1\n0,0,1,270,1\n", false},
        {"a narrow lobe scanned along one azimuth", "0,0,0,0,1\n0,0,0.5,0,1\n0,0,1.5,0,1\n", false},
        {"a lobe wider than pi/2 degrees", "0,0,1.6,0,1\n0,0,1.6,3,1\n", false},
        {"one sample at the normal", "0,0,0,0,1\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Measurement m;
        std::string error;
        // No options are given: the angles are taken as degrees unless the data look otherwise.
        const bool read = tools::ParseMeasurement("theta_i,phi_i,theta_s,phi_s,bsdf\n" + c.rows, "meas",
                                                  {}, m, error);
        EXPECT_EQ(read, !c.refused) << error;
        if (c.refused) EXPECT_NE(error.find("these look like radians"), std::string::npos) << error;
        // Units in the header settle it: the same rows are read as degrees when it says so.
        const std::string marked = "theta_i [deg],phi_i,theta_s,phi_s,bsdf\n" + c.rows;
        // The same m and error are reused. Only the marked parse's success is checked.
        EXPECT_TRUE(tools::ParseMeasurement(marked, "meas", {}, m, error)) << error;
    }
}

// An encoder reads one setting of the incidence a little differently from row to row;
// within the tolerance the readings are one incidence at their mean.
TEST(MeasurementReader, JitteredIncidencesAreOne) {
    const std::string text =
        "theta_i,phi_i,theta_s,phi_s,bsdf\n"
        "20.01,359.99,25,180,1\n"
        "20.01,359.99,30,180,2\n"
        "19.99,0.02,35,180,3\n"
        "20,0,40,180,4\n"
        "20.5,0,25,180,5\n"    // another incidence: 0.5 deg on
        "20,90.01,25,180,6\n"  // another azimuth
        "20,89.99,30,180,7\n";
    // The default tolerance merges readings 0.02 degrees apart but keeps 20.5 separate.
    const Measurement m = ParseOrFail(text);
    ASSERT_EQ(m.incidences.size(), 3u);
    // One polar angle for the setting, the mean over its six readings; each azimuth the
    // mean over its own: -0.01 twice, 0.02 and 0 about azimuth 0.
    const double polar = (2 * 20.01 + 19.99 + 3 * 20) / 6;
    const tools::MeasuredIncidence& jittered = m.incidences[0];
    EXPECT_NEAR(jittered.polarDegrees, polar, 1e-9);
    EXPECT_NEAR(jittered.azimuthDegrees, 0.0, 1e-9);
    EXPECT_EQ(jittered.firstLine, 2);
    EXPECT_EQ(jittered.samples.size(), 4u);
    EXPECT_NEAR(m.incidences[1].polarDegrees, polar, 1e-9);
    EXPECT_NEAR(m.incidences[1].azimuthDegrees, 90.0, 1e-9);
    EXPECT_EQ(m.incidences[1].firstLine, 7);
    EXPECT_EQ(m.incidences[1].samples.size(), 2u);
    EXPECT_EQ(m.incidences[2].polarDegrees, 20.5);
    // Six readings were folded into jittered incidences: four about azimuth 0 and two about
    // azimuth 90.
    EXPECT_EQ(m.jitterMergedReadings, 6u);

    // Below the jitter, every reading of its own.
    MeasurementReadOptions strict;
    // 0.001 degrees is smaller than every gap between the settings, so all six distinct pairs stay
    // separate.
    strict.incidenceToleranceDegrees = 0.001;
    const Measurement apart = ParseOrFail(text, strict);
    EXPECT_EQ(apart.incidences.size(), 6u);
    EXPECT_EQ(apart.jitterMergedReadings, 0u);
    // With nothing merged, each incidence keeps its own angles exactly, and 19.99 sorts first.
    EXPECT_EQ(apart.incidences[0].polarDegrees, 19.99);
}

// What a file says it holds: the value column read, else the first keyword line stating
// the kind of measurement; a name or free text says nothing.
TEST(MeasurementReader, StatedScatterFromColumnOrKeyword) {
    using tools::StatedScatter;
    // Each case lists the text and the kind of scatter the file is expected to state.
    struct Case {
        const char* name;
        std::string text;
        StatedScatter stated;
    };
    const std::string row = "0,0,0.1,0,1\n";
    // The column's name outranks a keyword, and a keyword naming both kinds states neither. A
    // SAMPLE_NAME is never read for the kind.
    const Case cases[] = {
        {"a BSDF column", Vars + row, StatedScatter::Neither},
        {"a BTDF column", "VARS theta_i,phi_i,theta_s,phi_s,BTDF_550\n" + row, StatedScatter::Transmission},
        {"a transmission keyword", "MEASUREMENT_TYPE BSDF, transmission\n" + Vars + row,
         StatedScatter::Transmission},
        {"reflection only in a name", "SAMPLE_NAME reflection standard\n" + Vars + row,
         StatedScatter::Neither},
        {"a keyword naming both", "MEASUREMENT BRDF and BTDF\n" + Vars + row, StatedScatter::Neither},
        {"the column over the keyword", "SAMPLE_TYPE reflection\nVARS theta_i,phi_i,theta_s,phi_s,btdf\n" + row,
         StatedScatter::Transmission},
        {"reflection taken as forward scatter", "theta_i,phi_i,theta_s,phi_s,brdf\n20,0,20,0,1\n",
         StatedScatter::Reflection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MeasurementReadOptions options;
        // Without this option a reflection file is refused (see the BRDF cases in BadInputs), so
        // the last case could not be read.
        options.reflectionAsForward = true;
        EXPECT_EQ(ParseOrFail(c.text, options).statedScatter, c.stated);
    }
}

// One entry of the refusal table. The column and radians fields feed MeasurementReadOptions.
struct BadInput {
    const char* name;
    std::string text;
    std::string column;      // --column
    // A prefix only, so long messages can be checked by their opening words.
    std::string reported;    // the message starts with this
    bool radians = false;    // --radians
};

// Line numbers count from 1 and include comments and blank lines. An error that concerns the
// layout as a whole names the header or keyword line it refers to.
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
    {"NUM_POINTS 0 with samples", "NUM_POINTS 0\n" + Vars + "0,0,0,0,1\n", "",
     "meas:1: NUM_POINTS says 0 samples, the file holds 1"},
    {"NUM_POINTS no count", "NUM_POINTS many\n" + Vars, "",
     "meas:1: NUM_POINTS 'many' is no count of samples"},
    {"control characters, shown as ?", Header + std::string("0,0,\x01\x1b[1m\0,0,1\n", 15), "",
     "meas:2: column theta_s: '?\?[1m?' is no number"},
    // CSV as written by other hands.
    {"a preamble and no header row naming the angles",
     "Lab report 7\nincidence,azimuth,scatter,scatter azimuth,bsdf\n20,0,25,180,1\n", "",
     "meas:3: no header row naming theta_i, phi_i, theta_s and phi_s found before this data row; "
     "name the columns so in a row above the data, separated by commas, semicolons or tabs"},
    {"only a preamble", "\"Exported by the goniometer\"\nno data yet\n", "",
     "meas:2: no header row naming theta_i, phi_i, theta_s and phi_s found; name the columns so"},
    {"a header row separated by blanks", "theta_i phi_i theta_s phi_s bsdf\n20 0 25 180 1\n", "",
     "meas:1: the header row separates its columns by blanks; separate them by commas, "
     "semicolons or tabs"},
    {"a unit that is no angle", "theta_i [mm],phi_i,theta_s,phi_s,bsdf\n", "",
     "meas:1: column theta_i [mm]: unit 'mm' is no unit of angle; write deg or rad"},
    {"an angle column twice, in two units", "theta_i [deg];theta_i [rad];phi_i;theta_s;phi_s;bsdf\n",
     "", "meas:1: column theta_i [rad]: a second theta_i column in the header row"},
    {"a comma and a point in one field", "theta_i;phi_i;theta_s;phi_s;bsdf\n20;0;25;180;1,5.0\n", "",
     "meas:2: column bsdf: '1,5.0' is no number"},
    {"two commas in one field", "theta_i\tphi_i\ttheta_s\tphi_s\tbsdf\n20\t0\t25\t1,8,0\t1\n", "",
     "meas:2: column phi_s: '1,8,0' is no number"},
    {"radians in a CSV", Header + "0.3490659,0,0.4363323,3.1415927,1\n", "",
     "meas:1: these look like radians: every polar angle lies within 0 to 0.436332 and the "
     "azimuths spread from 0 to 3.14159, but CSV angles are degrees; give --radians"},
    {"degrees read as radians", Header + "20,0,25,180,1\n", "",
     "meas:2: column theta_i: '20' rad is 1145.92 deg, outside [0, 90] deg (--radians reads "
     "the angles as radians)", true},
    {"degrees in a column marked radians", "theta_i,phi_i,theta_s (rad),phi_s,bsdf\n20,0,25,180,1\n",
     "", "meas:2: column theta_s (rad): '25' rad is 1432.39 deg, outside [0, 90] deg (the header "
     "gives this column in radians)"},
    // Reflection, which the plug-in would take for forward scatter.
    {"a BRDF column", "theta_i,phi_i,theta_s,phi_s,BRDF [1/sr]\n20,0,20,0,1\n", "",
     "meas:1: column BRDF [1/sr]: the file holds reflection, but the plug-in scatters about the "
     "direction of travel, so a BRDF's mirror peak would be taken for light passing straight "
     "through; --reflection-as-forward reads it as forward scatter all the same"},
    {"a reflectance column asked for", "theta_i,phi_i,theta_s,phi_s,btdf,reflectance\n", "reflectance",
     "meas:1: column reflectance: the file holds reflection, but the plug-in scatters"},
    {"a keyword that says reflection", "SAMPLE_NAME mirror\nSAMPLE_TYPE: reflection\n" + Vars, "",
     "meas:2: the file holds reflection (SAMPLE_TYPE: reflection), but the plug-in scatters"},
    {"a keyword that says BRDF", "MEASUREMENT BRDF\n" + Vars, "",
     "meas:1: the file holds reflection (MEASUREMENT BRDF), but the plug-in scatters"},
};

// Every entry must be refused, and its message must start with the expected prefix and fit on one
// line.
TEST(MeasurementReader, BadInputRefusedWithFileLineAndColumn) {
    for (const BadInput& bad : BadInputs) {
        SCOPED_TRACE(bad.name);
        MeasurementReadOptions options;
        options.column = bad.column;
        options.anglesInRadians = bad.radians;
        Measurement m;
        std::string error;
        EXPECT_FALSE(tools::ParseMeasurement(bad.text, "meas", options, m, error));
        // substr(0, n) simply returns the whole message when it is shorter than n, so a short
        // message fails the comparison instead of throwing.
        EXPECT_EQ(error.substr(0, bad.reported.size()), bad.reported) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

// Gives each test its own temporary folder, named after the test.
class MeasurementFile : public ::testing::Test {
protected:
    void SetUp() override {
        folder = fs::temp_directory_path() /
                 ("tabscatter-measurement-" +
                  std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // The folder is removed before it is created, so files left by an earlier run cannot
        // affect this one.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

// Reading from disk must give the same result as parsing the text, and errors must name the path
// instead of "meas".
TEST_F(MeasurementFile, ReadsAsParsed) {
    const std::string text = "VARS theta_i,phi_i,theta_s,phi_s,bsdf\n0,0,0.1,0.2,3\n";
    const std::string path = (folder / "meas.astm").string();
    // Written in binary mode so the newlines reach the file unchanged.
    std::ofstream(path, std::ios::binary) << text;
    Measurement fromFile;
    std::string error;
    ASSERT_TRUE(tools::ReadMeasurement(path, {}, fromFile, error)) << error;
    // The record keeps the path it was read from.
    EXPECT_EQ(fromFile.file, path);
    const Measurement parsed = ParseOrFail(text);
    ASSERT_EQ(fromFile.incidences.size(), 1u);
    ASSERT_EQ(fromFile.incidences[0].samples.size(), 1u);
    EXPECT_EQ(fromFile.incidences[0].samples[0].polarDegrees,
              parsed.incidences[0].samples[0].polarDegrees);

    // Opening the stream again truncates the file, so it now holds only the bad text.
    std::ofstream(path, std::ios::binary) << "VARS theta_i,phi_i,theta_s,phi_s,bsdf\n0,0,x,0,1\n";
    EXPECT_FALSE(tools::ReadMeasurement(path, {}, fromFile, error));
    EXPECT_EQ(error, path + ":2: column theta_s: 'x' is no number");
}

// Each input that is not a readable regular file is refused with its path and a reason.
TEST_F(MeasurementFile, MissingOrNoFileRefused) {
    Measurement m;
    std::string error;
    const std::string missing = (folder / "missing.csv").string();
    EXPECT_FALSE(tools::ReadMeasurement(missing, {}, m, error));
    // rfind at position 0 tests for a prefix: the reason after "cannot open: " comes from the
    // system and varies.
    EXPECT_EQ(error.rfind(missing + ": cannot open: ", 0), 0u) << error;

    // The folder exists but is not a file, so the message is compared in full.
    EXPECT_FALSE(tools::ReadMeasurement(folder.string(), {}, m, error));
    EXPECT_EQ(error, folder.string() + ": cannot read: it is a folder, not a file");

#if !defined(_WIN32)
    // A named pipe without a writer would block the reader for good.
    const std::string pipe = (folder / "pipe.csv").string();
    // mkfifo is POSIX; 0600 is owner read and write. ASSERT stops the test if the pipe cannot be
    // made.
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
    // TABSCATTER_SAMPLE_MEASUREMENT is the path of the sample file, supplied from outside this
    // test.
    ASSERT_TRUE(tools::ReadMeasurement(TABSCATTER_SAMPLE_MEASUREMENT, {}, m, error)) << error;
    EXPECT_EQ(m.column, "BSDF_550");
    EXPECT_EQ(m.valueColumns, (std::vector<std::string>{"BSDF_550", "BSDF_633"}));
    // 71 polar angles times 180 azimuths per incidence, and four incidences: 4 * 71 * 180 = 51120
    // rows.
    constexpr std::size_t Polars = 71, Azimuths = 180;
    EXPECT_EQ(m.sampleCount, 4 * Polars * Azimuths);
    // At theta_s 0 the 180 azimuths are one direction, so 179 rows per incidence merge: 4 * 179 =
    // 716.
    EXPECT_EQ(m.duplicates, 4 * (Azimuths - 1));  // the normal, once per scattered azimuth
    EXPECT_GT(m.negativeReadings, 0u);
    EXPECT_EQ(m.jitterMergedReadings, 0u);
    // The file states transmission, so it is read without --reflection-as-forward.
    EXPECT_EQ(m.statedScatter, tools::StatedScatter::Transmission);  // MEASUREMENT_TYPE says so
    ASSERT_EQ(m.incidences.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) {
        const tools::MeasuredIncidence& incidence = m.incidences[i];
        SCOPED_TRACE(incidence.polarDegrees);
        // The incidences are expected at 0, 10, 20 and 30 degrees, within 1e-6.
        EXPECT_NEAR(incidence.polarDegrees, 10.0 * i, 1e-6);
        EXPECT_EQ(incidence.azimuthDegrees, 0.0);
        // (71 - 1) * 180 + 1 = 12601: the 180 rows at the normal become one sample.
        ASSERT_EQ(incidence.samples.size(), (Polars - 1) * Azimuths + 1);
        const tools::ScatterSample* brightest = &incidence.samples.front();
        // Strict > keeps the first of equal readings.
        for (const tools::ScatterSample& sample : incidence.samples)
            if (sample.bsdf > brightest->bsdf) brightest = &sample;
        // Within a step of the grid: the noise may lift a neighbour above the centre.
        EXPECT_NEAR(brightest->polarDegrees, incidence.polarDegrees, 1.0 + 1e-6);
        // The normal incidence is skipped: its straight-through direction is theta_s 0, where
        // every azimuth is one direction, so there is no azimuth to check.
        if (i > 0) EXPECT_NEAR(brightest->azimuthDegrees, 180.0, 2.0 + 1e-6);
    }
}

}  // namespace
}  // namespace tabscatter::testing
