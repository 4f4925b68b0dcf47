// The grid node a ray's two draws choose, decided from its direction cosines: no acos and
// no atan2 on the way to the table for all but a sliver of rays.
#pragma once

#include "model/table_choice.h"

namespace tabscatter {

// How far, in bands, the angles estimated from the cosines must stay from every edge that
// the choice compares them with for the estimate to decide. The estimates differ from the
// angles a call computes by less than 1e-9 bands (short series, and roundings below 1e-14);
// the margin is a thousand times that, and a draw falls within it once in half a million.
inline constexpr double BandDecisionMargin = 1e-6;

// The choice that ChooseNodeFromAngles makes for the same ray and draws. Rays within 0.0009
// degrees of the axis are decided at once. Between the normal threshold and the 25-degree
// edge, with finite, non-zero l and m, each of the two moves is told by an estimate of its
// angle, or, where that lies within the margin of an edge, by its own angle (acos or atan2)
// alone. Any other ray is left undecided: the caller computes the angles, which take their
// special turns there (signed zeros, NaNs, refusal).
NodeChoice ChooseNodeByCosines(double l, double m, double n, double r1, double r2);

}  // namespace tabscatter
