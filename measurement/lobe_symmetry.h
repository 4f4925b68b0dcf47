// Checks of the measured lobes against what the plug-in can serve. It serves the four
// quadrants of incidence by mirroring the tables of the first, so a lobe that is not
// mirror-symmetric about its plane of incidence flips side across the quadrant boundaries.
// And a lobe centred far from the straight-through direction, on the direction the other
// azimuth convention puts straight through, was most likely written with that convention.
#pragma once

#include <vector>

#include "measured_lobes.h"

namespace tabscatter::tools {

// Adds at most one warning of each kind, naming the incidences and the size, to the first
// lobe it names. Only the lobes the tables draw on (`served`, by lobe) and measured all the
// way round are judged.
void CheckLobeSymmetry(const Measurement& measurement, StraightThroughAzimuth convention,
                       const std::vector<char>& served, MeasuredLobes& lobes);

}  // namespace tabscatter::tools
