// What one table's draws look like from outside the sampler: the density of the scattered
// directions the plug-in draws from it, and the scatter angle of a drawn direction. Linear
// interpolation between polar entries (the small-angle formula below the first percentile)
// and between azimuth columns makes the density constant over each cell of the table.
#pragma once

#include "scatter_table.h"
#include "table_grid.h"

namespace tabscatter::tools {

// The probability per square degree of the local offset plane at scatter angle
// `thetaDegrees` and local azimuth `phiDegrees` (0..360): the share per degree of polar
// angle times the share per degree of azimuth, over the arc length theta. The table must
// be sound (tabscatter check).
double LobeDensity(const ScatterTable& table, double thetaDegrees, double phiDegrees);

// The angle between two unit directions, in degrees, precise also when it is small: the
// scatter angle of a drawn direction about the incident one.
double AngleBetweenDegrees(const Direction& a, const Direction& b);

}  // namespace tabscatter::tools
