#include "table_choice.h"

#include <cmath>

#include "model/angles.h"
#include "model/random_draws.h"
#include "tables/table_format.h"
#include "tables/table_selection.h"

namespace tabscatter {

TableChoice ChooseTableId(const IncidentFrame& frame) {
    double theta = std::acos(frame.n) * DegreesPerRadian;
    double phi = 0.0;
    QuadrantSigns signs{1.0, 1.0};
    if (theta < NormalIncidenceThresholdDegrees) {
        theta = 0.0;
    } else {
        // Fold the azimuth into the first quadrant; the signs undo the fold later.
        if (frame.l < 0) signs.sL = -1.0;
        if (frame.m < 0) signs.sM = -1.0;
        phi = std::atan2(signs.sM * frame.m, signs.sL * frame.l) * DegreesPerRadian;
    }

    const double polarBand = std::floor(theta / PolarBandWidthDegrees) + 1;
    const double azimuthBand = std::floor(phi / AzimuthBandWidthDegrees) + 1;
    const double lowerId = 100 * polarBand + azimuthBand;

    const double r1 = NonZeroDraw();
    const double r2 = NonZeroDraw();
    const double polarFraction = (theta - PolarBandWidthDegrees * (polarBand - 1)) * 0.2;
    const double azimuthFraction =
        (phi - AzimuthBandWidthDegrees * (azimuthBand - 1)) / AzimuthBandWidthDegrees;

    double chosenId = lowerId;
    if (polarFraction > r1) chosenId += 100;
    if (azimuthFraction > r2) chosenId += 1;

    // Beyond the 25-degree edge (polar band 6 and up) there is no table. A direction that
    // is not a unit vector can also land on no id of the grid (NaN, an azimuth band of 8
    // or more from signed zeros); it must never reach the store.
    if (!(chosenId >= 101.0 && chosenId <= MaxTableId)) return {false, 0, signs};
    // Bands are whole numbers, so a finite candidate is one already: truncation is the
    // rounding to the nearest integer, without a call into the maths library.
    const int tableId = static_cast<int>(chosenId);
    if (!IsValidTableId(tableId)) return {false, 0, signs};

    PointAtTable(tableId);
    return {true, tableId, signs};
}

}  // namespace tabscatter
