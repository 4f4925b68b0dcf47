// The Delaunay triangulation of scattered samples, by CGAL: header-only, so that every
// platform, the Windows cross build among them, triangulates the same way. Exact predicates
// keep the many co-circular points of a measured grid from tripping it; without GMP its
// exact fallback is Boost's multiprecision.
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "delaunay_triangles.h"

namespace tabscatter::tools {

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vertex = CGAL::Triangulation_vertex_base_with_info_2<int, Kernel>;
using Structure = CGAL::Triangulation_data_structure_2<Vertex>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, Structure>;

// Directions on one line, as rounding leaves them, still make triangles to exact predicates:
// one whose area is this small a share of its longest side squared spans nothing.
constexpr double FlatShare = 1e-10;

bool Flat(const std::vector<OffsetSample>& points, const std::array<int, 3>& corners) {
    const OffsetSample &a = points[corners[0]], &b = points[corners[1]], &c = points[corners[2]];
    const double area2 = std::fabs((b.u - a.u) * (c.v - a.v) - (b.v - a.v) * (c.u - a.u));
    const double longest = std::max({std::hypot(b.u - a.u, b.v - a.v), std::hypot(c.u - b.u, c.v - b.v),
                                     std::hypot(a.u - c.u, a.v - c.v)});
    return area2 <= FlatShare * longest * longest;
}

}  // namespace

bool TriangulationAvailable() { return true; }

bool DelaunayTriangles(const std::vector<OffsetSample>& points,
                       std::vector<std::array<int, 3>>& triangles, std::string& error) {
    triangles.clear();
    if (points.size() < 3) {
        error = "fewer than 3 directions";
        return false;
    }
    std::vector<std::pair<Kernel::Point_2, int>> located;
    located.reserve(points.size());
    for (std::size_t k = 0; k < points.size(); ++k)
        located.emplace_back(Kernel::Point_2(points[k].u, points[k].v), static_cast<int>(k));
    // Inserted as a range, the points are sorted along a space-filling curve first.
    Delaunay delaunay(located.begin(), located.end());
    std::vector<std::pair<Kernel::Point_2, int>>().swap(located);
    // Points on one line make a triangulation of dimension 1, whose faces are its edges.
    if (delaunay.dimension() == 2) {
        triangles.reserve(delaunay.number_of_faces());
        for (auto face = delaunay.finite_faces_begin(); face != delaunay.finite_faces_end(); ++face) {
            const std::array<int, 3> corners{face->vertex(0)->info(), face->vertex(1)->info(),
                                             face->vertex(2)->info()};
            if (!Flat(points, corners)) triangles.push_back(corners);
        }
    }
    if (triangles.empty()) {
        error = "the directions lie on one line in direction-cosine space";
        return false;
    }
    return true;
}

}  // namespace tabscatter::tools
