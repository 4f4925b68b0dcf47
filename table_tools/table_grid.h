// The grid of incidences that the 35 tables stand for, and how the plug-in shares the
// rays of one incident direction among the tables around it.
#pragma once

#include <vector>

#include "model/angles.h"

namespace tabscatter::tools {

// The model's direction cosines, and its unit direction at a polar angle and an azimuth.
using tabscatter::Direction;
using tabscatter::DirectionAt;

// The direction a host sends at a polar angle and an azimuth in degrees: as DirectionAt, but
// an azimuth on an axis (a multiple of 90 degrees) gives a cosine or sine of exactly 0, as a
// ray along an axis has, not the rounding of cos 270 degrees. The plug-in folds an incidence
// by the signs of l and m, so a rounding's sign would mirror the lobe across the axis.
Direction HostDirectionAt(double polarDegrees, double azimuthDegrees);

// The incidence table `id` stands for: polar 5(p - 1), folded azimuth 15(a - 1) degrees.
struct Incidence {
    double polarDegrees, azimuthDegrees;
};
Incidence IncidenceOfTable(int id);

// The polar angle from the z axis and the azimuth from the x axis of a direction, in degrees.
Incidence IncidenceOf(const Direction& direction);

// The plug-in draws one of the four tables around the incidence with bilinear weights;
// a draw that lands beyond the 25-degree edge is refused.
struct TableShare {
    int id;
    double share;
};
struct TableShares {
    std::vector<TableShare> tables;  // shares above 0, lower node first
    double refused = 0.0;
};

// The exact shares of the plug-in's choice: its draws are k / 32767, k = 1..32767, so a band
// moves up with probability #{k : k / 32767 < fraction} / 32767.
TableShares TableSharesFor(const Direction& incident);

}  // namespace tabscatter::tools
