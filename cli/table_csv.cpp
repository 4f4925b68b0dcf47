#include "table_csv.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

#include "table_grid.h"

namespace tabscatter::cli {

namespace {

// The shortest text that reads back as the same value, so that nothing is lost or padded.
template <typename Real>
std::string Exact(Real value) {
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

bool WriteTableCsv(const std::string& path, const tools::ScatterTable& table, int id,
                   const std::string& sourceFile, std::string& error) {
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        error = path + ": cannot write (" + std::strerror(errno) + ")";
        return false;
    }
    const tools::Incidence incidence = tools::IncidenceOfTable(id);
    out << "# tabscatter table " << id << ": incident polar " << incidence.polarDegrees
        << " degrees, folded azimuth " << incidence.azimuthDegrees << " degrees\n"
        << "# read from " << sourceFile << "\n"
        << "# Polar quantiles: the scatter angle (degrees) at each cumulative percent\n"
        << "percent,polar_deg\n";
    for (int percent = 0; percent < PolarQuantileCount; ++percent)
        out << percent << "," << Exact(table.polarQuantiles[percent]) << "\n";

    out << "\n# Small-angle coefficient: below 1 percent, 1 - cos(theta) = P * coefficient / 100\n"
        << "small_angle_coefficient\n"
        << Exact(table.smallAngleCoefficient) << "\n";

    // One line per cumulative fraction and one column per row, so that each row charts as
    // a column.
    out << "\n# Azimuth quantiles (degrees): column row_r serves scatter angles from r up to r + 1 "
           "degrees (row_55 also wider); each line holds the azimuths at cumulative fraction j/360\n"
        << "j,fraction";
    for (int row = 0; row < AzimuthRowCount; ++row) out << ",row_" << row;
    out << "\n";
    for (int column = 0; column < AzimuthColumnCount; ++column) {
        out << column << "," << Exact(column / 360.0);
        for (int row = 0; row < AzimuthRowCount; ++row) out << "," << Exact(table.azimuth(row, column));
        out << "\n";
    }
    out.flush();
    if (!out) {
        error = path + ": cannot write (" + std::strerror(errno) + ")";
        return false;
    }
    return true;
}

}  // namespace tabscatter::cli
