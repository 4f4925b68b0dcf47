// A build without Qhull (the Windows cross build): samples on a grid import as ever;
// scattered samples are refused before any triangulation, with a message that says why.
#include "lobe_raster.h"

namespace tabscatter::tools {

bool TriangulationAvailable() { return false; }

bool DelaunayTriangles(const std::vector<OffsetSample>&, std::vector<std::array<int, 3>>& triangles,
                       std::string& error) {
    triangles.clear();
    error = "this build of tabscatter cannot triangulate scattered samples (it was built without "
            "Qhull)";
    return false;
}

}  // namespace tabscatter::tools
