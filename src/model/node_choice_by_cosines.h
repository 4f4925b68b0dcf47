// The grid node a ray's two draws choose, decided from its direction cosines alone: no
// acos and no atan2 on the way to the table for all but a sliver of rays.
#pragma once

#include "model/table_choice.h"

namespace tabscatter {

// How far, in cosine (and for the azimuth in sine of the angle, relative to |l| + |m|), a
// direction must stay from every edge that the angles are compared with for the cosines to
// decide. The angles a call computes differ from the exact ones by a few units in the last
// place, below 1e-15; the cosines here are within 1e-14. The margin is a hundred times that.
inline constexpr double CosineDecisionMargin = 1e-12;

// The choice that ChooseNodeFromAngles makes for the same ray and draws, or `decided` false
// where that is not certain: a direction within the margin of a band edge, of the normal
// threshold or of the angle a draw stands for; a zero, infinite or NaN component; incidence
// at 25 degrees or more. The caller then computes the angles. Rays within 0.0009 degrees of
// the axis are decided at once.
NodeChoice ChooseNodeByCosines(double l, double m, double n, double r1, double r2);

}  // namespace tabscatter
