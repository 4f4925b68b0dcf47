// The density of scattered directions that one table gives, as the plug-in draws from it:
// linear interpolation between polar entries (the small-angle formula below the first
// percentile) and between azimuth columns make it constant over each cell of the table.
#pragma once

#include "scatter_table.h"

namespace tabscatter::cli {

// The probability per square degree of the local offset plane at scatter angle
// `thetaDegrees` and local azimuth `phiDegrees` (0..360): the share per degree of polar
// angle times the share per degree of azimuth, over the arc length theta. The table must
// be sound (tabscatter check).
double LobeDensity(const tools::ScatterTable& table, double thetaDegrees, double phiDegrees);

}  // namespace tabscatter::cli
