// The Delaunay triangulation of scattered samples over offset space, by CGAL where the
// build has it.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "lobe_raster.h"

namespace tabscatter::tools {

// Whether this build triangulates scattered samples: one without CGAL imports only
// samples on a grid.
bool TriangulationAvailable();

// The Delaunay triangles of the points' (u, v), as indices into `points`. False, with
// `error`, when there is no triangle (fewer than three points, or all on a line). Only
// where TriangulationAvailable().
bool DelaunayTriangles(const std::vector<OffsetSample>& points,
                       std::vector<std::array<int, 3>>& triangles, std::string& error);

}  // namespace tabscatter::tools
