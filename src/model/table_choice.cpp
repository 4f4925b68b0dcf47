#include "table_choice.h"

#include <cmath>

#include "model/angles.h"
#include "model/node_choice_by_cosines.h"
#include "model/whole_parts.h"
#include "tables/table_format.h"

namespace tabscatter {

IncidentCell ClassifyIncidence(double l, double m, double n) {
    IncidentCell cell{};
    cell.signs = {1.0, 1.0};
    // On and near the axis the angle would only be compared with the threshold.
    double theta = IsSurelyNormal(n) ? 0.0 : std::acos(n) * DegreesPerRadian;
    double phi = 0.0;
    if (theta < NormalIncidenceThresholdDegrees) {
        theta = 0.0;
    } else {
        // Fold the azimuth into the first quadrant; the signs undo the fold later.
        if (l < 0) cell.signs.sL = -1.0;
        if (m < 0) cell.signs.sM = -1.0;
        phi = std::atan2(cell.signs.sM * m, cell.signs.sL * l) * DegreesPerRadian;
    }
    const BandPosition polar = PolarBandPosition(theta);
    const BandPosition azimuth = AzimuthBandPosition(phi);
    cell.lowerId = 100 * polar.band + azimuth.band;
    cell.polarFraction = polar.fraction;
    cell.azimuthFraction = azimuth.fraction;
    return cell;
}

BandPosition PolarBandPosition(double thetaDegrees) {
    const double band = FloorOf(thetaDegrees / PolarBandWidthDegrees) + 1;
    return {band, (thetaDegrees - PolarBandWidthDegrees * (band - 1)) * 0.2};
}

BandPosition AzimuthBandPosition(double phiDegrees) {
    const double band = FloorOf(phiDegrees / AzimuthBandWidthDegrees) + 1;
    return {band, (phiDegrees - AzimuthBandWidthDegrees * (band - 1)) / AzimuthBandWidthDegrees};
}

int TableIdOnGrid(double candidateId) {
    // Beyond the 25-degree edge (polar band 6 and up) there is no table. A direction that
    // is not a unit vector can also land on no id of the grid (NaN, an azimuth band of 8
    // or more from signed zeros); it must never reach the store.
    if (!(candidateId >= 101.0 && candidateId <= MaxTableId)) return 0;
    // Bands are whole numbers, so a finite candidate is one already: truncation is the
    // rounding to the nearest integer, without a call into the maths library.
    const int tableId = static_cast<int>(candidateId);
    return IsValidTableId(tableId) ? tableId : 0;
}

NodeChoice ChooseNodeFromAngles(double l, double m, double n, double r1, double r2) {
    const IncidentCell cell = ClassifyIncidence(l, m, n);
    // Steps of 0 or 1 rather than branches: between grid nodes both comparisons go either
    // way at random, and a mispredicted branch costs more than the additions. Adding a
    // zero leaves the id as it is (it is never -0).
    const double chosenId = cell.lowerId + 100.0 * static_cast<int>(cell.polarFraction > r1) +
                            static_cast<int>(cell.azimuthFraction > r2);
    return {true, TableIdOnGrid(chosenId), cell.signs};
}

TableChoice ChooseTableId(const IncidentFrame& frame, DrawGenerator& generator) {
    const double r1 = NonZeroDraw(generator);
    const double r2 = NonZeroDraw(generator);
    // The angles wait for acos and atan2, and everything after them waits for the table;
    // the cosines tell the same choice sooner for nearly every ray.
    NodeChoice node = ChooseNodeByCosines(frame.l, frame.m, frame.n, r1, r2);
    if (!node.decided) node = ChooseNodeFromAngles(frame.l, frame.m, frame.n, r1, r2);

    if (node.tableId == 0) return {false, node.signs, {}};
    return {true, node.signs, PointAtTable(node.tableId)};
}

}  // namespace tabscatter
