#include "reference_results.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace tabscatter::crossplatform {

namespace {

constexpr double Pi = 3.14159265358979323846;
constexpr double Degree = Pi / 180.0;

std::uint64_t BitsOf(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

double FromBits(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

}  // namespace

// Built with + - * / only, which IEEE 754 rounds the same way everywhere: glibc's and the
// Windows runtime's sin or pow may differ in the last bit, and a table that differed by a
// bit would make the comparison meaningless.
tools::ScatterTable ComparisonTable(int id) {
    tools::ScatterTable table;
    const int index = TableIndexForId(id);

    // theta(u) = width (u + b u (1 - u)) at u = P/100: rising, since b < 1, and a different
    // width and bend for every table, all within the 56 rows of azimuths.
    const double width = 18.0 + index;
    const double b = 0.3 + 0.02 * index;
    for (int p = 0; p < PolarQuantileCount; ++p) {
        const double u = p / 100.0;
        table.polarQuantiles[p] = width * (u + b * u * (1.0 - u));
    }
    // 1 - cos(x) to well below a float's precision for the first percentile's few degrees.
    const double x = table.polarQuantiles[1] * Degree;
    table.smallAngleCoefficient = 100.0 * (x * x / 2.0 - x * x * x * x / 24.0);

    // Azimuths 360 (t + c t (1 - t) + d t (1 - t)(1 - 2t)) at t = j/360: from 0 to 360,
    // rising everywhere (|c| + |d| < 1), uneven in a way that changes with table and row.
    const double c = 0.1 * (index % 7 - 3);
    for (int row = 0; row < AzimuthRowCount; ++row) {
        const double d = 0.2 * (row % 5 - 2);
        for (int column = 0; column < AzimuthColumnCount; ++column) {
            const double t = column / 360.0;
            const double bend = t * (1.0 - t);
            table.azimuth(row, column) =
                static_cast<float>(360.0 * (t + c * bend + d * bend * (1.0 - 2.0 * t)));
        }
    }
    return table;
}

std::string FormatReferenceRay(const ReferenceRay& r) {
    char line[512];
    std::snprintf(line, sizeof line,
                  "%016" PRIx64 " %016" PRIx64 " %016" PRIx64 " %016" PRIx64 " %016" PRIx64
                  " %016" PRIx64 " %016" PRIx64 " %016" PRIx64 " %" PRId32 " %016" PRIx64
                  " %016" PRIx64 " %016" PRIx64,
                  BitsOf(r.ray.l), BitsOf(r.ray.m), BitsOf(r.ray.n), BitsOf(r.ray.nx),
                  BitsOf(r.ray.ny), BitsOf(r.ray.nz), BitsOf(r.ray.seed),
                  BitsOf(r.ray.transmission), r.status, BitsOf(r.l), BitsOf(r.m), BitsOf(r.n));
    return line;
}

bool ParseReferenceRay(const std::string& line, ReferenceRay& r) {
    std::uint64_t bits[11];
    std::int32_t status = 0;
    const int fields = std::sscanf(
        line.c_str(),
        "%" SCNx64 " %" SCNx64 " %" SCNx64 " %" SCNx64 " %" SCNx64 " %" SCNx64 " %" SCNx64
        " %" SCNx64 " %" SCNd32 " %" SCNx64 " %" SCNx64 " %" SCNx64,
        &bits[0], &bits[1], &bits[2], &bits[3], &bits[4], &bits[5], &bits[6], &bits[7], &status,
        &bits[8], &bits[9], &bits[10]);
    if (fields != 12) return false;
    r.ray = {FromBits(bits[0]), FromBits(bits[1]), FromBits(bits[2]), FromBits(bits[3]),
             FromBits(bits[4]), FromBits(bits[5]), FromBits(bits[6]), FromBits(bits[7])};
    r.status = status;
    r.l = FromBits(bits[8]);
    r.m = FromBits(bits[9]);
    r.n = FromBits(bits[10]);
    return true;
}

}  // namespace tabscatter::crossplatform
