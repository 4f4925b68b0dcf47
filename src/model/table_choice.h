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

// The band, counted from 1, of an incident polar angle or folded azimuth in degrees, and
// the fraction of the way from its lower node to the next (from 0 up to, not including, 1).
// A NaN angle, or one beyond a whole turn, lies in no band: band 0.
struct BandPosition {
    int band;
    double fraction;
};
BandPosition PolarBandPosition(double thetaDegrees);
BandPosition AzimuthBandPosition(double phiDegrees);

// Where an incident direction lies on the grid of tables: the bands of the grid node below
// it and the quadrant fold. The bands of a direction that is no unit vector can lie off
// the grid (no band for a NaN angle; signed zeros fold to an azimuth of 180 degrees).
struct IncidentCell {
    BandPosition polar, azimuth;
    QuadrantSigns signs;
};
IncidentCell ClassifyIncidence(double l, double m, double n);

// The grid node that a ray's draws r1 (polar) and r2 (azimuth) choose, and the quadrant
// fold. No table lies beyond the 25-degree edge, nor at the node of a direction that is no
// unit vector.
struct NodeChoice {
    bool decided;    // false: this way of choosing could not tell
    int tableId;     // 0: the node lies on no table
    int tableIndex;  // the table's place in the store (TableIndexForId), when there is one
    QuadrantSigns signs;
};

// The choice made from the incident angles (acos, atan2): always decided.
NodeChoice ChooseNodeFromAngles(double l, double m, double n, double r1, double r2);

// The decided choice of the node at a polar and an azimuth band: its table's id and place in
// the store. The place follows from the bands at once; from the id it would wait for a lookup,
// and everything after the choice waits for the table.
NodeChoice NodeAtBands(int polarBand, int azimuthBand, QuadrantSigns signs);

// Makes two draws (NonZeroDraw) in every case and, when the choice is accepted, hands back
// the chosen table's view (PointAtTableIndex).
TableChoice ChooseTableId(const IncidentFrame& frame, DrawGenerator& generator);

}  // namespace tabscatter
