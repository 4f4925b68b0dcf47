#include "import_report.h"

#include <cmath>

#include "angle_grid.h"
#include "number_text.h"
#include "tables/table_format.h"

namespace tabscatter::tools {

namespace {

// Tables that drop more than this share of the measured power are named.
constexpr double NotableDroppedShare = 0.01;
// Lists of incidences name this many, then say how many more.
constexpr std::size_t IncidencesNamed = 8;
// The plug-in's last tables, at this incident polar angle, serve rays up to the edge of
// their band, a growing share of them refused on the way.
constexpr double LastTablesDegrees = (PolarBandCount - 1) * PolarBandWidthDegrees;
constexpr double ServedEdgeDegrees = PolarBandCount * PolarBandWidthDegrees;

// "10 to 30 deg", or "10 deg" where one incident polar angle was measured.
std::string MeasuredRange(double lowest, double highest) {
    return (lowest == highest ? Number(lowest) : Number(lowest) + " to " + Number(highest)) +
           " deg";
}

// "table 101", "tables 101-107, 302": runs of neighbouring storage indices as ranges.
std::string TableList(const std::vector<int>& indices) {
    std::string text = indices.size() == 1 ? "table " : "tables ";
    for (std::size_t k = 0; k < indices.size();) {
        std::size_t last = k;
        while (last + 1 < indices.size() && indices[last + 1] == indices[last] + 1) ++last;
        text += (k ? ", " : "") + std::to_string(TableIdForIndex(indices[k]));
        if (last > k) text += "-" + std::to_string(TableIdForIndex(indices[last]));
        k = last + 1;
    }
    return text;
}

std::string IncidenceList(const Measurement& measurement, const std::vector<int>& which) {
    std::string text;
    for (std::size_t k = 0; k < which.size(); ++k) {
        if (k == IncidencesNamed) return text + " and " + std::to_string(which.size() - k) + " more";
        const MeasuredIncidence& incidence = measurement.incidences[which[k]];
        text += (k ? "; " : "") + Number(incidence.polarDegrees) + ", " + Number(incidence.azimuthDegrees);
    }
    return text;
}

}  // namespace

std::string TableProblemText(const Measurement& measurement, const ImportedTable& table,
                             const std::string& problem) {
    return measurement.file + ": table " + std::to_string(table.id) + " (" + table.origin +
           "): " + problem;
}

std::vector<std::string> ImportNotes(const Measurement& measurement, const MeasuredLobes& lobes) {
    std::vector<std::string> notes;
    using ReadAs = MeasuredLobe::ReadAs;
    std::vector<int> profile, grid, triangles;
    long filled = 0, snapped = 0;
    for (std::size_t k = 0; k < lobes.lobes.size(); ++k) {
        const MeasuredLobe& lobe = lobes.lobes[k];
        const int index = static_cast<int>(k);
        if (lobe.readAs == ReadAs::Profile) profile.push_back(index);
        if (lobe.readAs == ReadAs::Triangles) triangles.push_back(index);
        if (lobe.readAs != ReadAs::Grid) continue;
        grid.push_back(index);
        filled += lobe.filled;
        snapped += lobe.snapped;
    }
    if (!grid.empty()) {
        notes.push_back("Read as a grid (theta_i, phi_i): " + IncidenceList(measurement, grid));
        if (filled > 0 || snapped > 0)
            notes.push_back("  grid points without a reading, filled from their neighbours: " +
                            std::to_string(filled) + "; readings moved onto the grid (within " +
                            Number(GridSnapDegrees) + " deg): " + std::to_string(snapped));
    }
    if (!triangles.empty())
        notes.push_back("Triangulated, the samples forming no grid (theta_i, phi_i): " +
                        IncidenceList(measurement, triangles));
    if (!profile.empty())
        notes.push_back("Taken as symmetric about the straight-through direction (--symmetric) "
                        "(theta_i, phi_i): " + IncidenceList(measurement, profile));
    if (!lobes.groups.empty() && lobes.groups.back().polarDegrees > LastTablesDegrees + AngleTolerance)
        notes.push_back("Measured up to " + Number(lobes.groups.back().polarDegrees) +
                        " deg of incidence: the tables end at " + Number(LastTablesDegrees) +
                        " deg; rays from " + Number(LastTablesDegrees) + " to " +
                        Number(ServedEdgeDegrees) +
                        " deg are partly refused by the plug-in and the rest carry the " +
                        Number(LastTablesDegrees) + " deg lobe");
    // How the lobes were taken (their frame) follows how their samples were read.
    notes.insert(notes.end(), lobes.notes.begin(), lobes.notes.end());
    return notes;
}

std::vector<std::string> ImportWarnings(const MeasuredLobes& lobes,
                                        const std::vector<LobeBlend>& blends,
                                        const std::vector<ImportedTable>& report) {
    std::vector<std::string> warnings;
    for (const MeasuredLobe& lobe : lobes.lobes)
        warnings.insert(warnings.end(), lobe.warnings.begin(), lobe.warnings.end());
    const double lowest = lobes.groups.front().polarDegrees;
    const double highest = lobes.groups.back().polarDegrees;
    // The bands carried from the nearest measured lobe, below the measured incidences and
    // beyond them: one line each.
    for (const bool below : {true, false}) {
        std::vector<int> tables;
        double fromPolar = 0.0, toPolar = 0.0, carried = 0.0;
        for (int band = 1; band <= PolarBandCount; ++band) {
            const int firstIndex = TableIndexOfBands(band, 1);
            const LobeBlend& blend = blends[firstIndex];
            const double polar = IncidenceOfTable(TableIdForIndex(firstIndex)).polarDegrees;
            if (blend.kind != LobeBlend::Kind::Extended || (polar < lowest) != below) continue;
            if (tables.empty()) fromPolar = polar;
            toPolar = polar;
            carried = blend.fromDegrees;
            for (int azimuthBand = 1; azimuthBand <= AzimuthBandCount; ++azimuthBand)
                tables.push_back(TableIndexOfBands(band, azimuthBand));
        }
        if (tables.empty()) continue;
        warnings.push_back((fromPolar == toPolar ? "incident polar angle " + Number(fromPolar) + " deg lies "
                                                 : "incident polar angles " + MeasuredRange(fromPolar, toPolar) +
                                                       " lie ") +
                           (below ? "below" : "beyond") + " the measured " + MeasuredRange(lowest, highest) +
                           ": " + TableList(tables) + " carry the lobe measured at " + Number(carried) +
                           " deg");
    }
    // The power beyond the cones, one line for every table that drops a notable share.
    std::vector<int> dropping;
    double least = 1.0, most = 0.0, narrowest = 90.0, widest = 0.0;
    for (std::size_t k = 0; k < report.size(); ++k) {
        const ImportedTable& table = report[k];
        if (!(table.droppedShare > NotableDroppedShare)) continue;
        dropping.push_back(static_cast<int>(k));
        least = std::min(least, table.droppedShare), most = std::max(most, table.droppedShare);
        narrowest = std::min(narrowest, table.coneDegrees), widest = std::max(widest, table.coneDegrees);
    }
    const auto percent = [](double share) { return Number(std::round(share * 1000.0) / 10.0); };
    if (dropping.size() == 1)
        warnings.push_back(TableList(dropping) + ": " + percent(most) +
                           " % of the measured power lies beyond its cone of " + Number(widest) +
                           " deg and is dropped");
    else if (!dropping.empty())
        warnings.push_back(TableList(dropping) + ": " +
                           (percent(least) == percent(most) ? percent(most) : percent(least) + " to " + percent(most)) +
                           " % of the measured power lies beyond their cones of " +
                           MeasuredRange(narrowest, widest) + " and is dropped");
    return warnings;
}

}  // namespace tabscatter::tools
