// Incident classification: which of the four tables around the incident direction
// serves a ray, chosen at random with the weights of bilinear interpolation.
#pragma once

#include "host/incident_frame.h"

namespace tabscatter {

// The signs that mirror a sample drawn in the first quadrant back into the incident one.
struct QuadrantSigns {
    double sL, sM;
};

struct TableChoice {
    bool accepted;  // false: the ray lies beyond the tables, or is no unit direction
    int tableId;
    QuadrantSigns signs;
};

// Incidence closer to the z axis than this counts as normal: table 101, no mirroring.
inline constexpr double NormalIncidenceThresholdDegrees = 0.001;

// Makes two draws (NonZeroDraw) in every case, then, when the choice is accepted,
// makes the chosen table current (PointAtTable).
TableChoice ChooseTableId(const IncidentFrame& frame);

}  // namespace tabscatter
