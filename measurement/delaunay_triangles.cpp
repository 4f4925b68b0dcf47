// The Delaunay triangulation of scattered samples, by Qhull.
#include <libqhull_r/qhull_ra.h>

#include <cstdio>

#include "delaunay_triangles.h"

namespace tabscatter::tools {

bool TriangulationAvailable() { return true; }

bool DelaunayTriangles(const std::vector<OffsetSample>& points,
                       std::vector<std::array<int, 3>>& triangles, std::string& error) {
    triangles.clear();
    if (points.size() < 3) {
        error = "fewer than 3 directions";
        return false;
    }
    std::vector<coordT> coordinates;
    coordinates.reserve(2 * points.size());
    for (const OffsetSample& p : points) coordinates.insert(coordinates.end(), {p.u, p.v});
    // A plane triangulation of n points has fewer than 2n triangles. Room for them is made
    // before Qhull runs, so that they lie below its memory and do not keep it from being
    // returned once Qhull frees it, while the triangles wait for the raster.
    triangles.reserve(2 * points.size());

    // Qhull reports what it finds wrong on a stream; it goes to a scratch file, not the
    // user's terminal, and the caller says what it means.
    FILE* messages = std::tmpfile();
    qhT state;
    qhT* qh = &state;
    QHULL_LIB_CHECK
    qh_zero(qh, messages);
    // Delaunay, triangulated output, scaled paraboloid, and a point at infinity so that the
    // many co-circular points of a measured grid do not stall it.
    char command[] = "qhull d Qt Qbb Qz";
    const int exitCode = qh_new_qhull(qh, 2, static_cast<int>(points.size()), coordinates.data(),
                                      False, command, nullptr, messages);
    if (exitCode == 0) {
        facetT* facet;
        FORALLfacets {
            if (facet->upperdelaunay) continue;
            std::array<int, 3> corners{};
            int count = 0;
            vertexT *vertex, **vertexp;
            FOREACHvertex_(facet->vertices) {
                if (count < 3) corners[count] = qh_pointid(qh, vertex->point);
                ++count;
            }
            const int n = static_cast<int>(points.size());
            if (count == 3 && corners[0] >= 0 && corners[0] < n && corners[1] >= 0 &&
                corners[1] < n && corners[2] >= 0 && corners[2] < n)
                triangles.push_back(corners);
        }
    }
    qh_freeqhull(qh, !qh_ALL);
    int curlong = 0, totlong = 0;
    qh_memfreeshort(qh, &curlong, &totlong);
    if (messages) std::fclose(messages);
    if (triangles.empty()) {
        error = "the directions lie on one line in direction-cosine space";
        return false;
    }
    return true;
}

}  // namespace tabscatter::tools
