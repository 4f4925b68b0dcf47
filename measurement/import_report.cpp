#include "import_report.h"

#include <cmath>

#include "number_text.h"
#include "tables/table_format.h"

namespace tabscatter::tools {

namespace {

// Tables that drop more than this share of the measured power are named.
constexpr double NotableDroppedShare = 0.01;

// "10 to 30 deg", or "10 deg" where one incident polar angle was measured.
std::string MeasuredRange(double lowest, double highest) {
    return (lowest == highest ? Number(lowest) : Number(lowest) + " to " + Number(highest)) +
           " deg";
}

}  // namespace

std::string TableProblemText(const Measurement& measurement, const ImportedTable& table,
                             const std::string& problem) {
    return measurement.file + ": table " + std::to_string(table.id) + " (" + table.origin +
           "): " + problem;
}

std::vector<std::string> ImportWarnings(const MeasuredLobes& lobes,
                                        const std::vector<LobeBlend>& blends,
                                        const std::vector<ImportedTable>& report) {
    std::vector<std::string> warnings;
    for (const MeasuredLobe& lobe : lobes.lobes)
        warnings.insert(warnings.end(), lobe.warnings.begin(), lobe.warnings.end());
    for (int band = 1; band <= PolarBandCount; ++band) {
        const int firstIndex = TableIndexOfBands(band, 1);
        const int first = TableIdForIndex(firstIndex);
        const int last = TableIdForIndex(TableIndexOfBands(band, AzimuthBandCount));
        const LobeBlend& blend = blends[firstIndex];
        if (blend.kind != LobeBlend::Kind::Extended) continue;
        warnings.push_back(
            "incident polar angle " + Number(IncidenceOfTable(first).polarDegrees) +
            " deg lies beyond the measured " +
            MeasuredRange(lobes.groups.front().polarDegrees, lobes.groups.back().polarDegrees) +
            ": tables " + std::to_string(first) + "-" + std::to_string(last) +
            " carry the lobe measured at " + Number(blend.fromDegrees) + " deg");
    }
    for (const ImportedTable& table : report)
        if (table.droppedShare > NotableDroppedShare)
            warnings.push_back("table " + std::to_string(table.id) + ": " +
                               Number(std::round(table.droppedShare * 1000.0) / 10.0) +
                               " % of the measured power lies beyond its cone of " +
                               Number(table.coneDegrees) + " deg and is dropped");
    return warnings;
}

}  // namespace tabscatter::tools
