// A build without CGAL's headers: scattered samples are refused before
// any triangulation (TriangulationAvailable() is false), so DelaunayTriangles is never
// called; it exists only so that the import links.
#include <cstdlib>

#include "delaunay_triangles.h"

namespace tabscatter::tools {

bool TriangulationAvailable() { return false; }

bool DelaunayTriangles(const std::vector<OffsetSample>&, std::vector<std::array<int, 3>>&,
                       std::string&) {
    std::abort();
}

}  // namespace tabscatter::tools
