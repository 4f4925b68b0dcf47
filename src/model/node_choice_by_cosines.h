// The grid node a ray's two draws choose, decided from its direction cosines: no acos and
// no atan2 on the way to the table for all but a sliver of rays.
#pragma once

#include "model/table_choice.h"

namespace tabscatter {

// How far, in cosine (and for the azimuth in sine of the angle, relative to |l| + |m|), a
// direction must stay from every edge that the angles are compared with for the cosines to
// decide. The angles a call computes differ from the exact ones by a few units in the last
// place, below 1e-15; the cosines here are within 1e-14. The margin is a hundred times that.
inline constexpr double CosineDecisionMargin = 1e-12;

// The choice that ChooseNodeFromAngles makes for the same ray and draws. Rays within 0.0009
// degrees of the axis are decided at once. Between the normal threshold and the 25-degree
// edge, with finite, non-zero l and m, each of the two moves is told by the cosines, or,
// where they lie within the margin of an edge or of the angle a draw stands for, by its own
// angle (acos or atan2) alone. Any other ray is left undecided: the caller computes the
// angles, which take their special turns there (signed zeros, NaNs, refusal).
NodeChoice ChooseNodeByCosines(double l, double m, double n, double r1, double r2);

}  // namespace tabscatter
