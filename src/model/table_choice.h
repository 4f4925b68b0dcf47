// Incident classification: which of the four tables around the incident direction
// serves a ray, chosen at random with the weights of bilinear interpolation.
#pragma once

#include "model/incident_frame.h"
#include "model/random_draws.h"
#include "tables/table_selection.h"

namespace tabscatter {

// The signs that mirror a sample drawn in the first quadrant back into the incident one.
struct QuadrantSigns {
    double sL, sM;
};

struct TableChoice {
    bool accepted;  // false: the ray lies beyond the tables, or is no unit direction
    QuadrantSigns signs;
    TableSelection table;  // the chosen table, when accepted
};

// Incidence closer to the z axis than this counts as normal: table 101, no mirroring.
inline constexpr double NormalIncidenceThresholdDegrees = 0.001;

// cos(0.0009 degrees). An incident cosine from here up to 1 lies surely below the threshold,
// some 260,000 doubles away from it: such a ray is normal without computing its angle.
inline constexpr double SurelyNormalCosine = 0.9999999998766299;

// A cosine above 1 is no direction: it is not surely normal, and its NaN angle refuses it.
inline bool IsSurelyNormal(double n) { return n >= SurelyNormalCosine && n <= 1.0; }

// Where an incident direction lies on the grid of tables: the id of the grid node below
// it (in floating point: NaN or off the grid for directions that are no unit vector), the
// fractions of the way to the next polar and azimuth nodes, and the quadrant fold.
struct IncidentCell {
    double lowerId;
    double polarFraction, azimuthFraction;  // each from 0 up to, not including, 1
    QuadrantSigns signs;
};
IncidentCell ClassifyIncidence(double l, double m, double n);

// The band (1 up, in floating point) of an incident polar angle or folded azimuth in
// degrees, and the fraction of the way from its lower node to the next.
struct BandPosition {
    double band;
    double fraction;
};
BandPosition PolarBandPosition(double thetaDegrees);
BandPosition AzimuthBandPosition(double phiDegrees);

// The grid node that a ray's draws r1 (polar) and r2 (azimuth) choose, and the quadrant
// fold. No table lies beyond the 25-degree edge, nor at the node of a direction that is no
// unit vector.
struct NodeChoice {
    bool decided;  // false: this way of choosing could not tell
    int tableId;   // 0: the node lies on no table
    QuadrantSigns signs;
};

// The choice made from the incident angles (acos, atan2): always decided.
NodeChoice ChooseNodeFromAngles(double l, double m, double n, double r1, double r2);

// The table id of a candidate node, or 0 when the node lies on no table.
int TableIdOnGrid(double candidateId);

// Makes two draws (NonZeroDraw) in every case and, when the choice is accepted, hands back
// the chosen table's view (PointAtTable).
TableChoice ChooseTableId(const IncidentFrame& frame, DrawGenerator& generator);

}  // namespace tabscatter
