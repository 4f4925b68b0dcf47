#include "table_choice.h"

#include <cmath>

#include "model/angles.h"
#include "model/node_choice_by_cosines.h"
#include "tables/table_format.h"

namespace tabscatter {

namespace {

int BandOf(double degrees, double bandWidthDegrees) {
    if (!(std::fabs(degrees) <= 360.0)) return 0;
    return static_cast<int>(std::floor(degrees / bandWidthDegrees)) + 1;
}

}  // namespace

BandPosition PolarBandPosition(double thetaDegrees) {
    const int band = BandOf(thetaDegrees, PolarBandWidthDegrees);
    // Times 0.2, the reciprocal of the band width, not a division by it: the two can round
    // apart in the last place, and against a draw that lies right there the other fraction
    // chooses the other table. The results stay the same bit for bit only as a product.
    return {band, (thetaDegrees - PolarBandWidthDegrees * (band - 1)) * 0.2};
}

BandPosition AzimuthBandPosition(double phiDegrees) {
    const int band = BandOf(phiDegrees, AzimuthBandWidthDegrees);
    return {band, (phiDegrees - AzimuthBandWidthDegrees * (band - 1)) / AzimuthBandWidthDegrees};
}

IncidentCell ClassifyIncidence(double l, double m, double n) {
    QuadrantSigns signs{1.0, 1.0};
    double theta = std::acos(n) * DegreesPerRadian;
    double phi = 0.0;
    if (theta < NormalIncidenceThresholdDegrees) {
        theta = 0.0;
    } else {
        // Fold the azimuth into the first quadrant; the signs undo the fold later.
        if (l < 0) signs.sL = -1.0;
        if (m < 0) signs.sM = -1.0;
        phi = std::atan2(signs.sM * m, signs.sL * l) * DegreesPerRadian;
    }
    return {PolarBandPosition(theta), AzimuthBandPosition(phi), signs};
}

NodeChoice NodeAtBands(int polarBand, int azimuthBand, QuadrantSigns signs) {
    return {true, TableIdOfBands(polarBand, azimuthBand), TableIndexOfBands(polarBand, azimuthBand),
            signs};
}

NodeChoice ChooseNodeFromAngles(double l, double m, double n, double r1, double r2) {
    const IncidentCell cell = ClassifyIncidence(l, m, n);
    // Each band moves up to the next node when its fraction exceeds its draw; a NaN
    // fraction never does.
    const int polarBand = cell.polar.band + (cell.polar.fraction > r1 ? 1 : 0);
    const int azimuthBand = cell.azimuth.band + (cell.azimuth.fraction > r2 ? 1 : 0);
    return NodeAtBands(polarBand, azimuthBand, cell.signs);
}

TableChoice ChooseTableId(const IncidentFrame& frame, DrawGenerator& generator) {
    const double r1 = NonZeroDraw(generator);
    const double r2 = NonZeroDraw(generator);
    // The angles wait for acos and atan2, and everything after them waits for the table;
    // the cosines tell the same choice sooner for nearly every ray.
    NodeChoice node = ChooseNodeByCosines(frame.l, frame.m, frame.n, r1, r2);
    if (!node.decided) node = ChooseNodeFromAngles(frame.l, frame.m, frame.n, r1, r2);

    if (node.tableId == 0) return {false, node.signs, {}};
    return {true, node.signs, PointAtTableIndex(node.tableIndex)};
}

}  // namespace tabscatter
