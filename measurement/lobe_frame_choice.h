// Which frame the import blends a surface's lobes in, between measured azimuths of incidence:
// the one asked for, or the one in which the lobes measured at different azimuths agree.
#pragma once

#include <vector>

#include "lobe_frame.h"
#include "measured_lobes.h"

namespace tabscatter::tools {

// Sets `lobes.frame` (Surface or Plane) and adds a note that says which and why: how well
// the lobes of different azimuths agree in each frame, or that one azimuth was measured
// and the surface is taken as isotropic. Only the lobes the tables draw on (`served`, by
// lobe) are compared.
void SettleLobeFrame(MeasuredLobes& lobes, const std::vector<char>& served, LobeFrame asked);

}  // namespace tabscatter::tools
